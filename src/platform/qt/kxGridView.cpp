/*
 * Keeps a scroll area's content widget sized to the grid geometry and shows, as child widgets,
 * only the cells whose indexes fall in the visible range. Each shown cell comes from the data
 * source, and each hidden cell with a reuse identifier is queued for the data source to take back
 * through dequeue. Resizes, scrolls and becoming visible all run layoutSubviews, which relayouts
 * only when the frame changed and then compares the old and new visible ranges. Mouse events on
 * the content widget are filtered: a press highlights the cell under the pointer, a move cancels
 * that, and a release turns a surviving highlight into a selection reported to the delegate.
 */
#include "platform/qt/kxGridView.h"

#include "platform/Log.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace tamblin::platform {

kxGridViewCell::kxGridViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), m_reuseIdentifier(reuseIdentifier)
{
}

void kxGridViewCell::setIndex(int index)
{
    m_index = index;
    update();
}

kxGridView::kxGridView(QWidget* parent) : QScrollArea(parent), m_content(new QWidget())
{
    setWidget(m_content);
    // The content keeps the size configureLayout gives it rather than following the viewport, so
    // the scroll range matches the whole grid.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Presses, moves and releases on the content widget go to eventFilter, which consumes them.
    m_content->installEventFilter(this);
}

void kxGridView::configureLayout()
{
    m_geometry.width = viewport()->width();
    m_geometry.height = viewport()->height();
    m_geometry.itemCount = m_dataSource != nullptr ? m_dataSource->numberOfItemsInGridView(*this) : 0;
    m_geometry.layout();
    m_content->resize(m_geometry.contentSize);
    // With no items the view scrolls to the top. Otherwise, if the content is now shorter than the
    // scroll position plus the viewport, the view scrolls back: content 1000 high, viewport 400
    // and value 800 give 1000 < 1200, so the value becomes 600.
    if (m_geometry.itemCount == 0) {
        verticalScrollBar()->setValue(0);
    } else if (m_geometry.contentSize.height() < verticalScrollBar()->value() + m_geometry.height) {
        verticalScrollBar()->setValue(m_geometry.contentSize.height() - m_geometry.height);
    }
}

void kxGridView::reloadData()
{
    configureLayout();
    // A hidden view skips the cell pass, since setVisible runs layoutSubviews later. Refresh
    // rebuilds every visible cell even when the range is unchanged, so new data reaches them.
    if (!isHidden()) {
        updateCellVisibility(true);
    }
}

kxGridViewCell* kxGridView::cellAtIndex(int index) const
{
    if (!m_visibleCellRange.contains(index)) {
        return nullptr;
    }
    auto it = m_visibleCells.find(index);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

kxGridViewCell* kxGridView::dequeueReusableCellWithIdentifier(const QString&)
{
    // The identifier is not compared: any queued cell is handed out, the last hidden first. Null
    // tells the caller to make a new cell.
    if (m_reuseQueue.empty()) {
        return nullptr;
    }
    kxGridViewCell* cell = m_reuseQueue.back();
    m_reuseQueue.pop_back();
    return cell;
}

void kxGridView::setItemSize(QSize size)
{
    m_geometry.itemSize = size;
    configureLayout();
}

void kxGridView::setItemSpace(int space)
{
    m_geometry.itemSpace = space;
    configureLayout();
}

void kxGridView::setVisible(bool visible)
{
    QScrollArea::setVisible(visible);
    if (visible) {
        layoutSubviews();
    }
}

void kxGridView::updateCellVisibility(bool refresh)
{
    const CellRange old = m_visibleCellRange;
    const CellRange now = m_geometry.visibleRange(verticalScrollBar()->value());
    auto range = [](const CellRange& r) { return std::pair(r.location, r.location + r.length); };
    // No cells were shown before, so every index now in view is shown.
    if (old.empty()) {
        for (int i = now.location; i < now.location + now.length; ++i) {
            showCell(i);
        }
    } else if (now.empty()) {
        for (int i = old.location; i < old.location + old.length; ++i) {
            hideCell(i);
        }
    } else if (old == now) {
        // With an unchanged range, cells are rebuilt only on refresh.
        if (refresh) {
            for (int i = now.location; i < now.location + now.length; ++i) {
                hideCell(i);
            }
            for (int i = now.location; i < now.location + now.length; ++i) {
                showCell(i);
            }
        }
    } else {
        const auto [oldStart, oldEnd] = range(old);
        const auto [newStart, newEnd] = range(now);
        const int overlapStart = std::max(oldStart, newStart);
        const int overlapEnd = std::min(oldEnd, newEnd);
        // Overlapping ranges are updated by difference. For old [10,20) and new [15,25), the
        // overlap is [15,20) and the union is [10,25); without refresh, 10–14 are hidden, 20–24
        // are shown and 15–19 stay.
        if (overlapStart < overlapEnd) {
            // Hides first, so the cells they free are there for the shows.
            const int unionStart = std::min(oldStart, newStart);
            const int unionEnd = std::max(oldEnd, newEnd);
            auto inOverlap = [&](int i) { return i >= overlapStart && i < overlapEnd; };
            for (int i = unionStart; i < unionEnd; ++i) {
                if ((!inOverlap(i) && !now.contains(i)) || (inOverlap(i) && refresh)) {
                    hideCell(i);
                }
            }
            for (int i = unionStart; i < unionEnd; ++i) {
                if ((!inOverlap(i) && now.contains(i)) || (inOverlap(i) && refresh)) {
                    showCell(i);
                }
            }
        } else {
            // For disjoint ranges, all old cells go before any new ones are asked for, so they can
            // be reused.
            for (int i = oldStart; i < oldEnd; ++i) {
                hideCell(i);
            }
            for (int i = newStart; i < newEnd; ++i) {
                showCell(i);
            }
        }
    }
    m_visibleCellRange = now;
}

void kxGridView::showCell(int index)
{
    if (m_dataSource == nullptr) {
        return;
    }
    kxGridViewCell* cell = m_dataSource->gridViewCellAtIndex(*this, index);
    if (cell == nullptr) {
        return;
    }
    // The cell, new or dequeued, is moved into the content widget at the geometry's rect for its
    // index. The selection frame is shown again if this index is selected, since hideCell hid it.
    cell->setParent(m_content);
    cell->setGeometry(m_geometry.cellRect(index));
    cell->setIndex(index);
    cell->show();
    if (m_haveSelectedIndex && m_selectedIndex == index) {
        addSelectedViewToCell(cell);
    }
    m_visibleCells[index] = cell;
}

void kxGridView::hideCell(int index)
{
    auto it = m_visibleCells.find(index);
    if (it == m_visibleCells.end()) {
        platform::log::error("### ERROR: Can't hide cell that isn't visible!");
        return;
    }
    kxGridViewCell* cell = it->second;
    removeSelectedViewFromCell(cell);
    m_visibleCells.erase(it);
    cell->hide();
    // A cell with an empty identifier is deleted instead of queued.
    if (!cell->reuseIdentifier().isEmpty()) {
        m_reuseQueue.push_back(cell);
    } else {
        cell->deleteLater();
    }
}

void kxGridView::layoutSubviews()
{
    if (isHidden()) {
        return;
    }
    const QRect frame = geometry();
    // An unchanged frame means only a scroll happened, so no relayout is needed, just a visibility
    // update.
    if (frame == m_previousFrame) {
        updateCellVisibility(false);
        return;
    }
    configureLayout();
    // After a size change, each visible cell moves to its new rect, and a shown selection frame
    // follows it.
    for (const auto& [index, cell] : m_visibleCells) {
        if (m_delegate != nullptr) {
            m_delegate->repositionCellAtIndex(index);
        }
        cell->setGeometry(m_geometry.cellRect(index));
        const QWidget* selected = cell->selectedView();
        if (selected != nullptr && selected->isVisible()) {
            addSelectedViewToCell(cell);
        }
    }
    updateCellVisibility(false);
    m_previousFrame = frame;
}

void kxGridView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutSubviews();
}

