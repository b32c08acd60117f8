/*
 * Runs the viewer widget: it borrows a shared GL context, builds the engine, and loads the
 * project's mesh and textures into it. On each display-link tick it applies any gyro step,
 * renders, and reads the framebuffer into a kept QImage that paintEvent stretches over the widget.
 * Mouse, wheel and touch input become finger lists in view pixels and reach the engine only after
 * a frame has been drawn, because m_bEnableEvent is set in drawView and cleared on each mesh
 * reset. GL objects are touched only after makeCurrent succeeds, and the destructor clears the
 * engine and textures before handing the context back.
 */
#include "Engine/view/OglView.h"

#include "Engine/MeshSource.h"
#include "Engine/gl/GlTextures.h"
#include "Engine/gl/ViewerContext.h"
#include "Engine/textures/TextureImage.h"
#include "Engine/view/GyroOverlayImages.h"
#include "platform/AnalyticsEvent.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "platform/camera/MotionManager.h"
#include "platform/imaging/ImageUtil.h"
#include "storage/CoreObj.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tamblin::engine {
namespace {

// A leading slash marks a folder used as it is; any other name, the empty one included, is joined
// to the documents folder.
std::string folderOf(const std::string& projectName)
{
    if (!projectName.empty() && projectName.front() == '/')
        return projectName;
    return platform::paths::join(platform::paths::documents(), projectName);
}

// Buttons other than left, right and middle map to nothing, and their presses are ignored.
std::optional<MouseTouches::Button> buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseTouches::Button::Left;
    case Qt::RightButton:
        return MouseTouches::Button::Right;
    case Qt::MiddleButton:
        return MouseTouches::Button::Middle;
    default:
        return std::nullopt;
    }
}

QImage toImage(const platform::gl::Frame& frame)
{
    // The QImage only wraps the frame's bytes at 4 bytes a texel, so copy() is needed for the
    // image to outlive the frame's buffer.
    return QImage(frame.rgba.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGBA8888).copy();
}

// The device's view size for an orientation, portrait first.
std::optional<QSize> deviceViewSize(int orientation)
{
    // Tablets get 768x1024 in portrait; other devices are 320 wide and either 568 or 480 tall,
    // chosen by screen height.
    const platform::Device& device = platform::Device::shared();
    QSize portrait = device.isTablet() ? QSize(768, 1024) : QSize(320, device.screenHeight() == 1136 ? 568 : 480);
    // Orientations 1 and 2 answer the portrait size, 3 and 4 the transposed one (e.g. 1024x768 on
    // a tablet); any other value answers nothing and the size stays as it was.
    if (orientation == 1 || orientation == 2)
        return portrait;
    if (orientation == 3 || orientation == 4)
        return portrait.transposed();
    return std::nullopt;
}

} // namespace

OglView::OglView(OglViewServices services) : m_services(std::move(services))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

OglView::~OglView()
{
    // The display link is stopped before the engine and the textures are torn down.
    StartDrawing(false);
    if (m_services.motionManager)
        m_services.motionManager->stopDeviceMotionUpdates();
    // GL objects are deleted only with the context current; if makeCurrent fails, the context is
    // not handed back and goes with the view.
    if (m_context && m_context->makeCurrent()) {
        m_engine.reset();
        freeTexture();
        deleteTexture(m_nTexGyroId1);
        deleteTexture(m_nTexGyroId2);
        // Emptied of this view's objects, the context serves the next view.
        keepViewerContext(std::move(m_context));
    }
}

