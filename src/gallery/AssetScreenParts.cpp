/*
 * Builds the parts that screens showing one scene share: a square picture label sized for tablet
 * or phone, the picture fitted into it, a header row, and a confirmation alert. showAssetPicture
 * scales to the label's current size, so assetPicture must have fixed that size first.
 */
#include "gallery/AssetScreenParts.h"

#include "gallery/GalleryLook.h"
#include "platform/Alerts.h"

#include <QPointer>

namespace tamblin::gallery {

QLabel* assetPicture(QWidget* parent, int tabletSide, int phoneSide)
{
    auto* picture = new QLabel(parent);
    const int side = tabletLayout() ? tabletSide : phoneSide;
    picture->setFixedSize(side, side);
    return picture;
}

void showAssetPicture(QLabel* picture, const QImage& image, const QString& placeholder)
{
    // Scaling keeps the aspect ratio, so a picture that is not square leaves margins inside the
    // square.
    const QSize side = picture->size();
    picture->setPixmap(image.isNull() ? galleryImage(placeholder, side)
                                      : QPixmap::fromImage(image).scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QHBoxLayout* assetHeader(QLabel* picture, QLayout* column)
{
    auto* header = new QHBoxLayout;
    header->addWidget(picture, 0, Qt::AlignTop);
    header->addLayout(column, 1);
    return header;
}

void confirmStep(QWidget* screen, const std::string& question, const std::string& button, std::function<void()> step)
{
    platform::Alerts* alerts = platform::Alerts::shared();
    // Without an alert service there is nothing to confirm with, so the step never runs.
    if (!alerts) {
        return;
    }
    // The guard becomes null if the screen is deleted before the answer comes, so the step is
    // dropped. Button 1 is the step's own button; 0 is "Cancel".
    QPointer<QWidget> shown(screen);
    alerts->show(platform::Alert{"", question, {"Cancel", button}}, [shown, step = std::move(step)](int pressed) {
        if (shown && pressed == 1) {
            step();
        }
    });
}

} // namespace tamblin::gallery
