/*
 * Draws a camera view with OpenGL ES 1.1: the camera image, optionally over a reference image,
 * with feature points, a fading flash, a coloured border, and a small 3D view of points and camera
 * poses in the bottom-left corner. Images arrive as BGRA rows and are converted and uploaded into
 * textures reused from one frame to the next. The setters only upload; drawView draws everything
 * in a fixed order. Each entry point first makes the context current. OglLivePreview only owns a
 * context and clears it.
 */
#include "Engine/gl/HarrisView.h"

#include "Engine/gl/GlTextures.h"
#include "Engine/viewer/Matrix4.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

namespace tamblin::engine {
namespace {

constexpr float kPi = 3.14159f;

// BGRA rows with padding to tight RGBA rows, as ES 1.1 uploads them.
std::vector<uint8_t> toRgba(const uint8_t* bgra, int width, int height, int extraBytes)
{
    // Input rows are width*4 bytes plus extraBytes of padding, so 640 pixels with 16 extra bytes
    // step 2576 bytes per row. Output rows are packed, with blue and red swapped. Negative padding
    // counts as none.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const size_t stride = size_t(width) * 4 + size_t(std::max(0, extraBytes));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bgra + size_t(y) * stride;
        uint8_t* out = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return rgba;
}

void drawArrays(GLenum mode, const std::vector<GLfloat>& xyz, int size)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(size, GL_FLOAT, 0, xyz.data());
    glDrawArrays(mode, 0, GLsizei(xyz.size() / size_t(size)));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The six faces of a cube of side 1 about the origin, each two
// counter-clockwise triangles seen from outside.
const std::vector<GLfloat>& unitCube()
{
    static const std::vector<GLfloat> cube = [] {
        std::vector<GLfloat> triangles;
        const float h = 0.5f;
        for (int axis = 0; axis < 3; ++axis) {
            // On the negative face u and v trade places, which reverses the winding so that face
            // also turns counter-clockwise seen from outside.
            for (float side : {-h, h}) {
                const int u = (axis + 1) % 3;
                const int v = (axis + 2) % 3;
                const auto corner = [&](float a, float b) {
                    float p[3];
                    p[axis] = side;
                    p[u] = side > 0 ? a : b;
                    p[v] = side > 0 ? b : a;
                    triangles.insert(triangles.end(), {p[0], p[1], p[2]});
                };
                corner(-h, -h), corner(h, -h), corner(h, h);
                corner(-h, -h), corner(h, h), corner(-h, h);
            }
        }
        return triangles;
    }();
    return cube;
}

} // namespace

std::unique_ptr<HarrisView> HarrisView::initWithFrame(int width, int height, int view3DWidth, int view3DHeight)
{
    auto context = platform::gl::Context::create(width, height);
    if (!context)
        return nullptr;
    std::unique_ptr<HarrisView> view(new HarrisView);
    view->m_context = std::move(context);
    view->m_nScreenWidth = width;
    view->m_nScreenHeight = height;
    // The inset 3D view is clamped to fit within the screen.
    view->m_n3DViewWidth = std::min(view3DWidth, width);
    view->m_n3DViewHeight = std::min(view3DHeight, height);
    return view;
}

HarrisView::~HarrisView()
{
    // The textures belong to this context, so it must be current to delete them; when it cannot be
    // made current they are left as they are.
    if (m_context && m_context->makeCurrent()) {
        deleteTexture(m_texture);
        deleteTexture(m_refTexture);
    }
}

void HarrisView::setImage(const uint8_t* bgra, int width, int height, int extraBytes)
{
    if (!bgra || width <= 0 || height <= 0 || !m_context->makeCurrent())
        return;
    m_nVideoW = width;
    m_nVideoH = height;
    m_nExtraBytes = extraBytes;
    // Passing the old name makes upload refill the same texture each frame. A failed upload
    // answers -1, which clears m_hasImage.
    m_texture = uploadRgbaTexture(toRgba(bgra, width, height, extraBytes).data(), width, height, m_texture);
    m_hasImage = m_texture != -1;
}

void HarrisView::setRefImage(const uint8_t* bgra, int width, int height, int extraBytes)
{
    if (!bgra || width <= 0 || height <= 0 || !m_context->makeCurrent())
        return;
    m_refTexture = uploadRgbaTexture(toRgba(bgra, width, height, extraBytes).data(), width, height, m_refTexture);
    m_hasRefImage = m_refTexture != -1;
}

void HarrisView::screenProjection() const
{
    glViewport(0, 0, m_nScreenWidth, m_nScreenHeight);
    glMatrixMode(GL_PROJECTION);
    // Screen pixels with y down, as the corners are given.
    glLoadMatrixf(Mat4::ortho(0, float(m_nScreenWidth), float(m_nScreenHeight), 0, -1, 1).data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void HarrisView::drawView(int orientation)
{
    m_nOrientation = orientation;
    if (!m_context->makeCurrent())
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    screenProjection();
    // With the reference shown, it is drawn opaque and the live image is blended over it at alpha
    // 0.3.
    if (m_bDisplayRef && m_hasRefImage) {
        drawImage(m_refTexture, 1.0f);
        drawImage(m_texture, 0.3f);
    } else {
        drawImage(m_texture, 1.0f);
    }
    drawFeatures();
    drawFlash();
    drawBorder();
    draw3DView();
}

void HarrisView::drawImage(int32_t texture, float alpha) const
{
    // Both images need m_hasImage, so a reference image alone draws nothing until a live image has
    // arrived.
    if (texture == -1 || !m_hasImage)
        return;
    const float w = float(m_nScreenWidth);
    const float h = float(m_nScreenHeight);
    // The four screen corners form a strip with texture coordinates 0 to 1, so the image stretches
    // over the whole screen.
    const std::vector<GLfloat> corners{0, 0, w, 0, 0, h, w, h};
    const GLfloat texcoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, alpha);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    drawArrays(GL_TRIANGLE_STRIP, corners, 2);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void HarrisView::drawFeatures() const
{
    // Draws no more points than both m_nbFeatures and the pairs in m_features allow; a negative
    // count draws none.
    const size_t count = std::min(size_t(std::max(0, m_nbFeatures)), m_features.size() / 2);
    if (count == 0)
        return;
    // Corners are in camera-image pixels; the image fills the screen.
    const float sx = m_nVideoW > 0 ? float(m_nScreenWidth) / float(m_nVideoW) : 1;
    // For example, a 640 by 480 image on a 1280 by 960 screen scales each corner by 2.
    const float sy = m_nVideoH > 0 ? float(m_nScreenHeight) / float(m_nVideoH) : 1;
    std::vector<GLfloat> points;
    std::vector<GLfloat> colours;
    // Per-point colours are used only when there are four floats for every point; otherwise every
    // point is green.
    const bool coloured = m_featuresColor.size() >= count * 4;
    for (size_t i = 0; i < count; ++i) {
        points.insert(points.end(), {m_features[i * 2] * sx, m_features[i * 2 + 1] * sy});
        if (coloured)
            colours.insert(colours.end(), m_featuresColor.begin() + std::ptrdiff_t(i * 4),
                           m_featuresColor.begin() + std::ptrdiff_t(i * 4 + 4));
        else
            colours.insert(colours.end(), {0, 1, 0, 1});
    }
    glPointSize(3);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colours.data());
    drawArrays(GL_POINTS, points, 2);
    glDisableClientState(GL_COLOR_ARRAY);
}

void HarrisView::drawFlash()
{
    if (m_nFlashTimer <= 0)
        return;
    // The timer drops by one per frame drawn; at 1 the alpha is 0.35 * sin(pi/2) = 0.35. Blending
    // with GL_ONE adds white onto the scene, so it brightens.
    const float alpha = 0.35f * std::sin(float(m_nFlashTimer) * 0.5f * kPi);
    --m_nFlashTimer;
    const float w = float(m_nScreenWidth);
    const float h = float(m_nScreenHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, alpha);
    drawArrays(GL_TRIANGLE_STRIP, {0, 0, w, 0, 0, h, w, h}, 2);
    glDisable(GL_BLEND);
}

void HarrisView::drawBorder() const
{
    // A zero alpha turns the border off.
    if (borderColor[3] <= 0)
        return;
    const float w = float(m_nScreenWidth);
    const float h = float(m_nScreenHeight);
    glLineWidth(10);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(borderColor[0], borderColor[1], borderColor[2], borderColor[3]);
    // Half-pixel insets put the lines on the centres of the edge pixels; the 10-pixel width
    // spreads out around them.
    drawArrays(GL_LINE_LOOP, {0.5f, 0.5f, w - 0.5f, 0.5f, w - 0.5f, h - 0.5f, 0.5f, h - 0.5f}, 2);
    glDisable(GL_BLEND);
}

void HarrisView::draw3DView() const
{
    if (m_n3DViewWidth <= 0 || m_n3DViewHeight <= 0)
        return;
    // The 3D view sits in the bottom-left corner over a translucent backdrop.
    glViewport(0, 0, m_n3DViewWidth, m_n3DViewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.5f);
    // With identity matrices, the quad from -1 to 1 fills exactly the inset viewport with
    // half-transparent black.
    drawArrays(GL_TRIANGLE_STRIP, {-1, -1, 1, -1, -1, 1, 1, 1}, 2);
    glDisable(GL_BLEND);

    glMatrixMode(GL_PROJECTION);
    // A half-height of near*tan(30 degrees) gives a 60-degree vertical field of view; the
    // half-width follows the view's aspect ratio.
    const float top = 0.01f * std::tan(30.0f / kDegreesPerRadian);
    const float right = top * float(m_n3DViewWidth) / float(m_n3DViewHeight);
    glLoadMatrixf(Mat4::frustum(-right, right, -top, top, 0.01f, 1000).data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The scene sits 1.5 units in front of the eye and turns about z by the negated first
    // yaw_pitch_roll angle, converted from radians, then by a fixed -90 degrees.
    glTranslatef(0, 0, -1.5f);
    glRotatef(-yaw_pitch_roll[0] * kDegreesPerRadian, 0, 0, 1);
    glRotatef(-90, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // Each point takes six floats: x, y, z, then red, green and blue on a 0 to 255 scale, clamped
    // before use. Each is drawn as a cube 0.015 wide.
    const size_t points = std::min(size_t(std::max(0, m_nb3DPoints)), m_3DPoints.size() / 6);
    for (size_t i = 0; i < points; ++i) {
        const float* p = m_3DPoints.data() + i * 6;
        glPushMatrix();
        glTranslatef(p[0], p[1], p[2]);
        glScalef(0.015f, 0.015f, 0.015f);
        glColor4ub(GLubyte(std::clamp(p[3], 0.0f, 255.0f)), GLubyte(std::clamp(p[4], 0.0f, 255.0f)),
                   GLubyte(std::clamp(p[5], 0.0f, 255.0f)), 255);
        drawArrays(GL_TRIANGLES, unitCube(), 3);
        glPopMatrix();
    }

    // The camera count is capped by the given count and by both arrays: three floats of centre and
    // nine of rotation per camera.
    const size_t cameras
        = std::min({size_t(std::max(0, m_nbCameras)), m_camerasCenters.size() / 3, m_camerasRotWorld.size() / 9});
    if (cameras == 0)
        return;
    glColor4f(1, 1, 0, 1);
    glLineWidth(2);
    // A yellow line joins the camera centres in order, and a second line runs from the last centre
    // to m_currentPosition.
    drawArrays(GL_LINE_STRIP,
               std::vector<GLfloat>(m_camerasCenters.begin(), m_camerasCenters.begin() + std::ptrdiff_t(cameras * 3)), 3);
    const float* last = m_camerasCenters.data() + (cameras - 1) * 3;
    drawArrays(GL_LINES, {last[0], last[1], last[2], m_currentPosition[0], m_currentPosition[1], m_currentPosition[2]}, 3);
    // Culling is turned off so the camera triangles show from both sides.
    glDisable(GL_CULL_FACE);
    for (size_t i = 0; i < cameras; ++i) {
        const float* c = m_camerasCenters.data() + i * 3;
        const float* r = m_camerasRotWorld.data() + i * 9;
        Mat4 pose;
        // The rotation's nine floats are read row by row into the upper-left 3 by 3 of pose.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                pose.at(row, column) = r[row * 3 + column];
        // The marker is scaled by 0.05, then rotated, then moved to the centre, so the triangle at
        // z = 1 lies 0.05 along the camera's own z axis.
        pose = Mat4::translation({c[0], c[1], c[2]}) * pose * Mat4::scaling(0.05f);
        glPushMatrix();
        glMultMatrixf(pose.data());
        drawArrays(GL_TRIANGLES, {-0.5f, -0.5f, 1, 0.5f, -0.5f, 1, 0, 0.5f, 1}, 3);
        glPopMatrix();
    }
}

std::unique_ptr<OglLivePreview> OglLivePreview::initWithFrame(int width, int height)
{
    auto context = platform::gl::Context::create(width, height);
    if (!context)
        return nullptr;
    auto preview = std::make_unique<OglLivePreview>();
    preview->m_context = std::move(context);
    return preview;
}

void OglLivePreview::drawView()
{
    // Only clears the frame to black; nothing else is drawn.
    if (!m_context->makeCurrent())
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace tamblin::engine
