#pragma once

#include <QWidget>

#include <functional>

class QTimer;

namespace tamblin::browser {

// The introduction: a still sequence of a camera going around an object,
// with captions; the user skips it or opens a sample project.
class VideoPage : public QWidget {
public:
    VideoPage(int orientation, std::function<void()> onClose, std::function<void()> onSample, QWidget* parent = nullptr);

    int frame() const { return m_frame; }
    static int frameCount();
    void showFrame(int frame);
    void willRotateToInterfaceOrientation(int orientation) { m_orientation = orientation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_orientation;
    int m_frame = 0;
    QTimer* m_timer;
};

} // namespace tamblin::browser
