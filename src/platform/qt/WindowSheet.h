#pragma once

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace tamblin::platform {

// An alert or an action sheet drawn inside a window, over a dimmed copy of
// it, never as a separate desktop box. An alert (a title or a message) sits
// in the centre with its title in bold; an action sheet (buttons only, or a
// short title above them) rises from the bottom edge on narrow windows and
// points from its anchor as a popover on wide ones, or sits in the centre
// when it has none. The cancel button (titled "Cancel", else the last) is
// drawn last, and a tap beside a sheet presses it. Answers with the index
// of the button pressed, then closes itself.
class WindowSheet : public QWidget {
public:
    using Answer = std::function<void(int buttonIndex)>;
    // Narrower windows are handsets: sheets come from the bottom edge.
    static constexpr int kWideWindow = 600;

    WindowSheet(QWidget* host, const QString& title, const QString& message, const QStringList& buttons, Answer answer);

    // Lays it over the host; anchor (host coordinates) is where a popover
    // points from.
    void present(std::optional<QRect> anchor = std::nullopt);
    // As a tap on the button of that index.
    void press(int buttonIndex);

    bool isActionSheet() const { return m_actionSheet; }
    bool isPopover() const { return m_actionSheet && m_anchor && width() >= kWideWindow; }
    const QStringList& buttonTitles() const { return m_buttons; }
    int cancelIndex() const;
    // The panel drawn on the dimmed window and its headline (the title, or
    // the message of an alert without one).
    QWidget* panel() const { return m_panel; }
    QString headline() const;
    QAbstractButton* button(int index) const;

    // The window an alert belongs to: the active window, else the first
    // visible one; its central widget when it is a main window.
    static QWidget* hostWindow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    int panelHeight(int width) const;

    QStringList m_buttons;
    Answer m_answer;
    bool m_actionSheet;
    std::optional<QRect> m_anchor;
    QWidget* m_panel;
    QLabel* m_headline = nullptr;
    std::vector<QAbstractButton*> m_buttonWidgets;
};

} // namespace tamblin::platform
