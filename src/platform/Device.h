#pragma once

#include <optional>
#include <string>

namespace tamblin::platform {

class Settings;

enum class Idiom { Tablet, Phone };

// Interface orientation codes shared by every screen.
enum class Orientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };

// What the program knows of the device it runs on. On Linux the values come
// from the settings and command-line flags (a tablet by default).
class Device {
public:
    explicit Device(const Settings& settings);

    static Device& shared();

    Idiom idiom() const { return m_idiom; }
    bool isTablet() const { return m_idiom == Idiom::Tablet; }
    const std::string& systemVersion() const { return m_systemVersion; }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    Orientation orientation() const { return m_orientation; }

    void setIdiom(Idiom idiom) { m_idiom = idiom; }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    void setOrientation(Orientation orientation) { m_orientation = orientation; }

    // The IPv4 address of the first non-loopback interface that is up.
    static std::optional<std::string> networkAddress();

private:
    Idiom m_idiom;
    std::string m_systemVersion;
    int m_screenWidth;
    int m_screenHeight;
    Orientation m_orientation;
};

} // namespace tamblin::platform
