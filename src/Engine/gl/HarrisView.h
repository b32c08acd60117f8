#pragma once

#include "platform/gl/Context.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tamblin::engine {

// The live capture overlay: the camera image (optionally over a reference
// image), the tracked corners, the shutter flash, a coloured border and a
// small 3D view of the sparse points, the key-frame cameras and their path.
// It draws into its own GL context; the capture screen shows `frame()`.
class HarrisView {
public:
    // Nothing when no GL context can be made.
    static std::unique_ptr<HarrisView> initWithFrame(int width, int height, int view3DWidth, int view3DHeight);
    ~HarrisView();
    HarrisView(const HarrisView&) = delete;
    HarrisView& operator=(const HarrisView&) = delete;

    // The camera frame: 32-bit BGRA rows of width * 4 + extraBytes bytes.
    void setImage(const uint8_t* bgra, int width, int height, int extraBytes);
    // The reference image shown under the live one while m_bDisplayRef is set.
    void setRefImage(const uint8_t* bgra, int width, int height, int extraBytes);
    void flash() { m_nFlashTimer = 2; }
    // One frame; `orientation` is the interface orientation it is shown in.
    void drawView(int orientation);
    platform::gl::Frame frame() { return m_context->readPixels(); }

    bool m_bDisplayRef = false;
    std::array<float, 4> borderColor{0, 0, 0, 0};
    // Corners in camera-image pixels (x, y each), with optional RGBA colours.
    std::vector<float> m_features;
    std::vector<float> m_featuresColor;
    int m_nbFeatures = 0;
    // Points: x, y, z, then r, g, b in 0..255.
    std::vector<float> m_3DPoints;
    int m_nb3DPoints = 0;
    std::vector<float> m_camerasCenters; // 3 per key frame
    std::vector<float> m_camerasRotWorld; // 9 per key frame, row-major
    int m_nbCameras = 0;
    std::array<float, 3> m_currentPosition{0, 0, 0};
    std::array<float, 9> m_currentRotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> yaw_pitch_roll{0, 0, 0};

    int m_nFlashTimer = 0;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    int m_n3DViewWidth = 0;
    int m_n3DViewHeight = 0;
    int m_nVideoW = 0;
    int m_nVideoH = 0;
    int m_nExtraBytes = 0;
    int m_nOrientation = 3;

private:
    HarrisView() = default;
    void drawImage(int32_t texture, float alpha) const;
    void drawFeatures() const;
    void drawFlash();
    void drawBorder() const;
    void draw3DView() const;
    void screenProjection() const;

    std::unique_ptr<platform::gl::Context> m_context;
    int32_t m_texture = -1;
    int32_t m_refTexture = -1;
    bool m_hasImage = false;
    bool m_hasRefImage = false;
};

// A plain GL surface of the capture screen, cleared on every frame.
class OglLivePreview {
public:
    static std::unique_ptr<OglLivePreview> initWithFrame(int width, int height);
    void drawView();
    platform::gl::Frame frame() { return m_context->readPixels(); }

private:
    std::unique_ptr<platform::gl::Context> m_context;
};

} // namespace tamblin::engine
