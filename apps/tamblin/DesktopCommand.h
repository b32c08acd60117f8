#pragma once

#include <QStringList>

#include <ostream>

namespace tamblin::app {

// True when a window can be shown (a display, and not Qt's offscreen
// platform).
bool hasDisplay();
// `tamblin` with no command: the window, or a word on what to do without a
// display.
int runDesktop(std::ostream& err);
// `tamblin open FILE.3dp`: hands the file to the running program, else
// starts one with it (headless when there is no display: imports and ends).
int runOpenCommand(const QStringList& arguments, std::ostream& out, std::ostream& err);

} // namespace tamblin::app
