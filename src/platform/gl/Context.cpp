/*
 * Sets up an offscreen OpenGL ES 1.1 context on EGL's surfaceless Mesa platform and renders into a
 * framebuffer object with RGBA8 colour and 16-bit depth renderbuffers. create initialises or
 * reuses the one process-wide display, picks a config, makes the context current with no surface
 * and only then builds the framebuffer, so the FramebufferOES entry points are used with a context
 * current. resize tears the framebuffer down and rebuilds it at the new size. readPixelsInto reads
 * it back and flips the rows so the top row comes first.
 */
#include "platform/gl/Context.h"

#include "platform/gl/FramebufferOES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tamblin::platform::gl {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// One display for the process: terminating it would pull it away from every
// other context, so it stays initialised until exit.
EGLDisplay sharedDisplay(std::string* error)
{
    // call_once sets the display up once even when contexts are created from several threads; a
    // failure is kept in failure and handed to every later caller instead of being retried.
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    std::call_once(once, [] {
        const auto getPlatformDisplay
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "EGL: no eglGetPlatformDisplayEXT";
            return;
        }
        EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) {
            failure = "EGL: the surfaceless display cannot be initialised";
            return;
        }
        display = candidate;
    });
    if (display == EGL_NO_DISPLAY)
        setError(error, failure);
    return display;
}

} // namespace

std::unique_ptr<Context> Context::create(int width, int height, std::string* error)
{
    if (width <= 0 || height <= 0) {
        setError(error, "GL: empty framebuffer size");
        return nullptr;
    }
    EGLDisplay display = sharedDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        setError(error, "EGL: OpenGL ES is not available");
        return nullptr;
    }
    // No window or pbuffer surface: the framebuffer object is the drawable.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // At most one config is asked for; count < 1 means nothing matched even though the call itself
    // succeeded.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        setError(error, "EGL: no configuration for OpenGL ES 1.1");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        setError(error, "EGL: the OpenGL ES 1.1 context cannot be created");
        return nullptr;
    }
    // The object exists before eglMakeCurrent, so each early return from here on destroys the EGL
    // context through the destructor.
    std::unique_ptr<Context> result(new Context);
    result->m_display = display;
    result->m_context = context;
    result->m_width = width;
    result->m_height = height;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        setError(error, "EGL: the context cannot be made current without a surface");
        return nullptr;
    }
    // On failure makeFramebuffer has already deleted what it made, and dropping result destroys
    // the context.
    if (!result->makeFramebuffer(error))
        return nullptr;
    return result;
}

Context::~Context()
{
    if (!m_context)
        return;
    // Framebuffer names belong to this context, so it must be current to delete them; when it
    // cannot be made current the deletion is skipped.
    if (eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
        deleteFramebuffer();
    // The context is released from this thread before it is destroyed.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
}

bool Context::makeFramebuffer(std::string* error)
{
    const FramebufferOES& oes = FramebufferOES::get();
    // get() loads the pointers only on its first call, so whether they all resolved is checked
    // here every time.
    if (!oes.available()) {
        setError(error, "GL: the framebuffer-object extension is missing");
        return false;
    }
    oes.genFramebuffers(1, &m_framebuffer);
    oes.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    oes.genRenderbuffers(1, &m_colour);
    oes.bindRenderbuffer(GL_RENDERBUFFER_OES, m_colour);
    oes.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, m_width, m_height);
    oes.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_colour);
    oes.genRenderbuffers(1, &m_depth);
    oes.bindRenderbuffer(GL_RENDERBUFFER_OES, m_depth);
    oes.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_width, m_height);
    oes.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_depth);
    // An incomplete framebuffer, such as one with a size the driver rejects, is deleted at once
    // and its names are reset to 0.
    if (oes.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        setError(error, "GL: the framebuffer is incomplete");
        deleteFramebuffer();
        return false;
    }
    // The viewport follows the renderbuffer size, so every rebuild, including one from resize,
    // sets it again.
    glViewport(0, 0, m_width, m_height);
    return true;
}

void Context::deleteFramebuffer()
{
    const FramebufferOES& oes = FramebufferOES::get();
    if (m_depth)
        oes.deleteRenderbuffers(1, &m_depth);
    if (m_colour)
        oes.deleteRenderbuffers(1, &m_colour);
    if (m_framebuffer)
        oes.deleteFramebuffers(1, &m_framebuffer);
    // Zeroing the names makes a second call, such as the destructor's after a failed rebuild,
    // delete nothing twice.
    m_depth = m_colour = m_framebuffer = 0;
}

bool Context::makeCurrent()
{
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
        return false;
    // Binding again on every call makes drawing land in the framebuffer object rather than
    // framebuffer 0, since there is no surface.
    FramebufferOES::get().bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    return true;
}

bool Context::resize(int width, int height)
{
    GLint largest = 0;
    // The context is made current first so that the query below reads this context's renderbuffer
    // limit.
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
    // For example, with a limit of 4096 a request for 5000x100 is refused, and the current size
    // and framebuffer stay as they are.
    if (width > largest || height > largest)
        return false;
    // An unchanged size keeps the existing renderbuffers.
    if (width == m_width && height == m_height)
        return true;
    deleteFramebuffer();
    m_width = width;
    m_height = height;
    // No reason is recorded: resize reports only true or false.
    return makeFramebuffer(nullptr);
}

Frame Context::readPixels()
{
    Frame frame;
    frame.width = m_width;
    frame.height = m_height;
    // The byte count is worked out in size_t; 4096x4096 gives 67,108,864 bytes.
    frame.rgba.resize(size_t(m_width) * 4 * size_t(m_height));
    // A failed read gives an empty Frame (0x0, no pixels), not a partly filled one.
    if (!readPixelsInto(frame.rgba.data(), size_t(m_width) * 4))
        return Frame{};
    return frame;
}

bool Context::readPixelsInto(std::uint8_t* rgba, size_t stride)
{
    const size_t rowBytes = size_t(m_width) * 4;
    // A stride shorter than one row would make the rows overlap, so it is refused.
    if (!makeCurrent() || stride < rowBytes)
        return false;
    // An RGBA row is always a multiple of four bytes, so with alignment 4 GL adds no padding and
    // each row it writes is exactly rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A tight buffer is read in one call; a padded one is read row by row so that each row starts
    // at its stride.
    if (stride == rowBytes) {
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
        for (int y = 0; y < m_height; ++y)
            glReadPixels(0, y, m_width, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba + size_t(y) * stride);
    }
    // GL rows run bottom-up: swap them top to bottom in place.
    m_row.resize(rowBytes);
    // Only half the rows are swapped, and with an odd height the middle row stays where it is:
    // height 5 swaps rows 0 and 4, then 1 and 3.
    for (int y = 0; y < m_height / 2; ++y) {
        std::uint8_t* top = rgba + size_t(y) * stride;
        std::uint8_t* bottom = rgba + size_t(m_height - 1 - y) * stride;
        std::memcpy(m_row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, m_row.data(), rowBytes);
    }
    return true;
}

} // namespace tamblin::platform::gl
