/*
 * Turns the window sheet into a tagged list of choices: the sheet's answer forwards the pressed
 * index with the tag, and showFrom presents it as a popover or as a bottom sheet.
 */
#include "browser/ActionSheet.h"

namespace tamblin::browser {

ActionSheet::ActionSheet(int tag, const QStringList& titles, QWidget* over, Answer answer)
    : platform::WindowSheet(over, QString(), QString(), titles,
                            [tag, answer = std::move(answer)](int index) {
                                if (answer) {
                                    answer(tag, index);
                                }
                            })
    , m_tag(tag)
{
}

void ActionSheet::showFrom(const QRect& anchor, bool popover) { present(popover ? std::optional<QRect>(anchor) : std::nullopt); }

} // namespace tamblin::browser
