#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

namespace tamblin::capture {

// The surface the capture screen shows the camera on: the live overlay's
// read-back image on tablets, the plain preview on handsets. The picture
// fills its area at the camera's proportions, bars on the sides left black,
// and is never stretched. The tracked corners are drawn over it as rings
// a person can see at any window size. Touches are handed to the screen.
class LiveView final : public QWidget {
public:
    struct Touch {
        QPoint position;
        int fingers = 1;
    };
    using TouchHandler = std::function<void(const Touch&)>;
    // A tracked corner in the camera picture's pixels.
    struct Corner {
        QPointF position;
        QColor colour;
    };

    explicit LiveView(QWidget* parent = nullptr);

    void showImage(QImage image);
    // The part of the view the picture may use (the whole view by default):
    // the screen keeps it clear of its bars and the strip.
    void setPictureArea(QRect area);
    // Where the picture is drawn: the largest rectangle of the picture's
    // proportions centred in the picture area.
    QRect pictureRect() const;
    // Corners of a picture of this size; none clears them.
    void setCorners(std::vector<Corner> corners, QSize pictureSize);
    const std::vector<Corner>& corners() const { return m_corners; }
    const QImage& image() const { return m_image; }
    void setTouchHandlers(TouchHandler began, TouchHandler moved, TouchHandler ended);
    // Set while a touch moves over the view; cleared after every touch end.
    bool m_bDragging = false;

    // Radius of a corner's ring in screen pixels.
    static constexpr int kCornerRadius = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    QRect m_pictureArea;
    std::vector<Corner> m_corners;
    QSize m_cornersPictureSize;
    QPoint m_pressedAt;
    TouchHandler m_began;
    TouchHandler m_moved;
    TouchHandler m_ended;
};

} // namespace tamblin::capture
