#pragma once

#include "platform/RunLoop.h"
#include "platform/camera/CameraTypes.h"

namespace tamblin::capture {

class AVCamPreviewViewDelegate {
public:
    virtual ~AVCamPreviewViewDelegate() = default;
    virtual void tapToFocus(platform::camera::Point /*point*/) { }
    virtual void tapToExpose(platform::camera::Point /*point*/) { }
    virtual void resetFocusAndExpose() { }
};

// The camera preview's taps: one tap focuses and two expose, each after
// 0.3 s so that a further tap can take over; three reset at once.
class AVCamPreviewView {
public:
    explicit AVCamPreviewView(platform::RunLoop& runLoop) : m_runLoop(runLoop) { }
    ~AVCamPreviewView() { cancelPending(); }
    AVCamPreviewView(const AVCamPreviewView&) = delete;
    AVCamPreviewView& operator=(const AVCamPreviewView&) = delete;

    void setDelegate(AVCamPreviewViewDelegate* delegate) { m_delegate = delegate; }
    // A touch began: how many fingers, its tap count, where in the view.
    void touchesBegan(int fingers, int tapCount, platform::camera::Point location);

private:
    void cancelPending();

    platform::RunLoop& m_runLoop;
    AVCamPreviewViewDelegate* m_delegate = nullptr;
    platform::RunLoop::TimerId m_pending = 0;
};

} // namespace tamblin::capture
