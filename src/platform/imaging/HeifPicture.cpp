/*
 * Wraps libheif to read a HEIF container from memory, give its primary picture's size and EXIF
 * block, and decode that picture to a Qt image. open must succeed first; otherwise size, exif and
 * decode return an empty size, an empty PhotoExif or an error. The context reads the caller's
 * bytes without copying them. The context and the image handle are owned by the object and
 * released in its destructor.
 */
#include "platform/imaging/HeifPicture.h"

#include "platform/Failure.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tamblin::platform {

namespace {

// A null message from libheif is replaced with a fixed text.
std::string reason(const heif_error& error) { return error.message != nullptr ? error.message : "unknown error"; }

} // namespace

HeifPicture::~HeifPicture()
{
    // The handle is released before the context it came from.
    if (m_handle != nullptr) {
        heif_image_handle_release(m_handle);
    }
    if (m_context != nullptr) {
        heif_context_free(m_context);
    }
}

bool HeifPicture::open(const std::string& bytes, std::string* error)
{
    // The HEVC decoder is checked here so that a missing decoder shows up when the file is opened,
    // not later when it is decoded.
    if (!heif_have_decoder_for_format(heif_compression_HEVC)) {
        return fail(error, "no HEIC decoder is installed (libheif needs libde265)");
    }
    m_context = heif_context_alloc();
    if (m_context == nullptr) {
        return fail(error, "the HEIC reader could not start");
    }
    // Without copying, the context keeps pointing into bytes; this is why the caller must keep
    // them alive.
    heif_error result = heif_context_read_from_memory_without_copy(m_context, bytes.data(), bytes.size(), nullptr);
    if (result.code != heif_error_Ok) {
        return fail(error, "its HEIC container does not read (" + reason(result) + ")");
    }
    result = heif_context_get_primary_image_handle(m_context, &m_handle);
    if (result.code != heif_error_Ok) {
        // The handle is reset so that size, exif and decode treat the object as having no picture.
        m_handle = nullptr;
        return fail(error, "it holds no HEIC picture (" + reason(result) + ")");
    }
    return true;
}

QSize HeifPicture::size() const
{
    return m_handle == nullptr ? QSize() : QSize(heif_image_handle_get_width(m_handle), heif_image_handle_get_height(m_handle));
}

PhotoExif HeifPicture::exif() const
{
    PhotoExif exif;
    if (m_handle == nullptr) {
        return exif;
    }
    heif_item_id id = 0;
    // At most one Exif block id is asked for; a count other than 1 means the picture has none.
    if (heif_image_handle_get_list_of_metadata_block_IDs(m_handle, "Exif", &id, 1) != 1) {
        return exif;
    }
    const std::size_t size = heif_image_handle_get_metadata_size(m_handle, id);
    std::vector<std::uint8_t> block(size);
    // Fewer than four bytes leave no room for the offset prefix.
    if (size < 4 || heif_image_handle_get_metadata(m_handle, id, block.data()).code != heif_error_Ok) {
        return exif;
    }
    // The block starts with the offset of the TIFF header after these four bytes.
    const std::size_t offset
        = 4 + ((std::size_t(block[0]) << 24) | (std::size_t(block[1]) << 16) | (std::size_t(block[2]) << 8) | block[3]);
    // An offset at or past the end of the block leaves the EXIF empty.
    if (offset < size) {
        readExifBlock(block.data() + offset, size - offset, exif);
    }
    return exif;
}

std::optional<QImage> HeifPicture::decode(int maxLongSide, std::string* error) const
{
    if (m_handle == nullptr) {
        fail(error, "it holds no HEIC picture");
        return std::nullopt;
    }
    heif_image* decoded = nullptr;
    // Interleaved RGB has three bytes per pixel, which matches the Format_RGB888 view below.
    const heif_error result = heif_decode_image(m_handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (result.code != heif_error_Ok || decoded == nullptr) {
        fail(error, "its HEIC picture cannot be decoded (" + reason(result) + ")");
        return std::nullopt;
    }
    // The decoded image is released on every return path, so the QImage view below must not
    // outlive it; both returns build a new image from the view first.
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(decoded, heif_image_release);
    int stride = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        fail(error, "its HEIC picture decoded to nothing");
        return std::nullopt;
    }
    // A view of libheif's pixels; the scaled (or copied) picture owns its own.
    const QImage view(pixels, width, height, stride, QImage::Format_RGB888);
    const int longSide = std::max(width, height);
    if (longSide <= maxLongSide) {
        return view.convertToFormat(QImage::Format_RGB32);
    }
    // For example, 4032x3024 with maxLongSide 1024 gives a scale of about 0.254 and a size of
    // 1024x768; max(1, …) keeps a very thin picture at least one pixel wide.
    const double scale = double(maxLongSide) / longSide;
    return view
        .scaled(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace tamblin::platform
