/*
 * Draws a frame of the viewer with OpenGL ES 1.1: a black clear, a shaded dome behind the scene,
 * the mesh from its buffer objects, then two fading 2D overlays. render steps the touch inertia
 * and then draws in that fixed order. The pivot finder used by touches is built either on demand
 * by pick or in the background by startPickBuild; m_pickLock guards m_pick between the two
 * threads, and m_pickStarted stops a second build from starting.
 */
#include "Engine/gl/OglEngine.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

namespace tamblin::engine {
namespace {

// Just under pi / 2, so a countdown's sine fades from about 1 down toward 0.
constexpr float kQuarterTurn = 1.57079f;

// Two triangles covering [x0, x1] x [y0, y1], with texture coordinates whose
// t = 0 is the image's top row.
void drawQuad(float x0, float y0, float x1, float y1, bool textured)
{
    const GLfloat corners[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    // Under the ortho projection y grows upward, so the top edge y1 takes t = 0, the image's top
    // row.
    const GLfloat texcoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

// Sizes the camera at once, so the first render already has a viewport.
OglEngine::OglEngine(int width, int height) : m_dome(Dome::make()) { resize(width, height); }

OglEngine::~OglEngine()
{
    // Waits for a build still running before the finder it would store is cleared.
    m_pickBuild.reset();
    const std::lock_guard lock(m_pickLock);
    m_pick.reset();
}

void OglEngine::resize(int width, int height) { m_camera.setViewSize(width, height); }

// The drawable is always landscape: a 768 x 1024 view gives a 1024 x 768 viewport.
int OglEngine::viewportWidth() const { return std::max(width(), height()); }

int OglEngine::viewportHeight() const { return std::min(width(), height()); }

void OglEngine::setMesh(const Mesh* mesh)
{
    // A background build still reads the old mesh, so it is finished before m_mesh changes.
    m_pickBuild.reset();
    m_mesh = mesh;
    {
        const std::lock_guard lock(m_pickLock);
        m_pick.reset();
    }
    // Lets startPickBuild build a finder for the new mesh.
    m_pickStarted = false;
    m_touch.stopInertia();
    if (mesh)
        m_buffers.upload(*mesh);
    else
        m_buffers.release();
    OglHome();
}

void OglEngine::OglHome() { m_camera.home(m_mesh ? m_mesh->boundingBox() : BoundingBox{}); }

const RayPick& OglEngine::pick()
{
    // A touch that comes during the background build waits for it rather than building a second
    // finder.
    if (m_pickBuild)
        m_pickBuild->wait();
    const std::lock_guard lock(m_pickLock);
    m_pickStarted = true;
    // With no build started, the finder is built here on the calling thread; with no mesh it is an
    // empty one.
    if (!m_pick)
        m_pick = m_mesh ? std::make_unique<RayPick>(*m_mesh) : std::make_unique<RayPick>();
    return *m_pick;
}

void OglEngine::touchesBegan(const std::vector<ScreenPoint>& touches) { m_touch.touchesBegan(m_camera, pick(), touches); }

void OglEngine::touchesMoved(const std::vector<ScreenPoint>& touches) { m_touch.touchesMoved(m_camera, touches); }

void OglEngine::touchesEnded(size_t remaining) { m_touch.touchesEnded(remaining); }

void OglEngine::startGyroOverlay(int32_t texture)
{
    m_gyroOverlayTexture = texture;
    m_gyroOverlay = kGyroOverlayFrames;
}

void OglEngine::render()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, viewportWidth(), viewportHeight());
    // The clear still happens without a mesh, so an empty view shows black.
    if (!m_mesh)
        return;
    m_touch.stepInertia(m_camera);
    drawDome();
    drawMesh();
    drawFlash();
    drawGyroOverlay();
}

void OglEngine::startPickBuild()
{
    // Runs at most once per mesh; pick also sets m_pickStarted, so a finder built on demand is not
    // built again.
    if (m_mesh && !m_pickStarted) {
        m_pickStarted = true;
        m_pickBuild = std::make_unique<platform::TaskGroup>();
        // The lock around the hand-over makes the mesh's state visible to
        // the builder for every race checker, not only through the queue.
        const std::lock_guard handOver(m_pickLock);
        m_pickBuild->run([this, mesh = m_mesh] {
            {
                // Taking and dropping the lock makes the builder wait until the hand-over lock on
                // the main thread is released.
                const std::lock_guard start(m_pickLock);
            }
            auto built = std::make_unique<RayPick>(*mesh);
            const std::lock_guard done(m_pickLock);
            m_pick = std::move(built);
        });
    }
}

void OglEngine::drawDome() const
{
    glEnable(GL_CULL_FACE);
    // With no depth test, the dome only paints the background, and the mesh drawn after it with
    // depth testing covers it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_camera.projection().data());
    glMatrixMode(GL_MODELVIEW);
    // Only the camera's turn: the dome stays centred on the eye.
    glLoadMatrixf(m_camera.modelView().rotationPart().data());
    // Turns the dome's own up axis to match the scene's.
    glRotatef(90, 1, 0, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_dome.positions.data());
    glNormalPointer(GL_FLOAT, 0, m_dome.normals.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_dome.colours.data());
    for (int strip = 0; strip < m_dome.strips; ++strip)
        glDrawArrays(GL_TRIANGLE_STRIP, strip * m_dome.verticesPerStrip, m_dome.verticesPerStrip);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void OglEngine::drawMesh() const
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_camera.projection().data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_camera.modelView().data());
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    m_buffers.draw();
}

void OglEngine::beginOverlay() const
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(Mat4::ortho(0, float(viewportWidth()), 0, float(viewportHeight()), -1, 1).data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
}

void OglEngine::drawFlash()
{
    if (m_flash <= 0)
        return;
    beginOverlay();
    glDisable(GL_TEXTURE_2D);
    // Additive blending brightens the whole frame; alpha is sin(m_flash / 30 * pi / 2), about 1 at
    // 30, 0.71 at 15 and 0.05 at 1.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, std::sin(float(m_flash) / float(kFlashFrames) * kQuarterTurn));
    drawQuad(0, 0, float(viewportWidth()), float(viewportHeight()), false);
    glDisable(GL_BLEND);
    // Counting down once per drawn frame, the flash lasts kFlashFrames renders.
    --m_flash;
}

void OglEngine::drawGyroOverlay()
{
    if (m_gyroOverlay <= 0)
        return;
    beginOverlay();
    const bool textured = m_gyroOverlayTexture != -1;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, GLuint(m_gyroOverlayTexture));
        // Modulate lets the colour's fading alpha scale the texture's alpha.
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, std::sin(float(m_gyroOverlay) / float(kGyroOverlayFrames) * kQuarterTurn));
    // Centres the overlay: in a 1024 x 768 viewport it spans x 384..640 and y 352..416.
    const float x0 = float(viewportWidth() - kGyroOverlayWidth) / 2;
    const float y0 = float(viewportHeight() - kGyroOverlayHeight) / 2;
    drawQuad(x0, y0, x0 + kGyroOverlayWidth, y0 + kGyroOverlayHeight, textured);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    --m_gyroOverlay;
}

} // namespace tamblin::engine
