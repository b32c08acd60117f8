#pragma once

#include "platform/qt/GridGeometry.h"

#include <QPointer>
#include <QScrollArea>

#include <map>
#include <vector>

namespace tamblin::platform {

// A cell of the grid: reusable by identifier, with a view shown around it
// while it is selected.
class kxGridViewCell : public QWidget {
public:
    explicit kxGridViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    const QString& reuseIdentifier() const { return m_reuseIdentifier; }
    QWidget* selectedView() const { return m_selectedView; }
    void setSelectedView(QWidget* view) { m_selectedView = view; }
    int index() const { return m_index; }
    // Marks the cell for display again.
    void setIndex(int index);

private:
    QString m_reuseIdentifier;
    QPointer<QWidget> m_selectedView;
    int m_index = 0;
};

class kxGridView;

class kxGridViewDataSource {
public:
    virtual ~kxGridViewDataSource() = default;
    virtual int numberOfItemsInGridView(kxGridView& grid) = 0;
    virtual kxGridViewCell* gridViewCellAtIndex(kxGridView& grid, int index) = 0;
};

class kxGridViewDelegate {
public:
    virtual ~kxGridViewDelegate() = default;
    virtual void gridViewDidSelectCellAtIndex(kxGridView& /*grid*/, int /*index*/) { }
    virtual void gridViewDidSelectcellAtIndex(kxGridView& /*grid*/, int /*index*/, QPoint /*touch*/) { }
    virtual void repositionCellAtIndex(int /*index*/) { }
};

// A scrolling grid of equal cells from a data source, showing only the cells
// in view and reusing hidden ones; a tap on a cell (not on a gap) selects it.
class kxGridView final : public QScrollArea {
public:
    explicit kxGridView(QWidget* parent = nullptr);

    void setDataSource(kxGridViewDataSource* source) { m_dataSource = source; }
    void setGridViewDelegate(kxGridViewDelegate* delegate) { m_delegate = delegate; }

    void reloadData();
    kxGridViewCell* cellAtIndex(int index) const;
    kxGridViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    void setItemSize(QSize size);
    void setItemSpace(int space);
    // Becoming visible asks for a layout pass.
    void setVisible(bool visible) override;

    void selectIndex(int index);
    void resetSelectedIndex();
    void highlightIndex(int index);
    void resetHighlightIndex();
    void addSelectedViewToCell(kxGridViewCell* cell);
    void removeSelectedViewFromCell(kxGridViewCell* cell);
    int indexForSelectedCell() const { return -1; }

    const GridGeometry& gridGeometry() const { return m_geometry; }
    CellRange visibleCellRange() const { return m_visibleCellRange; }
    bool haveSelectedIndex() const { return m_haveSelectedIndex; }
    int selectedIndex() const { return m_selectedIndex; }
    std::size_t reuseQueueSize() const { return m_reuseQueue.size(); }
    // The layout pass: relayout when the size changed, then show what is in view.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configureLayout();
    void updateCellVisibility(bool refresh);
    void showCell(int index);
    void hideCell(int index);

    QWidget* m_content;
    GridGeometry m_geometry;
    CellRange m_visibleCellRange;
    QRect m_previousFrame;
    int m_highlightIndex = 0;
    bool m_haveHighlightIndex = false;
    int m_selectedIndex = 0;
    bool m_haveSelectedIndex = false;
    std::map<int, kxGridViewCell*> m_visibleCells;
    std::vector<kxGridViewCell*> m_reuseQueue;
    kxGridViewDataSource* m_dataSource = nullptr;
    kxGridViewDelegate* m_delegate = nullptr;
};

} // namespace tamblin::platform