bool OglView::initWithFrame(const QRect& frame, const std::string& projectName, QWidget* parent)
{
    if (parent)
        setParent(parent);
    setGeometry(frame);
    // Clamped to at least 1 so neither the context nor the engine is given a zero dimension.
    m_width = std::max(1, frame.width());
    m_height = std::max(1, frame.height());
    std::string error;
    // The context is always landscape, with the longer side as its width; setViewSize keeps the
    // same rule.
    m_context = takeViewerContext(std::max(m_width, m_height), std::min(m_width, m_height), &error);
    if (!m_context) {
        platform::log::error("OglView : " + error);
        return false;
    }
    m_engine = std::make_unique<OglEngine>(m_width, m_height);
    resetMesh(projectName);
    // The overlay ids are kept outside listTexId, so the freeTexture of a mesh reset leaves them
    // alone; Id1 holds the on badge and Id2 the off one.
    m_nTexGyroId1 = uploadOverlay(true);
    m_nTexGyroId2 = uploadOverlay(false);
    // Motion updates start only when there is both a motion manager and a run loop; otherwise gyro
    // mode has no attitudes to read.
    if (platform::RunLoop* loop = runLoop(); m_services.motionManager && loop) {
        m_services.motionManager->setDeviceMotionUpdateInterval(1.0 / 60);
        // Frames read the latest attitude themselves.
        m_services.motionManager->startDeviceMotionUpdates(*loop, [](const auto&) {});
    }
    // Gyro mode starts as coreObj stores it, and off when there is no coreObj.
    m_nGyroMotion = m_services.coreObj && m_services.coreObj->giroIsActive() ? 1 : 0;
    return true;
}

int32_t OglView::uploadOverlay(bool gyroOn)
{
    // With no resource folder, the empty path makes gyroOverlayImage draw the badge itself.
    const std::string file = m_services.resourceFolder.empty()
        ? std::string()
        : platform::paths::join(m_services.resourceFolder, gyroOn ? kGyroOnImage : kGyroOffImage);
    const QImage image = gyroOverlayImage(QString::fromStdString(file), gyroOn);
    // gyroOverlayImage answers RGBA8888 in both of its branches, so constBits holds 4 bytes per
    // texel.
    return uploadRgbaTexture(image.constBits(), image.width(), image.height());
}

void OglView::resetMesh(const std::string& projectName)
{
    // Without a current context nothing changes: the old mesh and its textures stay in place.
    if (!m_context || !m_context->makeCurrent())
        return;
    // The engine lets go of the mesh before it is overwritten, and input stays disabled until the
    // next drawn frame enables it again.
    m_engine->setMesh(nullptr);
    freeTexture();
    m_bMeshLoaded = false;
    m_bEnableEvent = false;
    m_projectFolder = folderOf(projectName);
    // Handed to OpenProjectMesh so it can ask the delegate to clean the folder; with no delegate
    // the request is dropped.
    const auto clean = [this](const std::string& mode, const std::string& folder) {
        if (m_services.delegate)
            m_services.delegate->CleanProjectDir(mode, folder);
    };
    const MeshOpening opening = OpenProjectMesh(m_mesh, projectName, m_projectFolder, clean);
    // A mesh that opens but has no chunks counts as nothing to show: the engine keeps no mesh, and
    // drawView returns early.
    if (opening.loaded && !m_mesh.chunks.empty()) {
        const std::vector<int32_t> ids
            = LoadMeshTextures(m_mesh, m_projectFolder, [](const TextureImage& image) { return uploadTexture(image); });
        // freeTexture above emptied the list, so after this append it holds this mesh's ids for
        // the next freeTexture.
        listTexId.insert(listTexId.end(), ids.begin(), ids.end());
        // FreeParseState comes after LoadMeshTextures, so the texture loading sees the mesh while
        // its parse state is still there.
        m_mesh.FreeParseState();
        m_engine->setMesh(&m_mesh);
        m_bMeshLoaded = true;
        m_bMustDraw = true;
    } else {
        platform::log::warning("OglView : no mesh to show in " + m_projectFolder);
    }
    // This runs even when nothing loaded, so the engine is sized for interfaceOrientation either
    // way (the default 3 gives the transposed size).
    resizeEngine(interfaceOrientation);
}

void OglView::resizeEngine(int orientation)
{
    if (const auto size = deviceViewSize(orientation))
        setViewSize(size->width(), size->height());
}

void OglView::setViewSize(int width, int height)
{
    // Non-positive sizes and a missing context are ignored; a failed context resize leaves both
    // the context and the engine at the old size.
    if (!m_context || width <= 0 || height <= 0)
        return;
    if (!m_context->resize(std::max(width, height), std::min(width, height)))
        return;
    m_width = width;
    m_height = height;
    m_engine->resize(width, height);
    // Dropping the mouse helper makes the next press rebuild it with the new size, which its
    // right-button mirror and wheel centre depend on.
    m_mouse.reset();
}

