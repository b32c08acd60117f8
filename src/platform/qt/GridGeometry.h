#pragma once

#include <QRect>
#include <QSize>

namespace tamblin::platform {

// A range of cell indices: the first and how many.
struct CellRange {
    int location = 0;
    int length = 0;
    bool empty() const { return length <= 0; }
    bool contains(int index) const { return index >= location && index < location + length; }
    bool operator==(const CellRange&) const = default;
};

// Where the cells of a grid go: equal cells and gaps, the columns that fit
// the width, the left-over room split to both sides.
struct GridGeometry {
    QSize itemSize{64, 64};
    int itemSpace = 18;
    int width = 0;
    int height = 0;
    int itemCount = 0;

    int columns = 0;
    int rows = 0;
    int extraSpace = 0;
    QSize contentSize;

    // Recomputes columns, rows, extra space and content size.
    void layout();
    QRect cellRect(int index) const;
    // The cells in view at this vertical offset.
    CellRange visibleRange(int offsetY) const;
    // The cell under a point of the content, or -1 (gaps count for nothing).
    int indexAt(QPoint point) const;
};

} // namespace tamblin::platform
