#pragma once

#include "Engine/Mesh.h"
#include "Engine/gl/Dome.h"
#include "Engine/gl/MeshBuffers.h"
#include "Engine/viewer/RayPick.h"
#include "Engine/viewer/TouchControl.h"
#include "Engine/viewer/ViewCamera.h"
#include "platform/Work.h"

#include <memory>
#include <mutex>

namespace tamblin::engine {

// The viewer's renderer: the camera, the touch state and the overlays, and
// the drawing of one frame with OpenGL ES 1.1's fixed pipeline. Every call
// that draws or uploads needs the owner's context to be current.
class OglEngine {
public:
    static constexpr int kFlashFrames = 30;
    static constexpr int kGyroOverlayFrames = 50;
    static constexpr int kGyroOverlayWidth = 256;
    static constexpr int kGyroOverlayHeight = 64;

    OglEngine(int width, int height);
    ~OglEngine();
    OglEngine(const OglEngine&) = delete;
    OglEngine& operator=(const OglEngine&) = delete;

    // The view's size; the drawable itself is always the landscape
    // max(w, h) x min(w, h).
    void resize(int width, int height);
    int width() const { return m_camera.width(); }
    int height() const { return m_camera.height(); }
    int viewportWidth() const;
    int viewportHeight() const;

    // Uploads the mesh's chunks (with the texture ids its materials hold),
    // and frames it. The mesh must outlive the engine's use of it.
    void setMesh(const Mesh* mesh);
    bool hasMesh() const { return m_mesh != nullptr; }

    // Draws one frame into the bound framebuffer.
    void render();
    void OglHome();

    ViewCamera& camera() { return m_camera; }
    const ViewCamera& camera() const { return m_camera; }
    // The pivot finder. Once the owner has the first frame out it calls
    // startPickBuild, which builds the finder on the concurrent queue, so
    // opening a large mesh does not wait for it; a touch that comes sooner
    // waits for it (or builds it, before any build was started).
    const RayPick& pick();
    void startPickBuild();

    void touchesBegan(const std::vector<ScreenPoint>& touches);
    void touchesMoved(const std::vector<ScreenPoint>& touches);
    void touchesEnded(size_t remaining);
    bool spinning() const { return m_touch.spinning(); }

    // Applies a gyro increment to the model rotation.
    void applyGyroIncrement(const Mat4& increment) { m_camera.rotateAboutTargetInModel(increment); }

    void startFlash() { m_flash = kFlashFrames; }
    int flashCountdown() const { return m_flash; }
    // Shows a 256x64 overlay texture for 50 frames, fading out.
    void startGyroOverlay(int32_t texture);
    int gyroOverlayCountdown() const { return m_gyroOverlay; }

private:
    void drawDome() const;
    void drawMesh() const;
    void drawFlash();
    void drawGyroOverlay();
    void beginOverlay() const;

    ViewCamera m_camera;
    TouchControl m_touch;
    Dome m_dome;
    MeshBuffers m_buffers;
    const Mesh* m_mesh = nullptr;
    std::unique_ptr<RayPick> m_pick;
    // Hands the finder over from the queue's thread; the queue's own wait
    // is not visible to every race checker.
    std::mutex m_pickLock;
    // Main thread only: the finder is built or on its way.
    bool m_pickStarted = false;
    // Last, so that it is destroyed (and waited for) first.
    std::unique_ptr<platform::TaskGroup> m_pickBuild;
    int m_flash = 0;
    int m_gyroOverlay = 0;
    int32_t m_gyroOverlayTexture = -1;
};

} // namespace tamblin::engine
