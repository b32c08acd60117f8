#pragma once

#include "platform/qt/kxGridView.h"

#include <QLabel>

namespace tamblin::gallery {

// The grid itself lives with the platform's widgets, where the capture
// review uses it too.
using platform::CellRange;
using platform::GridGeometry;
using platform::kxGridView;
using platform::kxGridViewCell;
using platform::kxGridViewDataSource;
using platform::kxGridViewDelegate;

// The gallery's cell: a label and a blue frame 4 points outside the cell
// when selected.
class MyGridCell : public kxGridViewCell {
public:
    explicit MyGridCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

} // namespace tamblin::gallery
