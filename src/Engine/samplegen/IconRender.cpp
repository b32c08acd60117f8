/*
 * Renders an icon of a textured mesh in software. Each vertex is turned by the yaw and a fixed
 * 12-degree pitch, the turned shape is scaled and centred into a square canvas at twice the final
 * size, and each triangle is rasterised with a depth buffer, nearest-texel lookup and one flat
 * light value per triangle. The canvas starts as a vertical gradient and is scaled down smoothly
 * at the end, which averages the supersampled pixels.
 */
#include "Engine/samplegen/IconRender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tamblin::samplegen {
namespace {

// Each output pixel covers 2 x 2 canvas pixels; a 120-pixel icon is drawn on a 240-pixel canvas.
constexpr int kSupersampling = 2;

Vec3 turned(const Vec3& p, float yaw, float pitch)
{
    // A turn about the vertical axis by yaw, then a tilt about the horizontal axis by pitch; with
    // yaw at 90 degrees, (1, 0, 0) goes to (0, 0, -1) before the tilt.
    const float x = p[0] * std::cos(yaw) + p[2] * std::sin(yaw);
    const float z = -p[0] * std::sin(yaw) + p[2] * std::cos(yaw);
    const float y = p[1] * std::cos(pitch) - z * std::sin(pitch);
    return {x, y, p[1] * std::sin(pitch) + z * std::cos(pitch)};
}

QRgb background(int y, int height)
{
    // Top to bottom the colour goes from (235, 238, 242) toward (195, 200, 212) as t nears 1.
    const float t = float(y) / float(height);
    return qRgb(int(235 - 40 * t), int(238 - 38 * t), int(242 - 30 * t));
}

struct Canvas {
    int side;
    QImage image;
    std::vector<float> depth;
};

void drawTriangle(Canvas& canvas, const Vec3 (&p)[3], const std::array<float, 2> (&uv)[3], float light, const QImage& texture)
{
    // Twice the signed screen area; a nearly degenerate triangle is skipped, and dividing by the
    // signed value keeps the weights positive inside for either winding.
    const float area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    if (std::abs(area) < 1e-12f)
        return;
    // Only the triangle's bounding box, clipped to the canvas, is scanned.
    const int x0 = std::max(0, int(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))));
    const int x1 = std::min(canvas.side - 1, int(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))));
    const int y0 = std::max(0, int(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))));
    const int y1 = std::min(canvas.side - 1, int(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))));
    for (int y = y0; y <= y1; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(canvas.image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Barycentric weights at the pixel centre; a pixel is inside only when all three are
            // non-negative.
            const float w0 = ((p[1][0] - px) * (p[2][1] - py) - (p[2][0] - px) * (p[1][1] - py)) / area;
            const float w1 = ((p[2][0] - px) * (p[0][1] - py) - (p[0][0] - px) * (p[2][1] - py)) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            const float z = w0 * p[0][2] + w1 * p[1][2] + w2 * p[2][2];
            float& nearest = canvas.depth[size_t(y) * size_t(canvas.side) + size_t(x)];
            // Larger z is nearer here, and the depth buffer starts at minus infinity, so the first
            // surface at a pixel always wins.
            if (z <= nearest)
                continue;
            nearest = z;
            const float s = w0 * uv[0][0] + w1 * uv[1][0] + w2 * uv[2][0];
            const float t = w0 * uv[0][1] + w1 * uv[1][1] + w2 * uv[2][1];
            const QRgb texel = texture.pixel(std::clamp(int(s * float(texture.width())), 0, texture.width() - 1),
                                             std::clamp(int(t * float(texture.height())), 0, texture.height() - 1));
            // The light factor runs from 0.35 to 1.1, so bright texels can exceed 255 and are
            // clamped.
            row[x] = qRgb(std::min(255, int(float(qRed(texel)) * light)), std::min(255, int(float(qGreen(texel)) * light)),
                          std::min(255, int(float(qBlue(texel)) * light)));
        }
    }
}

} // namespace

QImage renderIcon(const SurfaceMesh& mesh, const QImage& texture, float yawDegrees, int side)
{
    const float yaw = yawDegrees * std::numbers::pi_v<float> / 180;
    const float pitch = 12 * std::numbers::pi_v<float> / 180;
    std::vector<Vec3> points;
    Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const Vec3& p : mesh.positions) {
        points.push_back(turned(p, yaw, pitch));
        for (size_t a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], points.back()[a]);
            high[a] = std::max(high[a], points.back()[a]);
        }
    }
    Canvas canvas{side * kSupersampling, QImage(side * kSupersampling, side * kSupersampling, QImage::Format_RGB32), {}};
    canvas.depth.assign(size_t(canvas.side) * size_t(canvas.side), -std::numeric_limits<float>::infinity());
    for (int y = 0; y < canvas.side; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(canvas.image.scanLine(y)), canvas.side, background(y, canvas.side));

    // Fits the larger of the turned width and height into 86% of the canvas, which leaves a margin
    // on each side.
    const float scale = 0.86f * float(canvas.side) / std::max(high[0] - low[0], high[1] - low[1]);
    const float cx = (low[0] + high[0]) / 2, cy = (low[1] + high[1]) / 2;
    for (Vec3& p : points)
        p = {float(canvas.side) / 2 + (p[0] - cx) * scale, float(canvas.side) / 2 - (p[1] - cy) * scale, p[2]};

    const Vec3 lightDirection{-0.45f, 0.6f, 0.66f};
    const QImage rgbTexture = texture.convertToFormat(QImage::Format_RGB32);
    for (const auto& tri : mesh.triangles) {
        const Vec3 a[3] = {points[size_t(tri[0])], points[size_t(tri[1])], points[size_t(tri[2])]};
        // The normal in view space, with y flipped back up.
        const Vec3 e1{a[1][0] - a[0][0], -(a[1][1] - a[0][1]), a[1][2] - a[0][2]};
        const Vec3 e2{a[2][0] - a[0][0], -(a[2][1] - a[0][1]), a[2][2] - a[0][2]};
        // The cross product of the two edges; its length is used to normalise the dot product with
        // the light, whose own length is close to 1.
        Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length == 0)
            continue;
        const float facing = (n[0] * lightDirection[0] + n[1] * lightDirection[1] + n[2] * lightDirection[2]) / length;
        // Two-sided: a relief seen from behind is lit like its front.
        const float lambert = n[2] < 0 ? std::abs(facing) : std::max(0.0f, facing);
        const std::array<float, 2> uv[3]
            = {mesh.texcoords[size_t(tri[0])], mesh.texcoords[size_t(tri[1])], mesh.texcoords[size_t(tri[2])]};
        // Ambient 0.35 plus up to 0.75 of diffuse light.
        drawTriangle(canvas, a, uv, 0.35f + 0.75f * lambert, rgbTexture);
    }
    // Smooth scaling averages each 2 x 2 block, which softens the triangle edges.
    return canvas.image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tamblin::samplegen
