#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tamblin::platform {

// Where an action sheet points from: its button's rectangle in global
// (desktop) coordinates.
struct AlertAnchor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A modal alert or action sheet: title, message and buttons, answered with the
// index of the button pressed. No message makes it an action sheet.
struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    int tag = 0;
};

class Alerts {
public:
    using Answer = std::function<void(int buttonIndex)>;

    virtual ~Alerts() = default;
    // Shows the alert; the answer (if any) runs on the main thread once the
    // user has pressed a button.
    virtual void show(const Alert& alert, Answer onAnswer = {}) = 0;
    // An action sheet that points from its anchor where the screen is wide
    // enough for a popover.
    virtual void showFrom(const Alert& alert, const AlertAnchor& anchor, Answer onAnswer = {})
    {
        (void)anchor;
        show(alert, std::move(onAnswer));
    }

    // The process's alert service; absent until the application or a test
    // sets one.
    static Alerts* shared();
    static void setShared(Alerts* alerts);
};

// Keeps every alert shown, for tests to read and answer.
class RecordingAlerts final : public Alerts {
public:
    struct Shown {
        Alert alert;
        Answer onAnswer;
        bool answered = false;
        int answer = -1;
    };

    void show(const Alert& alert, Answer onAnswer = {}) override;

    const std::vector<Shown>& shown() const { return m_shown; }
    // Presses the button of the oldest unanswered alert; false if none waits.
    bool answer(int buttonIndex);
    void clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
};

} // namespace tamblin::platform
