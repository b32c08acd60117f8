/*
 * Builds a textured mesh whose texture is an atlas of photo crops. chooseViews rasterises a coarse
 * depth map per view to test occlusion and scores each face against each view by how squarely that
 * view sees it. It then assigns each face to a well-scoring view that serves many faces.
 * textureFromPhotos takes, for each used view, the bounding box of its faces' projections. It
 * packs those boxes in rows into an atlas of at most maxSide a side, shrinking them until they
 * fit, paints the photo crops in and gives each face corner a coordinate in its patch. Faces that
 * no view sees are left out of the result.
 */
#include "TextureAtlas.h"

#include <Eigen/Geometry>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace tamblin::reconstruct {

namespace {

// Marks a face that no view sees well enough.
constexpr int kNoView = -1;
// Depth maps are made at a quarter of the photo's size: enough to tell the
// near side of an object from the far side.
constexpr int kDepthScale = 4;

// The nearest surface depth per pixel of a view, at reduced resolution.
class DepthMap {
public:
    // A 1600 × 1200 photo gives a 400 × 300 map, with at least one cell a side. Every cell starts
    // at infinity, meaning no surface.
    DepthMap(const TriangleMesh& mesh, const View& view)
        : m_view(view)
        , m_width(std::max(1, view.width / kDepthScale))
        , m_height(std::max(1, view.height / kDepthScale))
        , m_depth(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), INFINITY)
    {
        for (const auto& face : mesh.faces) {
            Eigen::Vector3d corner[3];
            bool inFront = true;
            for (int k = 0; k < 3; ++k) {
                double depth = 0;
                const Eigen::Vector2d pixel = view.project(mesh.vertices[face[k]].cast<double>(), &depth);
                // Pixel coordinates are scaled to map cells, while depth stays in world units
                // along the view axis.
                corner[k] = {pixel.x() / kDepthScale, pixel.y() / kDepthScale, depth};
                inFront = inFront && depth > 0;
            }
            // Faces with any corner at or behind the camera are not drawn, since their projection
            // means nothing there.
            if (inFront) {
                fill(corner);
            }
        }
    }

    // Whether a point at this depth is the nearest surface at its pixel
    // (with a margin for the coarse map).
    bool visible(const Eigen::Vector2d& pixel, double depth) const
    {
        const int x = static_cast<int>(pixel.x() / kDepthScale);
        const int y = static_cast<int>(pixel.y() / kDepthScale);
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
            return false;
        }
        double nearest = INFINITY;
        // Takes the nearest depth over the 3 × 3 cells around the point, which allows for the
        // coarse quarter-resolution cells.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, m_width - 1);
                const int py = std::clamp(y + dy, 0, m_height - 1);
                nearest = std::min(nearest,
                                   static_cast<double>(m_depth[static_cast<std::size_t>(py) * static_cast<std::size_t>(m_width)
                                                               + static_cast<std::size_t>(px)]));
            }
        }
        // A 2% margin: with a nearest depth of 10.0, points up to depth 10.2 count as visible.
        return depth <= nearest * 1.02;
    }

private:
    void fill(const Eigen::Vector3d (&c)[3])
    {
        // Twice the signed area. Dividing by it makes the weights positive inside the triangle
        // whichever way it winds.
        const double area = (c[1].x() - c[0].x()) * (c[2].y() - c[0].y()) - (c[2].x() - c[0].x()) * (c[1].y() - c[0].y());
        if (std::abs(area) < 1e-12) {
            return;
        }
        // The box is clamped to the map, so faces partly outside the map are drawn only where they
        // overlap it.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({c[0].x(), c[1].x(), c[2].x()}))));
        const int x1 = std::min(m_width - 1, static_cast<int>(std::ceil(std::max({c[0].x(), c[1].x(), c[2].x()}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({c[0].y(), c[1].y(), c[2].y()}))));
        const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(std::max({c[0].y(), c[1].y(), c[2].y()}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Barycentric weights of the cell centre; any negative weight puts the centre
                // outside the triangle.
                const double w0 = ((c[1].x() - px) * (c[2].y() - py) - (c[2].x() - px) * (c[1].y() - py)) / area;
                const double w1 = ((c[2].x() - px) * (c[0].y() - py) - (c[0].x() - px) * (c[2].y() - py)) / area;
                const double w2 = 1.0 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) {
                    continue;
                }
                float& stored
                    = m_depth[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
                // Keeps the nearest depth, as a z-buffer does, with depth interpolated linearly
                // across the projected triangle.
                stored = std::min(stored, static_cast<float>(w0 * c[0].z() + w1 * c[1].z() + w2 * c[2].z()));
            }
        }
    }

    const View& m_view;
    int m_width;
    int m_height;
    std::vector<float> m_depth;
};

bool inFrame(const Eigen::Vector2d& pixel, const View& view)
{
    // Keeps a one-pixel border: for width 1600, x must lie in [1, 1599).
    return pixel.x() >= 1 && pixel.y() >= 1 && pixel.x() < view.width - 1 && pixel.y() < view.height - 1;
}