void OglView::drawView(double timestamp)
{
    m_timestamp = timestamp;
    // Nothing is drawn until a mesh is loaded; meanwhile paintEvent shows the last frame, or
    // black.
    if (!m_bMeshLoaded || !m_context || !m_context->makeCurrent())
        return;
    // The gyro step is applied before render, so this frame shows it.
    applyGyro();
    m_engine->render();
    // Read into the frame kept from the last time, so that a frame at display
    // rate allocates nothing.
    const QSize size(m_context->width(), m_context->height());
    if (m_frame.size() != size || m_frame.format() != QImage::Format_RGBA8888)
        m_frame = QImage(size, QImage::Format_RGBA8888);
    // A failed read empties the frame, so paintEvent fills black instead of showing stale pixels.
    if (!m_context->readPixelsInto(m_frame.bits(), size_t(m_frame.bytesPerLine())))
        m_frame = QImage();
    // The frame is out: the pivot finder is built beside the next ones, not
    // in the way of this one.
    m_engine->startPickBuild();
    // Touches reach the engine only once a frame has been drawn since the latest mesh reset.
    m_bEnableEvent = true;
    update();
}

void OglView::applyGyro()
{
    // With gyro off, with no motion manager, or while no attitude is available yet, the view is
    // left as it is.
    if (m_nGyroMotion == 0 || !m_services.motionManager)
        return;
    const auto attitude = m_services.motionManager->deviceMotion();
    if (!attitude)
        return;
    // Only a step that GyroControl produces for this attitude and orientation is applied.
    if (const auto step = m_gyro.increment(*attitude, interfaceOrientation))
        m_engine->applyGyroIncrement(*step);
}

// The injected loop comes first, then the application's main loop; either may be null, and callers
// check.
platform::RunLoop* OglView::runLoop() const { return m_services.runLoop ? m_services.runLoop : platform::RunLoop::main(); }

void OglView::StartDrawing(bool start)
{
    // Stopping keeps the display link object, so a later start reuses it.
    if (!start) {
        if (displayLink)
            displayLink->stop();
        return;
    }
    platform::RunLoop* loop = runLoop();
    if (!loop)
        return;
    // Created once, on the first start; it calls drawView with each tick's timestamp.
    if (!displayLink)
        displayLink = std::make_unique<platform::gl::DisplayLink>(*loop, [this](double timestamp) { drawView(timestamp); });
    displayLink->start();
}

void OglView::ToggleGyro()
{
    // Flips between 0 and 1 and flashes the badge for the new state: Id1 when on, Id2 when off.
    m_nGyroMotion = m_nGyroMotion == 0 ? 1 : 0;
    if (m_engine)
        m_engine->startGyroOverlay(m_nGyroMotion ? m_nTexGyroId1 : m_nTexGyroId2);
    m_gyro.requestReference();
    if (m_services.coreObj)
        m_services.coreObj->setGiroIsActive(m_nGyroMotion == 1);
    platform::logAnalyticsEvent(m_nGyroMotion ? "Gyro On" : "Gyro Off");
}

void OglView::OglHome()
{
    if (!m_engine)
        return;
    m_engine->OglHome();
    // The gyro control is reset along with the camera and, while gyro is on, asked for a new
    // reference so later steps start from the home view.
    m_gyro.reset();
    if (m_nGyroMotion)
        m_gyro.requestReference();
}

std::string OglView::ScreenShotToPhotoAlbum()
{
    if (!m_context)
        return {};
    // Reads the framebuffer directly instead of using m_frame.
    QImage shot = toImage(m_context->readPixels());
    // The drawable is landscape whatever the view: a portrait shot is kept
    // at the landscape size.
    if (m_width < m_height)
        shot = platform::ImageUtil().allocResizeImage(shot, m_height, m_width);
    const std::string folder = platform::paths::photoLibrary();
    if (!platform::paths::ensureFolder(folder))
        return {};
    // The milliseconds in the name keep two shots taken in the same second from overwriting each
    // other.
    const std::string name = "IMG_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss_zzz").toStdString() + ".png";
    const std::string path = platform::paths::join(folder, name);
    if (!shot.save(QString::fromStdString(path), "PNG")) {
        platform::log::error("OglView : cannot save the screenshot " + path);
        return {};
    }
    // The flash plays only once the file has been written.
    if (m_engine)
        m_engine->startFlash();
    return path;
}

