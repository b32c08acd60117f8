#pragma once

namespace tamblin::browser {

class MainTamblinView;

// Sets every seam of the controller that the program has: one line per seam
// in ChildScreenInstall.cpp, each making the adapter of its screen.
void installChildScreens(MainTamblinView& controller);

} // namespace tamblin::browser
