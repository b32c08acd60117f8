#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace tamblin::capture {

// The surface the capture screen shows the camera on: the live overlay's
// read-back image on tablets, the plain preview on handsets, stretched to
// the view. Touches are handed to the screen.
class LiveView final : public QWidget {
public:
    struct Touch {
        QPoint position;
        int fingers = 1;
    };
    using TouchHandler = std::function<void(const Touch&)>;

    explicit LiveView(QWidget* parent = nullptr);

    void showImage(QImage image);
    // Fill the view keeping the picture's proportions, cutting off what
    // overflows (the handset's preview), instead of stretching it.
    void setAspectFill(bool fill) { m_aspectFill = fill; }
    const QImage& image() const { return m_image; }
    void setTouchHandlers(TouchHandler began, TouchHandler moved, TouchHandler ended);
    // Set while a touch moves over the view; cleared after every touch end.
    bool m_bDragging = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    bool m_aspectFill = false;
    QPoint m_pressedAt;
    TouchHandler m_began;
    TouchHandler m_moved;
    TouchHandler m_ended;
};

} // namespace tamblin::capture