void OglView::freeTexture()
{
    // Without a current context, the ids stay listed and the materials keep them, so a later call
    // can still free them.
    if (!m_context || !m_context->makeCurrent())
        return;
    for (int32_t id : listTexId)
        deleteTexture(id);
    listTexId.clear();
    // Every material goes back to -1, so none points at a deleted texture.
    for (Material& material : m_mesh.materials)
        material.textureId = -1;
}

void OglView::touchesBegan(const std::vector<ScreenPoint>& touches)
{
    // Touches of three or more fingers are dropped whole, as are all touches before the first
    // frame is drawn.
    if (!m_bEnableEvent || touches.size() > 2)
        return;
    isDoubleTouch = touches.size() == 2;
    m_engine->touchesBegan(touches);
}

void OglView::touchesMoved(const std::vector<ScreenPoint>& touches)
{
    if (!m_bEnableEvent)
        return;
    m_engine->touchesMoved(touches);
}

void OglView::touchesEnded(size_t remaining)
{
    if (!m_bEnableEvent)
        return;
    // remaining counts the fingers still down: 2 keeps the double touch, and any other count
    // clears it.
    isDoubleTouch = remaining == 2;
    m_engine->touchesEnded(remaining);
}

ScreenPoint OglView::toView(const QPointF& widgetPoint) const
{
    // Scales widget coordinates to the view size set by setViewSize, which can differ from the
    // widget; e.g. a 960x640 widget over a 480x320 view halves each coordinate.
    const float sx = width() > 0 ? float(m_width) / float(width()) : 1;
    const float sy = height() > 0 ? float(m_height) / float(height()) : 1;
    return {float(widgetPoint.x()) * sx, float(widgetPoint.y()) * sy};
}

void OglView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black until a frame exists or after a failed read; otherwise the frame is stretched to fill
    // the widget.
    if (m_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_frame);
}

void OglView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Drops any held button: moves are ignored until the next press rebuilds the helper.
    m_mouse.reset();
}

void OglView::mousePressEvent(QMouseEvent* event)
{
    const auto button = buttonOf(event->button());
    if (!button)
        return;
    // Made on demand with the view's current size, because setViewSize and resizeEvent drop it.
    if (!m_mouse)
        m_mouse.emplace(m_width, m_height);
    touchesBegan(m_mouse->press(*button, toView(event->position())));
}

void OglView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with no helper, or with no button held (hover), are ignored.
    if (!m_mouse)
        return;
    if (const auto touches = m_mouse->move(toView(event->position())))
        touchesMoved(*touches);
}

void OglView::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_mouse)
        return;
    // Releasing any button ends all fingers, even while another button is still held.
    m_mouse->release();
    touchesEnded(0);
}

void OglView::wheelEvent(QWheelEvent* event)
{
    // A throwaway helper makes one whole pinch per wheel event: begin with the fingers 100 pixels
    // apart, move them to the scaled spread, end.
    const auto [before, after] = MouseTouches(m_width, m_height).wheel(event->angleDelta().y());
    touchesBegan(before);
    touchesMoved(after);
    touchesEnded(0);
}

bool OglView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        std::vector<ScreenPoint> down;
        bool began = false;
        // Pressed, moved and stationary points count as down; a press anywhere in the event marks
        // it as a beginning.
        for (const QEventPoint& point : touch->points()) {
            began = began || point.state() == QEventPoint::Pressed;
            if (point.state() != QEventPoint::Released)
                down.push_back(toView(point.position()));
        }
        // Any release ends the gesture with the count still down, e.g. lifting one of two fingers
        // sends touchesEnded(1); otherwise a new finger restarts it with all the points, and
        // anything else is a move.
        if (event->type() == QEvent::TouchEnd || down.size() < size_t(touch->points().size()))
            touchesEnded(down.size());
        else if (began)
            touchesBegan(down);
        else
            touchesMoved(down);
        // Touch events are consumed here and never reach QWidget's default handling.
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

} // namespace tamblin::engine
