/*
 * Builds a row of checkable tool buttons held in a QButtonGroup. Each button's id is its position
 * in the titles list. A user click is forwarded to the listener with that id. Selecting from code
 * goes through setChecked, which does not emit idClicked, so the listener is not told.
 */
#include "browser/SegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tamblin::browser {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Giving each button its index as id makes checkedId() and the clicked id match the order of
    // the titles. QButtonGroup is exclusive by default, so checking one button unchecks the
    // others.
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(titles.at(i));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(QStringLiteral("segment"));
        m_group.addButton(button, i);
        layout->addWidget(button);
    }
    setStyleSheet(QStringLiteral("QToolButton#segment { color: white; background: #3a3f47; border: 1px solid #9aa3ad; "
                                 "padding: 2px 2px; } QToolButton#segment:checked { background: #9aa3ad; color: #15181c; } "
                                 "QToolButton#segment:disabled { color: #6d737b; }"));
    // When no listener has been set, the click is ignored.
    connect(&m_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (m_listener) {
            m_listener(index);
        }
    });
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index with no button gives nullptr and is ignored; setSegmentEnabled does the same.
    if (QAbstractButton* button = m_group.button(index)) {
        button->setChecked(true);
    }
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled)
{
    if (QAbstractButton* button = m_group.button(index)) {
        button->setEnabled(enabled);
    }
}

} // namespace tamblin::browser
