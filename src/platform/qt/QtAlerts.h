#pragma once

#include "platform/Alerts.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tamblin::platform {

class WindowSheet;

// Alerts and action sheets drawn inside the program's window (WindowSheet):
// over the given host, else over the window in front. An action sheet points
// from its anchor, else from the button just pressed. The ones still open
// when the alerts end (the program quitting, a headless command finishing)
// are closed then, so no unanswered alert outlives the application.
class QtAlerts final : public Alerts {
public:
    explicit QtAlerts(QWidget* host = nullptr) : m_host(host) { }
    ~QtAlerts() override;
    QtAlerts(const QtAlerts&) = delete;
    QtAlerts& operator=(const QtAlerts&) = delete;

    void show(const Alert& alert, Answer onAnswer = {}) override;
    void showFrom(const Alert& alert, const AlertAnchor& anchor, Answer onAnswer = {}) override;
    // The alerts still waiting for an answer, oldest first.
    std::vector<WindowSheet*> open() const;

private:
    void present(const Alert& alert, const AlertAnchor* anchor, Answer onAnswer);

    QPointer<QWidget> m_host;
    std::vector<QPointer<WindowSheet>> m_open;
};

} // namespace tamblin::platform
