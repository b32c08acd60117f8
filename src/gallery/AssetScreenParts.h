#pragma once

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QString>

#include <functional>
#include <string>

namespace tamblin::gallery {

// What the screens that show one scene share: the public item, the member's
// own item and the form filled in before publishing.

// The label for the scene's picture: a square whose side follows the device
// class.
QLabel* assetPicture(QWidget* parent, int tabletSide, int phoneSide);
// The picture fitted into the label's square; without one, the named gallery
// image ("GalleryMissingThumbnail", "GalleryFailedThumbnail").
void showAssetPicture(QLabel* picture, const QImage& image, const QString& placeholder);
// The screen's top: the picture at its top left, the column of what is known
// of the scene taking the rest of the width.
QHBoxLayout* assetHeader(QLabel* picture, QLayout* column);

// Asks before a step the member cannot take back: the question with "Cancel"
// and the step's own button. The step runs only on that button, and only
// while the screen is still there.
void confirmStep(QWidget* screen, const std::string& question, const std::string& button, std::function<void()> step);

} // namespace tamblin::gallery
