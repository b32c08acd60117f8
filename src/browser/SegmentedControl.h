#pragma once

#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tamblin::browser {

// A row of exclusive buttons with one selected segment.
class SegmentedControl : public QWidget {
public:
    SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int selectedSegmentIndex() const { return m_group.checkedId(); }
    // Selects without telling the listener.
    void setSelectedSegmentIndex(int index);
    // Told when the user selects another segment.
    void onChange(std::function<void(int)> listener) { m_listener = std::move(listener); }
    void setSegmentEnabled(int index, bool enabled);
    int count() const { return static_cast<int>(m_group.buttons().size()); }

private:
    QButtonGroup m_group;
    std::function<void(int)> m_listener;
};

} // namespace tamblin::browser
