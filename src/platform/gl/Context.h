#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tamblin::platform::gl {

// An 8-bit RGBA picture read back from a framebuffer, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// An OpenGL ES 1.1 context drawing into a framebuffer object with an RGBA8
// colour and a depth renderbuffer. There is no window surface: the context
// lives on the surfaceless platform, so it works without a display, and the
// owner shows or saves what it reads back.
class Context {
public:
    // Nothing when EGL, the ES 1.1 context or the framebuffer cannot be made
    // (the reason goes to error).
    static std::unique_ptr<Context> create(int width, int height, std::string* error = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes this context current on the calling thread and binds its
    // framebuffer.
    bool makeCurrent();
    // Gives the renderbuffers a new size; false (and the old size kept) when
    // the size is unusable.
    bool resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    // The framebuffer's pixels, rows flipped so that the top row comes first.
    Frame readPixels();
    // The same into width x height RGBA pixels at `rgba`, rows `stride` bytes
    // apart, with no allocation once a first call has sized the row buffer:
    // for frames read back at display rate.
    bool readPixelsInto(std::uint8_t* rgba, size_t stride);

private:
    Context() = default;
    bool makeFramebuffer(std::string* error);
    void deleteFramebuffer();

    void* m_display = nullptr;
    void* m_context = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_colour = 0;
    unsigned m_depth = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_row; // one row, for flipping in place
};

} // namespace tamblin::platform::gl