// A view for each face (or kNoView): among the views that see it nearly as
// squarely as the best one, the view that serves the most faces, so that
// neighbouring faces share a photo and few photos fill the texture.
std::vector<int> chooseViews(const TriangleMesh& mesh, const std::vector<View>& views)
{
    std::vector<DepthMap> depthMaps;
    depthMaps.reserve(views.size());
    for (const View& view : views) {
        // One depth map per view, each built from the whole mesh, so the cost grows with faces ×
        // views.
        depthMaps.emplace_back(mesh, view);
    }
    constexpr double kGrazing = 0.15; // views more oblique than this smear the texture
    constexpr double kNearlyBest = 0.7;
    const std::size_t viewCount = views.size();
    // facing is a faces × views table with row f starting at f * viewCount; 0 means the view
    // cannot be used for that face.
    std::vector<float> facing(mesh.faces.size() * viewCount, 0.0f);
    std::vector<float> best(mesh.faces.size(), 0.0f);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& face = mesh.faces[f];
        const Eigen::Vector3d a = mesh.vertices[face[0]].cast<double>();
        const Eigen::Vector3d b = mesh.vertices[face[1]].cast<double>();
        const Eigen::Vector3d c = mesh.vertices[face[2]].cast<double>();
        const Eigen::Vector3d normal = (b - a).cross(c - a).normalized();
        const Eigen::Vector3d centre = (a + b + c) / 3.0;
        for (std::size_t v = 0; v < viewCount; ++v) {
            // Both windings: the surface may face either way.
            const double cosine = std::abs(normal.dot((views[v].centre() - centre).normalized()));
            double depth = 0;
            const Eigen::Vector2d pixel = views[v].project(centre, &depth);
            // A view counts only if it sees the face less obliquely than kGrazing, has the centre
            // in front and all three corners inside its frame, and does not hide the centre behind
            // nearer surface.
            if (cosine <= kGrazing || depth <= 0 || !inFrame(pixel, views[v]) || !inFrame(views[v].project(a), views[v])
                || !inFrame(views[v].project(b), views[v]) || !inFrame(views[v].project(c), views[v])
                || !depthMaps[v].visible(pixel, depth)) {
                continue;
            }
            facing[f * viewCount + v] = static_cast<float>(cosine);
            best[f] = std::max(best[f], static_cast<float>(cosine));
        }
    }
    std::vector<std::size_t> served(viewCount, 0);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (std::size_t v = 0; v < viewCount; ++v) {
            // A view serves a face when it scores at least 70% of that face's best: with a best of
            // 0.9, any view at 0.63 or more counts.
            served[v] += best[f] > 0 && facing[f * viewCount + v] >= kNearlyBest * best[f];
        }
    }
    std::vector<std::size_t> order(viewCount);
    for (std::size_t v = 0; v < viewCount; ++v) {
        order[v] = v;
    }
    // Stable, so views that serve equally many faces keep their index order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return served[l] > served[r]; });
    std::vector<int> chosen(mesh.faces.size(), kNoView);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (const std::size_t v : order) {
            // The best[f] > 0 test keeps unseen faces at kNoView, since every facing value is ≥
            // 0.7 × 0.
            if (best[f] > 0 && facing[f * viewCount + v] >= kNearlyBest * best[f]) {
                chosen[f] = static_cast<int>(v);
                break;
            }
        }
    }
    return chosen;
}

struct Patch {
    QRect source; // in the photo
    QPoint target; // top left in the atlas, before scaling the photo part
    QSize size; // scaled size in the atlas
};

// Places the patches in rows (tallest first) at the given scale; answers the
// atlas height needed for the width, or a negative height when one patch is
// wider than the atlas.
int packRows(std::vector<Patch>& patches, int width, double scale)
{
    std::vector<std::size_t> order(patches.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    for (Patch& patch : patches) {
        // Sizes are rounded up and are at least 1 pixel, so even a tiny crop takes space.
        patch.size = QSize(std::max(1, static_cast<int>(std::ceil(patch.source.width() * scale))),
                           std::max(1, static_cast<int>(std::ceil(patch.source.height() * scale))));
    }
    // Tallest first, so the first patch in each row sets that row's height.
    std::sort(order.begin(), order.end(),
              [&](std::size_t l, std::size_t r) { return patches[l].size.height() > patches[r].size.height(); });
    int x = 0, y = 0, rowHeight = 0;
    for (const std::size_t i : order) {
        Patch& patch = patches[i];
        if (patch.size.width() > width) {
            return -1;
        }
        // Example: width 1024 with patch widths 600 and 500. The first ends at x = 601, and 601 +
        // 500 > 1024, so the second starts a new row.
        if (x + patch.size.width() > width) {
            y += rowHeight + 1;
            x = 0;
            rowHeight = 0;
        }
        patch.target = QPoint(x, y);
        // One pixel of background is left between patches, and between rows.
        x += patch.size.width() + 1;
        rowHeight = std::max(rowHeight, patch.size.height());
    }
    return y + rowHeight;
}

} // namespace

