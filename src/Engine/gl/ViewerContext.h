#pragma once

#include "platform/gl/Context.h"

#include <memory>
#include <string>

namespace tamblin::engine {

// The viewer's GL context outlives the view that drew with it. On Mesa's
// software renderer a new context's first frame costs several times a warm
// one (its shaders compiled for that context, its buffers on memory new to
// the process), so a closed view leaves its context behind and the next view
// opened takes it: the second and later projects open at the cost of a warm
// frame. One context is kept for the program's life.

// The kept context, current, sized width x height and with no GL error
// pending, or else a new one (nothing when none can be made: the reason goes
// to error).
std::unique_ptr<platform::gl::Context> takeViewerContext(int width, int height, std::string* error = nullptr);

// Keeps a context for the next view. Its owner has deleted every texture and
// buffer it made; the state it leaves is set again by every frame. When a
// context is kept already, this one is destroyed.
void keepViewerContext(std::unique_ptr<platform::gl::Context> context);

} // namespace tamblin::engine
