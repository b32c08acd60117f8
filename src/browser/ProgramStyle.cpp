/*
 * Builds the program-wide style sheet as a single string. It covers scroll bars, progress bars and
 * the selection colour of list items. The scroll bar thickness is filled in from
 * kScrollBarThickness.
 */
#include "browser/ProgramStyle.h"

namespace tamblin::browser {

QString programStyleSheet()
{
    // Both %1 placeholders take the same thickness: the width of vertical bars and the height of
    // horizontal ones. The add-line and sub-line parts are sized 0 so the bars have no arrow
    // buttons. A handle is never shorter than 24 pixels. The progress chunk and the list selection
    // share the colour #2362c0.
    return QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 2px 1px; }"
                          "QScrollBar:horizontal { height: %1px; background: transparent; margin: 1px 2px; }"
                          "QScrollBar::handle { background: rgba(200, 208, 220, 110); border-radius: 3px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::handle:hover { background: rgba(200, 208, 220, 170); }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                          "QProgressBar { border: 1px solid rgba(255, 255, 255, 140); border-radius: 4px;"
                          " background: rgba(0, 0, 0, 120); }"
                          "QProgressBar::chunk { background: #2362c0; border-radius: 3px; }"
                          "QListView::item:selected, QListWidget::item:selected { background: #2362c0; color: white; }")
        .arg(kScrollBarThickness);
}

} // namespace tamblin::browser