TexturedMesh textureFromPhotos(const TriangleMesh& mesh, const std::vector<View>& views,
                               const std::function<QImage(const View&)>& loadPhoto, int maxSide)
{
    // Faces are assigned before any photo is loaded, and only views that win a face are loaded
    // below.
    std::vector<int> chosen = chooseViews(mesh, views);

    // The part of each used photo its faces cover (with a margin for filtering).
    std::map<int, Eigen::AlignedBox2d> covered;
    // Only corners of faces assigned to a view extend that view's box, so each photo gives one
    // rectangle.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (chosen[f] == kNoView) {
            continue;
        }
        const View& view = views[static_cast<std::size_t>(chosen[f])];
        for (const std::uint32_t corner : mesh.faces[f]) {
            covered[chosen[f]].extend(view.project(mesh.vertices[corner].cast<double>()));
        }
    }
    std::vector<int> patchViews;
    std::vector<Patch> patches;
    for (const auto& [view, box] : covered) {
        const QRect area(QPoint(static_cast<int>(std::floor(box.min().x())), static_cast<int>(std::floor(box.min().y()))),
                         QPoint(static_cast<int>(std::ceil(box.max().x())), static_cast<int>(std::ceil(box.max().y()))));
        // Two pixels of margin, clipped to the photo so the source never reaches outside it.
        const QRect source = area.adjusted(-2, -2, 2, 2)
                                 .intersected(QRect(0, 0, views[static_cast<std::size_t>(view)].width,
                                                    views[static_cast<std::size_t>(view)].height));
        patchViews.push_back(view);
        patches.push_back(Patch{source, {}, {}});
    }

    double scale = 1.0;
    // Shrinks by 10% each time, through 1, 0.9, 0.81 and so on, until every patch fits the width
    // and the rows fit maxSide.
    int height = packRows(patches, maxSide, scale);
    while (height < 0 || height > maxSide) {
        scale *= 0.9;
        height = packRows(patches, maxSide, scale);
    }
    TexturedMesh out;
    // The atlas is always maxSide wide and only as tall as the packing needs; an empty packing
    // still gets one row.
    out.texture = QImage(maxSide, std::max(height, 1), QImage::Format_RGB32);
    // Grey shows in the gaps and wherever a photo fails to load.
    out.texture.fill(QColor(128, 128, 128));
    {
        // The painter lives in its own block, so painting ends before the image is read below.
        QPainter painter(&out.texture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < patchViews.size(); ++i) {
            const QImage photo = loadPhoto(views[static_cast<std::size_t>(patchViews[i])]);
            // A photo that does not load leaves its patch grey, but its faces still map there.
            if (!photo.isNull()) {
                painter.drawImage(QRect(patches[i].target, patches[i].size), photo, patches[i].source);
            }
        }
    }
    const double atlasWidth = out.texture.width();
    const double atlasHeight = out.texture.height();
    // Patches were made in covered's view order, so each view maps to its patch index here.
    std::map<int, std::size_t> patchOfView;
    for (std::size_t i = 0; i < patchViews.size(); ++i) {
        patchOfView[patchViews[i]] = i;
    }

    // One output vertex per (vertex, photo): the texture coordinate is the
    // vertex's own.
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> outputVertex;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (chosen[f] == kNoView) {
            continue;
        }
        std::array<std::uint32_t, 3> face{};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t corner = mesh.faces[f][static_cast<std::size_t>(k)];
            const auto key = std::make_pair(corner, chosen[f]);
            auto found = outputVertex.find(key);
            if (found == outputVertex.end()) {
                const Patch& patch = patches[patchOfView[chosen[f]]];
                const Eigen::Vector2d pixel
                    = views[static_cast<std::size_t>(chosen[f])].project(mesh.vertices[corner].cast<double>());
                // Moves the photo pixel into the patch at the final scale. Target (100, 0), source
                // x 400, pixel x 450 and scale 0.5 give x = 125, so u = 125 / 1024 ≈ 0.122 in an
                // atlas 1024 wide.
                const double x = patch.target.x() + (pixel.x() - patch.source.x()) * scale;
                const double y = patch.target.y() + (pixel.y() - patch.source.y()) * scale;
                // The viewer takes the texture's top row as v = 0.
                const Eigen::Vector2f uv(static_cast<float>(x / atlasWidth), static_cast<float>(y / atlasHeight));
                // Output vertices are numbered in the order they are first used.
                found = outputVertex.emplace(key, static_cast<std::uint32_t>(out.vertices.size())).first;
                out.vertices.push_back(mesh.vertices[corner]);
                out.uvs.push_back(uv);
            }
            face[static_cast<std::size_t>(k)] = found->second;
        }
        // Only faces with a view are written, so surface that no photo sees is missing from the
        // result.
        out.faces.push_back(face);
    }
    return out;
}

} // namespace tamblin::reconstruct
