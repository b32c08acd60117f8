/*
 * photoSharpness scores a picture by the spread of its Laplacian, and chooseSpreadSharpest uses
 * those scores to pick one index from each run of photos.
 */
#include "capture/import/PhotoSelection.h"

#include <algorithm>
#include <numeric>

namespace tamblin::capture {

double photoSharpness(const QImage& photo)
{
    if (photo.isNull()) {
        return 0;
    }
    QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    // Fast nearest-pixel scaling is used, so the measure ignores the original resolution.
    if (std::max(grey.width(), grey.height()) > 512) {
        grey = grey.scaled(512, 512, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    const int width = grey.width();
    const int height = grey.height();
    // The 3x3 stencil needs at least one interior pixel.
    if (width < 3 || height < 3) {
        return 0;
    }
    double sum = 0;
    double squares = 0;
    for (int y = 1; y + 1 < height; ++y) {
        const uchar* above = grey.constScanLine(y - 1);
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 1; x + 1 < width; ++x) {
            // The four-neighbour Laplacian. A flat grey area gives 0 everywhere, so its variance
            // and its score are 0.
            const double laplacian = double(above[x]) + below[x] + row[x - 1] + row[x + 1] - 4.0 * row[x];
            sum += laplacian;
            squares += laplacian * laplacian;
        }
    }
    const double count = double(width - 2) * double(height - 2);
    const double mean = sum / count;
    // Variance is taken as the mean of the squares minus the square of the mean, over the
    // (width-2)*(height-2) interior pixels.
    return squares / count - mean * mean;
}

std::vector<std::size_t> chooseSpreadSharpest(const std::vector<double>& sharpness, std::size_t keep)
{
    const std::size_t count = sharpness.size();
    std::vector<std::size_t> kept;
    if (count <= keep) {
        kept.resize(count);
        std::iota(kept.begin(), kept.end(), std::size_t{0});
        return kept;
    }
    for (std::size_t run = 0; run < keep; ++run) {
        // With count 10 and keep 4 the runs are [0,2), [2,5), [5,7) and [7,10). Because count is
        // greater than keep, each run is non-empty.
        const std::size_t begin = run * count / keep;
        const std::size_t end = (run + 1) * count / keep;
        // The first of equally sharp photos: the choice does not depend on ties' order.
        kept.push_back(
            std::size_t(std::max_element(sharpness.begin() + std::ptrdiff_t(begin), sharpness.begin() + std::ptrdiff_t(end),
                                         [](double a, double b) { return a < b; })
                        - sharpness.begin()));
    }
    return kept;
}

} // namespace tamblin::capture
