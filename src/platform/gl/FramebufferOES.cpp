/*
 * Resolves the OES framebuffer-object entry points by name through eglGetProcAddress into one
 * static table, built the first time get is called. A name that does not resolve leaves its
 * pointer null, and available is true only when all nine resolved, so callers check it before
 * using any pointer.
 */
#include "platform/gl/FramebufferOES.h"

#include <EGL/egl.h>

namespace tamblin::platform::gl {
namespace {

// The generic EGL function pointer is cast to the typed pointer of the field it is stored in.
template <typename Function> void lookUp(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(eglGetProcAddress(name));
}

FramebufferOES load()
{
    FramebufferOES oes;
    lookUp(oes.genFramebuffers, "glGenFramebuffersOES");
    lookUp(oes.bindFramebuffer, "glBindFramebufferOES");
    lookUp(oes.deleteFramebuffers, "glDeleteFramebuffersOES");
    lookUp(oes.genRenderbuffers, "glGenRenderbuffersOES");
    lookUp(oes.bindRenderbuffer, "glBindRenderbufferOES");
    lookUp(oes.deleteRenderbuffers, "glDeleteRenderbuffersOES");
    lookUp(oes.renderbufferStorage, "glRenderbufferStorageOES");
    lookUp(oes.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
    lookUp(oes.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    return oes;
}

} // namespace

bool FramebufferOES::available() const
{
    return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers && bindRenderbuffer && deleteRenderbuffers
        && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
}

const FramebufferOES& FramebufferOES::get()
{
    static const FramebufferOES oes = load();
    return oes;
}

} // namespace tamblin::platform::gl
