#pragma once

#include <QString>

class QWidget;

namespace tamblin::browser {
class MainTamblinView;
}

namespace tamblin::app {

// File > Import Video... and a video dropped on the window: the capture
// screen films the video in place of the camera, as fast as it decodes,
// with a progress dialog over the window (frames, photos, frames per
// second; Stop keeps the photos taken). The review opens on the photos
// afterwards. A video that cannot be read is named in an alert with the
// reason; one that breaks off keeps the photos taken before.
void importVideo(browser::MainTamblinView& controller, QWidget& window, const QString& path);

// Whether the file's name is one of a video (by its extension).
bool looksLikeVideo(const QString& path);

} // namespace tamblin::app
