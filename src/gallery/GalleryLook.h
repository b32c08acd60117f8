#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace tamblin::gallery {

// The gallery screens' images, drawn by name ("GalleryBlueButton",
// "GalleryFailedThumbnail", "GalleryMissingThumbnail", "borderShared_iPad",
// "CaptureInfoBG.png", ...) at the size asked for.
QPixmap galleryImage(const QString& name, QSize size);

// An action button on the stretchable "GalleryBlueButton" image.
QPushButton* blueButton(const QString& title, QWidget* parent);
// A small button ("UpButton_sm" on tablets, "UpButton_23x38" on phones).
QPushButton* smallButton(const QString& title, QWidget* parent);

// A centred, wrapped line of the screens' text.
QLabel* messageLabel(const QString& text, QWidget* parent);

// The screens' background: on phones at least 1136 pixels high the named
// image, elsewhere a plain light grey.
void paintScreenBackground(QWidget* screen, const QString& tallPhoneImage);

// Tablet layouts are form sheets of this size; phones fill the screen.
QSize formSheetSize();
bool tabletLayout();
// The interface file name for the device class ("GalleryItemView_iPad" /
// "GalleryItemView_iPhone"), kept as the screen's object name.
QString layoutName(const QString& base);

} // namespace tamblin::gallery
