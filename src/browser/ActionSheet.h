#pragma once

#include "platform/qt/WindowSheet.h"

#include <functional>

namespace tamblin::browser {

// The browser's list of choices (the info sheet, the gallery pickers), drawn
// as every sheet of the program is: a popover under its anchor on tablets, a
// sheet from the bottom edge on phones. The last title is the cancel button.
// Answers with its tag and the button's index, then closes itself.
class ActionSheet : public platform::WindowSheet {
public:
    using Answer = std::function<void(int tag, int buttonIndex)>;

    ActionSheet(int tag, const QStringList& titles, QWidget* over, Answer answer);

    // Shows it; anchor (in over's coordinates) is where a popover points.
    void showFrom(const QRect& anchor, bool popover);
    int tag() const { return m_tag; }
    const QStringList& titles() const { return buttonTitles(); }

private:
    int m_tag;
};

} // namespace tamblin::browser
