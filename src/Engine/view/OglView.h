#pragma once

#include "Engine/Mesh.h"
#include "Engine/gl/OglEngine.h"
#include "Engine/view/MouseTouches.h"
#include "Engine/viewer/GyroControl.h"
#include "platform/gl/Context.h"
#include "platform/gl/DisplayLink.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::platform {
class RunLoop;
namespace camera {
class MotionManager;
}
} // namespace tamblin::platform

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::engine {

class OglViewDelegate {
public:
    virtual ~OglViewDelegate() = default;
    // The mesh was built from text and its binary form written: the text
    // files may go ("AFTER_OPEN").
    virtual void CleanProjectDir(const std::string& mode, const std::string& projectFolder)
    {
        (void)mode;
        (void)projectFolder;
    }
};

// What the viewer works with besides its project; all optional.
struct OglViewServices {
    // Where the gyro setting is kept.
    storage::CoreObj* coreObj = nullptr;
    // The attitudes of gyro mode; without it gyro mode turns nothing.
    platform::camera::MotionManager* motionManager = nullptr;
    // The loop of the display link and the motion updates; the main loop
    // when null.
    platform::RunLoop* runLoop = nullptr;
    OglViewDelegate* delegate = nullptr;
    // Where "viewer_overlay_gyro_on.png" and "..._off.png" are looked for.
    std::string resourceFolder;
};

// The viewer's GL surface: owns the engine, the mesh and its textures, and
// holds the viewer's context while it is open (see ViewerContext). Frames are drawn into the context's framebuffer and shown by
// painting the read-back image. Mouse buttons and the wheel stand in for
// fingers (see MouseTouches); real touch events are taken as they are.
class OglView : public QWidget {
public:
    explicit OglView(OglViewServices services = {});
    ~OglView() override;

    // Sets up the surface and the engine for the frame, loads the project's
    // mesh (a project name that is an absolute path names the folder
    // itself), makes the gyro overlays and starts motion updates. False when
    // no GL context can be made.
    bool initWithFrame(const QRect& frame, const std::string& projectName, QWidget* parent);
    // Loads the project's mesh and textures, then sizes the engine for the
    // interface orientation.
    void resetMesh(const std::string& projectName);
    // One frame, as the display link calls it.
    void drawView(double timestamp);
    void StartDrawing(bool start);
    // The device's view size for an interface orientation (1 to 4).
    void resizeEngine(int orientation);
    // Any other size (a window, a command line's choice).
    void setViewSize(int width, int height);
    void ToggleGyro();
    void OglHome();
    // Saves the last frame to the photo library at landscape size and
    // starts the flash; answers the file written ("" on failure).
    std::string ScreenShotToPhotoAlbum();
    void freeTexture();

    // The touch handlers, in view pixels.
    void touchesBegan(const std::vector<ScreenPoint>& touches);
    void touchesMoved(const std::vector<ScreenPoint>& touches);
    void touchesEnded(size_t remaining);

    const QImage& lastFrame() const { return m_frame; }
    OglEngine* engine() { return m_engine.get(); }
    const platform::gl::Context* context() const { return m_context.get(); }
    const Mesh& mesh() const { return m_mesh; }
    bool meshLoaded() const { return m_bMeshLoaded; }
    bool eventsEnabled() const { return m_bEnableEvent; }
    int gyroMotion() const { return m_nGyroMotion; }
    bool drawing() const { return displayLink && displayLink->isRunning(); }
    const std::vector<int32_t>& textureIds() const { return listTexId; }
    int interfaceOrientation = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyGyro();
    platform::RunLoop* runLoop() const;
    int32_t uploadOverlay(bool gyroOn);
    ScreenPoint toView(const QPointF& widgetPoint) const;

    OglViewServices m_services;
    std::unique_ptr<platform::gl::Context> m_context;
    std::unique_ptr<OglEngine> m_engine;
    Mesh m_mesh;
    std::string m_projectFolder;
    int m_width = 0;
    int m_height = 0;
    bool m_bMeshLoaded = false;
    bool m_bMustDraw = false;
    bool m_bEnableEvent = false;
    bool isDoubleTouch = false;
    int m_nGyroMotion = 0;
    GyroControl m_gyro;
    int32_t m_nTexGyroId1 = -1;
    int32_t m_nTexGyroId2 = -1;
    std::vector<int32_t> listTexId;
    std::unique_ptr<platform::gl::DisplayLink> displayLink;
    double m_timestamp = 0;
    QImage m_frame;
    std::optional<MouseTouches> m_mouse;
};

} // namespace tamblin::engine