void kxGridView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    layoutSubviews();
}

void kxGridView::selectIndex(int index)
{
    // The previous selection's frame is hidden first. The new frame is shown now only if its cell
    // is visible; otherwise showCell adds it when the cell appears.
    resetSelectedIndex();
    m_selectedIndex = index;
    m_haveSelectedIndex = true;
    if (kxGridViewCell* cell = cellAtIndex(index)) {
        addSelectedViewToCell(cell);
    }
}

void kxGridView::resetSelectedIndex()
{
    if (m_haveSelectedIndex) {
        if (kxGridViewCell* cell = cellAtIndex(m_selectedIndex)) {
            removeSelectedViewFromCell(cell);
        }
    }
    m_haveSelectedIndex = false;
}

void kxGridView::highlightIndex(int index)
{
    m_highlightIndex = index;
    m_haveHighlightIndex = true;
}

void kxGridView::resetHighlightIndex() { m_haveHighlightIndex = false; }

void kxGridView::addSelectedViewToCell(kxGridViewCell* cell)
{
    if (cell == nullptr || cell->selectedView() == nullptr) {
        return;
    }
    QWidget* frame = cell->selectedView();
    frame->setParent(m_content);
    // The frame surrounds the cell by 4 pixels on each side: a cell at (10,10) sized 100×100 gives
    // a frame at (6,6) sized 108×108. Raising it keeps it above neighbouring cells.
    frame->setGeometry(cell->geometry().adjusted(-4, -4, 4, 4));
    frame->show();
    frame->raise();
}

void kxGridView::removeSelectedViewFromCell(kxGridViewCell* cell)
{
    QWidget* selected = cell != nullptr ? cell->selectedView() : nullptr;
    if (selected != nullptr) {
        selected->hide();
    }
}

bool kxGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_content) {
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        resetSelectedIndex();
        // The position is in content coordinates. A negative index marks a gap, so a press there
        // only clears the selection.
        const int index = m_geometry.indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index >= 0) {
            highlightIndex(index);
        }
        return true;
    }
    case QEvent::MouseMove:
        // Any move cancels the highlight, so a drag never selects.
        resetHighlightIndex();
        return true;
    case QEvent::MouseButtonRelease:
        if (m_haveHighlightIndex) {
            const int index = m_highlightIndex;
            selectIndex(index);
            resetHighlightIndex();
            // The delegate gets both callbacks in turn, the second with the release point in
            // content coordinates.
            if (m_delegate != nullptr) {
                m_delegate->gridViewDidSelectCellAtIndex(*this, index);
                m_delegate->gridViewDidSelectcellAtIndex(*this, index, static_cast<QMouseEvent*>(event)->position().toPoint());
            }
        }
        return true;
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

} // namespace tamblin::platform
