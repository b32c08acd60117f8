#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QToolButton;

namespace tamblin::browser {

// A list of choices laid over the screen: a popover under its anchor on
// tablets, a sheet from the bottom edge on phones. The last title is the
// cancel button. Answers with the button's index, then closes itself.
class ActionSheet : public QWidget {
public:
    using Answer = std::function<void(int tag, int buttonIndex)>;

    ActionSheet(int tag, const QStringList& titles, QWidget* over, Answer answer);

    // Shows it; anchor (in over's coordinates) is where a popover points.
    void showFrom(const QRect& anchor, bool popover);
    int tag() const { return m_tag; }
    const QStringList& titles() const { return m_titles; }
    // As a tap on the button of that index.
    void press(int buttonIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_tag;
    QStringList m_titles;
    Answer m_answer;
    QWidget* m_panel;
};

} // namespace tamblin::browser
