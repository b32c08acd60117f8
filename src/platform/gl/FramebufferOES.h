#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace tamblin::platform::gl {

// The framebuffer-object calls of OpenGL ES 1.1. They are an extension, so
// the library exports no symbols for them: they come from eglGetProcAddress.
struct FramebufferOES {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;

    bool available() const;
    // Looked up once, on first use (EGL must be initialised by then).
    static const FramebufferOES& get();
};

} // namespace tamblin::platform::gl
