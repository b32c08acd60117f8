/*
 * A full-size child of its host that dims the window and shows one panel: a headline, an optional
 * message and one button for each label. It serves as a centred alert, or as an action sheet when
 * the message is empty. The constructor builds the panel and leaves the overlay hidden; present
 * records the anchor, fits the overlay to the host and places the panel. place runs again on every
 * resize, and an event filter on the host keeps the overlay covering it and in front. Pressing a
 * button, or tapping outside an action sheet, hides the overlay, schedules its deletion and passes
 * the button's index to the answer.
 */
#include "platform/qt/WindowSheet.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tamblin::platform {

namespace {

constexpr int kRowHeight = 44;
constexpr int kAlertWidth = 300;
constexpr int kPopoverWidth = 280;
constexpr int kMargin = 8;

const char* const kSheetStyle = "QWidget#windowSheetPanel { background: #f7f8fa; border-radius: 12px; }"
                                "QLabel#headline { color: #1f2a38; font-size: 16px; font-weight: bold; }"
                                "QLabel#message { color: #33404f; font-size: 14px; }"
                                "QToolButton { color: #1769d1; background: transparent; border: none;"
                                "  border-top: 1px solid #d5d8dc; font-size: 16px; }"
                                "QToolButton:pressed { background: #e3e7ec; }"
                                "QToolButton#cancel { font-weight: bold; }";

QLabel* wrappedLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Whether the sheet is an action sheet is fixed here, by the message being empty.
WindowSheet::WindowSheet(QWidget* host, const QString& title, const QString& message, const QStringList& buttons, Answer answer)
    : QWidget(host), m_buttons(buttons), m_answer(std::move(answer)), m_actionSheet(message.isEmpty()), m_panel(new QWidget(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("windowSheet"));
    setStyleSheet(QStringLiteral("QWidget#windowSheet { background: rgba(0, 0, 0, 45%); }") + kSheetStyle);
    m_panel->setObjectName(QStringLiteral("windowSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An alert without a title uses its message as the headline; an action sheet without a title
    // has no headline.
    const QString headline = title.isEmpty() && !m_actionSheet ? message : title;
    if (!headline.isEmpty()) {
        m_headline = wrappedLabel(headline, "headline", m_panel);
        column->addSpacing(16);
        column->addWidget(m_headline);
    }
    // A separate message label appears only when both texts exist; otherwise the message is
    // already the headline, or there is none.
    if (!title.isEmpty() && !message.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(wrappedLabel(message, "message", m_panel));
    }
    if (m_headline != nullptr) {
        column->addSpacing(16);
    }
    // Every label gets side margins, whichever of the two was created.
    for (QLabel* label : m_panel->findChildren<QLabel*>()) {
        label->setContentsMargins(16, 0, 16, 0);
    }
    // Two alert buttons side by side, as a person expects; otherwise a column
    // with the cancel button at its foot.
    const int cancel = cancelIndex();
    // The display order keeps each label's index and moves the cancel button to the end.
    std::vector<int> order;
    for (int i = 0; i < buttons.size(); ++i) {
        if (i != cancel) {
            order.push_back(i);
        }
    }
    if (cancel >= 0) {
        order.push_back(cancel);
    }
    // Widgets are stored by their original index, so button(i) is the one whose press answers i,
    // whatever the order on screen.
    m_buttonWidgets.resize(static_cast<std::size_t>(buttons.size()));
    QBoxLayout* row = nullptr;
    if (!m_actionSheet && buttons.size() == 2) {
        row = new QHBoxLayout;
        row->setSpacing(0);
        column->addLayout(row);
        // A two-button alert puts the cancel button on the left: ["Delete", "Cancel"] shows Cancel
        // then Delete, and with no cancel button the order stays 0, 1.
        order = {cancel == 1 ? 1 : 0, cancel == 1 ? 0 : 1};
    }
    for (int i : order) {
        auto* button = new QToolButton(m_panel);
        button->setText(buttons.at(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(kRowHeight);
        button->setCursor(Qt::PointingHandCursor);
        // The cancel style applies only when there is more than one button.
        if (i == cancel && buttons.size() > 1) {
            button->setObjectName(QStringLiteral("cancel"));
        }
        connect(button, &QToolButton::clicked, this, [this, i] { press(i); });
        m_buttonWidgets[static_cast<std::size_t>(i)] = button;
        (row != nullptr ? row : static_cast<QBoxLayout*>(column))->addWidget(button);
    }
    // The host's resizes and new children reach eventFilter.
    host->installEventFilter(this);
    // The sheet stays hidden until present is called.
    hide();
}

int WindowSheet::cancelIndex() const
{
    // A button labelled exactly "Cancel" comes first; otherwise an action sheet's last button
    // counts as cancel, and an alert has none (-1).
    const auto named = m_buttons.indexOf(QStringLiteral("Cancel"));
    if (named >= 0) {
        return static_cast<int>(named);
    }
    return m_actionSheet ? static_cast<int>(m_buttons.size()) - 1 : -1;
}

QString WindowSheet::headline() const { return m_headline != nullptr ? m_headline->text() : QString(); }

QAbstractButton* WindowSheet::button(int index) const
{
    return index >= 0 && index < static_cast<int>(m_buttonWidgets.size()) ? m_buttonWidgets[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

void WindowSheet::present(std::optional<QRect> anchor)
{
    m_anchor = anchor;
    // The overlay covers the whole host, so it catches the clicks aimed at the window.
    setGeometry(parentWidget()->rect());
    place();
    show();
    raise();
    // Focus goes to an action sheet's first button and to an alert's last one.
    if (QAbstractButton* first = button(m_actionSheet ? 0 : static_cast<int>(m_buttons.size()) - 1)) {
        first->setFocus();
    }
}

int WindowSheet::panelHeight(int width) const
{
    // Only wrapped text makes the height depend on the width.
    const QLayout* column = m_panel->layout();
    // With word-wrapped labels the layout gives a height for the width; otherwise its plain size
    // hint is used.
    return column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
}

void WindowSheet::place()
{
    const QSize area = size();
    const bool wide = area.width() >= kWideWindow;
    if (!m_actionSheet) {
        // An alert is centred, at most 300 wide and four margins narrower than the area, with its
        // height capped to fit.
        const int width = std::min(kAlertWidth, area.width() - 4 * kMargin);
        const int height = std::min(panelHeight(width), area.height() - 2 * kMargin);
        m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        return;
    }
    if (!wide) {
        // In a narrow area an action sheet spans the width and sits at the bottom.
        const int width = area.width() - 2 * kMargin;
        const int height = std::min(panelHeight(width), area.height() - 2 * kMargin);
        m_panel->setGeometry(kMargin, area.height() - height - kMargin, width, height);
        return;
    }
    const int width = kPopoverWidth;
    const int height = std::min(panelHeight(width), area.height() - 2 * kMargin);
    if (!m_anchor) {
        // In a wide area without an anchor, the popover is centred.
        m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        return;
    }
    // Under the anchor when it fits, above it otherwise; never past an edge.
    const int x = std::clamp(m_anchor->center().x() - width / 2, kMargin, area.width() - width - kMargin);
    int y = m_anchor->bottom() + kMargin;
    if (y + height > area.height() - kMargin) {
        y = m_anchor->top() - kMargin - height;
    }
    // The max keeps the upper bound at or above kMargin when the panel is taller than the space.
    y = std::clamp(y, kMargin, std::max(kMargin, area.height() - height - kMargin));
    m_panel->setGeometry(x, y, width, height);
}

void WindowSheet::press(int buttonIndex)
{
    hide();
    // The callback runs from a copy, independent of the sheet whose deletion is already scheduled.
    const Answer answer = m_answer;
    deleteLater();
    if (answer) {
        answer(buttonIndex);
    }
}

void WindowSheet::mousePressEvent(QMouseEvent* event)
{
    // A tap beside a sheet dismisses it as its cancel button would; an alert
    // waits for one of its own buttons.
    if (m_actionSheet && !m_panel->geometry().contains(event->position().toPoint())) {
        // A click on the dimmed area outside the panel answers with the cancel index.
        press(cancelIndex());
    }
}

void WindowSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel is placed again after the base handler, against the new size.
    place();
}

bool WindowSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The overlay follows the host's size, so it always covers it.
        setGeometry(parentWidget()->rect());
    }
    // A screen laid over the window later stays under the sheet, which
    // waits for an answer.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // Queued, so the raise happens after the host has finished handling the new child.
        QMetaObject::invokeMethod(
            this, [this] { raise(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* WindowSheet::hostWindow()
{
    // The active window comes first; failing that, the first visible top-level widget that is not
    // a popup or tooltip.
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr) {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = candidate->windowType();
            if (candidate->isVisible() && type != Qt::Popup && type != Qt::ToolTip) {
                window = candidate;
                break;
            }
        }
    }
    // For a main window, the sheet covers its central widget.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window); mainWindow && mainWindow->centralWidget()) {
        return mainWindow->centralWidget();
    }
    return window;
}

} // namespace tamblin::platform
