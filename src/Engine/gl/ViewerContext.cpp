#include "Engine/gl/ViewerContext.h"

#include <GLES/gl.h>

#include <mutex>

namespace tamblin::engine {
namespace {

struct KeptContext {
    std::mutex lock;
    std::unique_ptr<platform::gl::Context> context;
};

// Never destroyed: destroying a context while the process exits could run
// after the driver's own clean-up.
KeptContext& kept()
{
    static auto* holder = new KeptContext;
    return *holder;
}

} // namespace

std::unique_ptr<platform::gl::Context> takeViewerContext(int width, int height, std::string* error)
{
    std::unique_ptr<platform::gl::Context> context;
    {
        const std::lock_guard guard(kept().lock);
        context = std::move(kept().context);
    }
    // A kept context that another thread holds current, or that cannot take
    // the size, gives way to a new one.
    if (context && context->makeCurrent() && context->resize(width, height)) {
        // An error the last view left unread would be taken for the next
        // view's own (a texture upload checks for one).
        while (glGetError() != GL_NO_ERROR) { }
        return context;
    }
    context.reset();
    return platform::gl::Context::create(width, height, error);
}

void keepViewerContext(std::unique_ptr<platform::gl::Context> context)
{
    if (!context)
        return;
    const std::lock_guard guard(kept().lock);
    if (!kept().context)
        kept().context = std::move(context);
}

} // namespace tamblin::engine
