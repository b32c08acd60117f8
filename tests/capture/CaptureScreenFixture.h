#pragma once

#include "capture/CameraView.h"
#include "platform/Alerts.h"
#include "platform/ManualRunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/camera/FrameSources.h"
#include "storage/CoreObj.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tamblin::capture::test {

namespace camera = platform::camera;

// The main controller's side, recorded; deleting a folder really deletes it.
class RecordingCameraDelegate final : public CameraViewDelegate {
public:
    explicit RecordingCameraDelegate(std::string documents) : m_documents(std::move(documents)) { }
    std::vector<std::string> calls;

    void deleteFolder(const std::string& name, bool redraw) override
    {
        calls.push_back("deleteFolder " + name + (redraw ? " redraw" : ""));
        std::filesystem::remove_all(m_documents + "/" + name);
    }
    void CameraToGallery() override { calls.push_back("CameraToGallery"); }
    bool CreateLocalPhotoscene(const std::string& name, bool fromMail) override
    {
        calls.push_back("CreateLocalPhotoscene " + name + (fromMail ? " fromMail" : ""));
        return true;
    }

private:
    std::string m_documents;
};

// A frame of the size a tablet asks for, one flat colour, with an attitude
// whose yaw tells frames apart.
inline camera::VideoFrame flatFrame(QRgb colour, double yaw = 0, int width = 1280, int height = 720)
{
    camera::VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerRow = width * 4;
    frame.bgra.resize(std::size_t(frame.bytesPerRow) * std::size_t(height));
    for (std::size_t i = 0; i < frame.bgra.size(); i += 4) {
        frame.bgra[i] = std::uint8_t(qBlue(colour));
        frame.bgra[i + 1] = std::uint8_t(qGreen(colour));
        frame.bgra[i + 2] = std::uint8_t(qRed(colour));
        frame.bgra[i + 3] = 255;
    }
    camera::Attitude attitude;
    const double c = std::cos(yaw);
    const double s = std::sin(yaw);
    attitude.m = {c, -s, 0, s, c, 0, 0, 0, 1};
    attitude.yaw = yaw;
    frame.attitude = attitude;
    return frame;
}

// A test pattern: the top left quarter red, the rest blue. A picture shown
// upright has red at its top left corner; turned, it has blue there.
inline QImage quarterPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 220));
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            image.setPixel(x, y, qRgb(220, 0, 0));
        }
    }
    return image;
}

inline camera::VideoFrame frameOf(const QImage& picture)
{
    const QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
    camera::VideoFrame frame = flatFrame(0, 0, bgra.width(), bgra.height());
    for (int y = 0; y < bgra.height(); ++y) {
        std::memcpy(frame.bgra.data() + std::size_t(y) * std::size_t(frame.bytesPerRow), bgra.constScanLine(y),
                    std::size_t(frame.bytesPerRow));
    }
    return frame;
}

inline std::string jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes.toStdString();
}

inline std::string jpegOf(QColor colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes.toStdString();
}

// A capture screen over a test run loop, a recorded alert service, a store
// of its own and a camera whose stills the test hands over.
class CaptureScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::setMain(&loop);
        platform::Alerts::setShared(&alerts);
        stills->setWait(std::chrono::milliseconds(0));
        devices.connect(std::make_shared<camera::CaptureDevice>("back", camera::MediaType::Video, camera::Position::Back, stills,
                                                                camera::CaptureDevice::Capabilities{}));
    }
    void TearDown() override
    {
        screen.reset();
        platform::Alerts::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    CameraView& open(bool tablet, int orientation = 3)
    {
        m_orientation = orientation;
        CameraView::Environment environment;
        environment.runLoop = &loop;
        environment.devices = &devices;
        environment.store = &store;
        environment.documents = documents.path();
        environment.tablet = tablet;
        environment.statusBarOrientation = [this] { return m_orientation; };
        environment.liveOverlay = false;
        environment.startSession = false;
        screen = std::make_unique<CameraView>(tablet ? "CameraView" : "CameraView-IPhone", environment);
        screen->setDelegate(&delegate);
        screen->Init();
        screen->viewDidAppear();
        return *screen;
    }

    // A handset still of the given colour, waited for.
    void takeStill(QColor colour, int width = 320, int height = 240) { takeStill(jpegOf(colour, width, height)); }
    void takeStill(const std::string& jpeg)
    {
        stills->setStill(jpeg);
        screen->takeStillImage();
        waitUntilWritten();
    }
    void waitUntilWritten()
    {
        for (int i = 0; i < 200 && screen->m_bIsCapturing; ++i) {
            loop.waitAndRun(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(screen->m_bIsCapturing);
    }
    // A tablet photo of a frame by hand: the switch turned to manual first
    // (a session starts automatic).
    void takeFramePhoto(const camera::VideoFrame& frame)
    {
        if (screen->m_bUseTracker) {
            screen->setAutomatic(false);
        }
        screen->recordVideo();
        screen->captureOutputDidOutputSampleBuffer(frame);
    }
    void takeFramePhoto(QRgb colour, double yaw = 0) { takeFramePhoto(flatFrame(colour, yaw)); }
    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& shown : alerts.shown()) {
            titles.push_back(shown.alert.title);
        }
        return titles;
    }
    std::string folder() const { return screen->projectFolder(); }

    platform::ManualRunLoop loop;
    platform::RecordingAlerts alerts;
    ::tamblin::test::TempDir documents;
    ::tamblin::test::TempDir home;
    platform::UserDefaults defaults{home.file("defaults.json")};
    storage::CoreObj store{defaults, nullptr};
    camera::DeviceRegistry devices;
    std::shared_ptr<camera::DrivenSource> stills = std::make_shared<camera::DrivenSource>();
    RecordingCameraDelegate delegate{documents.path()};
    std::unique_ptr<CameraView> screen;
    int m_orientation = 3;
};

// The photo files of a project folder, by name.
inline std::vector<std::string> photosIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("image_", 0) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The size of the picture in the file, or an empty size when it does not decode.
inline QSize decodedSize(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

} // namespace tamblin::capture::test
