#pragma once

#include <functional>

class QWidget;

namespace tamblin::browser {

// The capture screen's notice when no camera films: why (its one label, set
// by the caller) and the two other ways to film, a recorded capture
// sequence or a video. Owned by parent; hidden until shown.
QWidget* makeNoCameraPanel(QWidget& parent, std::function<void()> playSequence, std::function<void()> importVideo);

} // namespace tamblin::browser
