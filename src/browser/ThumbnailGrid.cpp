#include "browser/ThumbnailGrid.h"

namespace tamblin::browser {

bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

ThumbnailGrid ThumbnailGrid::forDevice(bool tablet, int orientation, int longSidePixels)
{
    const bool landscape = isLandscape(orientation);
    if (tablet) {
        return {landscape ? 7 : 5, 120, landscape ? 23 : 28};
    }
    return {landscape ? (longSidePixels >= 1136 ? 7 : 6) : 4, 73, 6};
}

// The column counter starts at 1 and a new row begins when it reaches the
// column count, so each row holds exactly `columns` slots and the row index
// after the last slot counts one row more when the last row is full.
std::vector<ThumbnailGrid::Frame> ThumbnailGrid::frames(int count) const
{
    std::vector<Frame> result;
    int x = gap;
    int row = 0;
    int column = 1;
    for (int i = 0; i < count; ++i) {
        result.push_back({x, gap + row * (side + gap), side});
        x += side + gap;
        if (column == columns) {
            column = 1;
            ++row;
            x = gap;
        } else {
            ++column;
        }
    }
    return result;
}

int ThumbnailGrid::contentHeight(int count) const
{
    const int lastRow = columns > 0 ? count / columns : 0;
    return gap + (side + gap) * (lastRow + 1);
}

} // namespace tamblin::browser
