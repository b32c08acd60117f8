#include "browser/ActionSheet.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamblin::browser {

namespace {
constexpr int kRowHeight = 44;
constexpr int kPopoverWidth = 260;
} // namespace

ActionSheet::ActionSheet(int tag, const QStringList& titles, QWidget* over, Answer answer)
    : QWidget(over), m_tag(tag), m_titles(titles), m_answer(std::move(answer)), m_panel(new QWidget(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 35%);"));
    m_panel->setObjectName(QStringLiteral("sheet"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("QWidget#sheet { background: #f2f3f5; border-radius: 10px; } "
                                          "QToolButton { color: #1769d1; background: white; border: none; "
                                          "border-bottom: 1px solid #d5d8dc; font-size: 17px; } "
                                          "QToolButton#cancel { font-weight: bold; }"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(m_panel);
        button->setText(titles.at(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(kRowHeight);
        if (i == titles.size() - 1) {
            button->setObjectName(QStringLiteral("cancel"));
        }
        connect(button, &QToolButton::clicked, this, [this, i] { press(i); });
        column->addWidget(button);
    }
}

void ActionSheet::showFrom(const QRect& anchor, bool popover)
{
    QWidget* over = parentWidget();
    setGeometry(over->rect());
    const int height = static_cast<int>(m_titles.size()) * kRowHeight + 12;
    if (popover) {
        const int x = std::clamp(anchor.center().x() - kPopoverWidth / 2, 8, over->width() - kPopoverWidth - 8);
        m_panel->setGeometry(x, anchor.bottom() + 8, kPopoverWidth, height);
    } else {
        m_panel->setGeometry(8, over->height() - height - 8, over->width() - 16, height);
    }
    show();
    raise();
}

void ActionSheet::press(int buttonIndex)
{
    hide();
    const Answer answer = m_answer;
    const int tag = m_tag;
    deleteLater();
    if (answer) {
        answer(tag, buttonIndex);
    }
}

// A tap outside the panel is the cancel button.
void ActionSheet::mousePressEvent(QMouseEvent* event)
{
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        press(static_cast<int>(m_titles.size()) - 1);
    }
}

} // namespace tamblin::browser
