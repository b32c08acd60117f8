/*
 * Moves BGRA frames to and from PNG files through libpng. Writing uses the low-level write API,
 * with libpng errors caught by setjmp. Reading uses the simplified png_image API, which converts
 * the stored format to BGRA for the caller.
 */
#include "synth/PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tamblin::synth {

namespace {

struct FileCloser {
    // The File owner closes the stream on every return path, including after a libpng error has
    // been caught.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool writePng(const std::string& path, const std::uint8_t* bgra, int width, int height)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp; nothing with a destructor lives
    // between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    // Level 1 favours speed over file size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The header still declares RGBA; this swap makes libpng reorder each BGRA row to RGBA as it
    // writes it.
    png_set_bgr(png);
    for (int y = 0; y < height; ++y) {
        // Rows are packed at width * 4 bytes, with no padding between them.
        png_write_row(png, bgra + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Success also requires the buffered bytes to reach the file; the File owner then closes it.
    return std::fflush(file.get()) == 0;
}

std::optional<BgraImage> readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    // The format is set between begin and finish, so the finish step converts to BGRA.
    // PNG_IMAGE_SIZE then gives width * height * 4 bytes.
    image.format = PNG_FORMAT_BGRA;
    BgraImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, matching BgraImage's width * 4 layout.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

} // namespace tamblin::synth
