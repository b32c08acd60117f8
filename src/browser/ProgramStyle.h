#pragma once

#include <QString>

namespace tamblin::browser {

// The style sheet every screen of the program is drawn with, set once on the
// main view so that the screens laid over it inherit it: thin dark scroll
// bars, one progress bar, one selection blue. A screen's own sheet only adds
// what is particular to it.
QString programStyleSheet();

// The thickness of the program's scroll bars, in pixels.
inline constexpr int kScrollBarThickness = 8;

} // namespace tamblin::browser
