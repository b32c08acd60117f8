/*
 * Plain arithmetic for a grid of equal cells. layout must run after any change to the inputs,
 * because cellRect, visibleRange and indexAt read the columns, rows and extraSpace it stores. Each
 * row has a gap of itemSpace before every cell and after the last one, and the room left over is
 * split between the two sides.
 */
#include "platform/qt/GridGeometry.h"

#include <algorithm>
#include <cmath>

namespace tamblin::platform {

void GridGeometry::layout()
{
    const int step = itemSize.width() + itemSpace;
    // Worked case: width 500, cells 64 wide and gaps of 18 give a step of 82, (500 - 18) / 82 = 5
    // columns, and extraSpace 500 - 18 - 410 = 72, so 36 on each side.
    columns = std::max(0, (width - itemSpace) / step);
    extraSpace = width - itemSpace - columns * step;
    if (itemCount > 0 && columns > 0) {
        // Rows are rounded up: 12 items in 5 columns make 3 rows, and the content is at least 18 +
        // 3 × 82 = 264 tall, or the view height if that is larger.
        rows = (itemCount + columns - 1) / columns;
        contentSize = QSize(width, std::max(height, itemSpace + rows * (itemSize.height() + itemSpace)));
    } else {
        rows = 0;
        contentSize = QSize(width, height);
    }
}

QRect GridGeometry::cellRect(int index) const
{
    const int row = columns > 0 ? index / columns : 0;
    const int column = columns > 0 ? index % columns : 0;
    return QRect(extraSpace / 2 + itemSpace + column * (itemSize.width() + itemSpace),
                 itemSpace + row * (itemSize.height() + itemSpace), itemSize.width(), itemSize.height());
}

CellRange GridGeometry::visibleRange(int offsetY) const
{
    if (itemCount < 1 || columns < 1 || rows < 1) {
        return {};
    }
    const int rowStep = itemSpace + itemSize.height();
    // A row that is partly scrolled above the top edge still counts as the first visible row.
    const int firstRow = std::max(0, offsetY / rowStep);
    int lastRow = (offsetY + height) / rowStep;
    // A row whose cell top (itemSpace + row × rowStep) is at or below the bottom edge shows only
    // its gap, so it is dropped.
    if (itemSpace + lastRow * rowStep >= offsetY + height) {
        --lastRow;
    }
    lastRow = std::min(lastRow, rows - 1);
    if (lastRow < firstRow) {
        return {};
    }
    const int first = firstRow * columns;
    // The last visible row may be the grid's partial last row, so the range stops at the final
    // item.
    const int last = std::min((lastRow + 1) * columns - 1, itemCount - 1);
    return CellRange{first, last - first + 1};
}

int GridGeometry::indexAt(QPoint point) const
{
    if (columns < 1) {
        return -1;
    }
    // The row is kept fractional and compared with rows, so any point below the last row gives -1.
    const double row = static_cast<double>(point.y()) / (itemSize.height() + itemSpace);
    if (row >= rows) {
        return -1;
    }
    const int leftMargin = extraSpace / 2;
    const int column = static_cast<int>(std::floor(static_cast<double>(point.x() - leftMargin) / (itemSize.width() + itemSpace)));
    if (column < 0 || column >= columns) {
        return -1;
    }
    const int wholeRow = static_cast<int>(row);
    const int index = column + columns * wholeRow;
    // Flooring puts a point in the gap after a cell into that cell's column, and the rectangle
    // test turns it away. The index check turns away empty places in a partial last row.
    if (!cellRect(index).contains(point) || index >= itemCount) {
        return -1;
    }
    return index;
}

} // namespace tamblin::platform
