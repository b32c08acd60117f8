#pragma once

#include "platform/Alerts.h"

#include <ostream>
#include <string>
#include <vector>

namespace tamblin::app {

// Alerts of a program without a window: nobody could press their buttons,
// so each is written as a line ("tamblin: <title>: <message>") and left
// unanswered, which is what a fire-and-forget alert expects and keeps a
// question (the analytics notice) from being answered for the user.
class TerminalAlerts final : public platform::Alerts {
public:
    explicit TerminalAlerts(std::ostream& out) : m_out(out) { }

    void show(const platform::Alert& alert, Answer onAnswer = {}) override;

    bool wasShown(const std::string& title) const;

private:
    std::ostream& m_out;
    std::vector<std::string> m_titles;
};

} // namespace tamblin::app
