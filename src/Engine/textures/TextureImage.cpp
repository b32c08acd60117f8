/*
 * Loads a material's JPEG texture from inside the project folder, downsizes or rewrites it when
 * required, and converts it to 16-bit RGBA 5551 texels. LoadMeshTextures walks a mesh's materials,
 * calling LoadTextureImage for each named texture and handing the result to the caller's upload
 * function, whose id is stored on the material.
 */
#include "Engine/textures/TextureImage.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tamblin::engine {
namespace {

std::string fileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readJpeg(const std::string& path, QImage& image)
{
    // An empty path fails at once, without asking Qt to load it.
    return !path.empty() && image.load(QString::fromStdString(path), "JPEG") && !image.isNull();
}

// Written whole or not at all: a texture cut short by a crash would be lost
// for good once the text mesh files are gone.
bool writeJpeg(const QImage& image, const std::string& path)
{
    QSaveFile file(QString::fromStdString(path));
    // QSaveFile replaces the target only on commit, so a failed open or encode leaves the old
    // file.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG") && file.commit();
}

QImage scaledToMaxSide(const QImage& image)
{
    const int longer = std::max(image.width(), image.height());
    const auto scaled = [&](int side) {
        // The longer side becomes exactly kMaxTextureSide and the other keeps the ratio, at least
        // 1: 2000 by 1000 becomes kMaxTextureSide by half of it. Smaller images are scaled up the
        // same way.
        return side == longer ? kMaxTextureSide : std::max(1, int(std::lround(double(side) * kMaxTextureSide / double(longer))));
    };
    return image.scaled(scaled(image.width()), scaled(image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::vector<uint16_t> toRgba5551(const QImage& image)
{
    // A JPEG decodes to RGB32, which is premultiplied ARGB32 with an opaque
    // alpha already: it is read as it is, without a converted copy.
    const QImage argb
        = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uint16_t> texels(size_t(argb.width()) * size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint16_t* out = texels.data() + size_t(y) * size_t(argb.width());
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = row[x];
            // Top five bits of red, green and blue at bits 11, 6 and 1, and alpha's top bit at bit
            // 0: opaque (255, 128, 0) gives 0xFC01.
            out[x] = uint16_t(((qRed(p) >> 3) << 11) | ((qGreen(p) >> 3) << 6) | ((qBlue(p) >> 3) << 1) | (qAlpha(p) >> 7));
        }
    }
    return texels;
}

std::optional<TextureImage> LoadTextureImage(const std::string& texturePath, const std::string& projectFolder,
                                             bool meshBuiltFromText)
{
    TextureImage texture;
    QImage image;
    // A mesh names its textures; the viewer may write them back, so only
    // files inside the project folder are taken.
    bool found = false;
    // The path as named is tried first, then the same file name directly in the project folder;
    // the first JPEG that resolves inside the folder and loads is used.
    for (const std::string& candidate : {texturePath, projectFolder + "/" + fileName(texturePath)}) {
        const auto inside = platform::paths::resolveInside(projectFolder, candidate);
        if (!inside) {
            platform::log::warning("Texture : skipping " + candidate + ", outside the project folder " + projectFolder);
            continue;
        }
        if (readJpeg(*inside, image)) {
            texture.sourcePath = *inside;
            found = true;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    // Text-built meshes always have their texture resized and written back, as do images over the
    // size limit; a failed write is logged and the resized image is still used.
    if (meshBuiltFromText || longer > kMaxTextureSide) {
        image = scaledToMaxSide(image);
        texture.rewritten = writeJpeg(image, texture.sourcePath);
        if (!texture.rewritten)
            platform::log::warning("Texture : cannot write back " + texture.sourcePath);
    }
    texture.width = image.width();
    texture.height = image.height();
    texture.texels = toRgba5551(image);
    return texture;
}

std::vector<int32_t> LoadMeshTextures(Mesh& mesh, const std::string& projectFolder,
                                      const std::function<int32_t(const TextureImage&)>& upload)
{
    std::vector<int32_t> ids;
    // Materials with no path or whose texture fails to load keep their textureId; otherwise it
    // takes the upload result, and only ids other than -1 are returned.
    for (Material& material : mesh.materials) {
        if (material.texturePath.empty())
            continue;
        const auto texture = LoadTextureImage(material.texturePath, projectFolder, mesh.builtFromText);
        if (!texture)
            continue;
        material.textureId = upload(*texture);
        if (material.textureId != -1)
            ids.push_back(material.textureId);
    }
    return ids;
}

} // namespace tamblin::engine
