/*
 * Turns single-finger taps on the camera preview into delayed focus and expose requests on the run
 * loop, and an immediate reset on a third tap.
 */
#include "capture/AVCamPreviewView.h"

namespace tamblin::capture {

namespace {
constexpr std::chrono::milliseconds kTapDelay{300};
}

void AVCamPreviewView::cancelPending()
{
    // Id 0 means nothing is pending; it is cleared here after cancelling and inside the timer when
    // the request fires.
    if (m_pending != 0) {
        m_runLoop.cancel(m_pending);
        m_pending = 0;
    }
}

void AVCamPreviewView::touchesBegan(int fingers, int tapCount, platform::camera::Point location)
{
    if (fingers != 1 || m_delegate == nullptr) {
        return;
    }
    // The request waits so that a further tap of the same touch can replace it.
    auto later = [this](std::function<void()> request) {
        m_pending = m_runLoop.schedule(kTapDelay, false, [this, request = std::move(request)] {
            m_pending = 0;
            request();
        });
    };
    switch (tapCount) {
    case 1:
        later([this, location] { m_delegate->tapToFocus(location); });
        break;
    case 2:
        // The second tap of the same touch cancels the focus scheduled by the first and schedules
        // an expose instead.
        cancelPending();
        later([this, location] { m_delegate->tapToExpose(location); });
        break;
    case 3:
        cancelPending();
        m_delegate->resetFocusAndExpose();
        break;
    default:
        break;
    }
}

} // namespace tamblin::capture
