/*
 * Keeps the process-wide alert service in an atomic pointer, so any thread can read or replace it,
 * and a recording variant that lets tests answer queued alerts in order.
 */
#include "platform/Alerts.h"

#include <atomic>

namespace tamblin::platform {

namespace {
std::atomic<Alerts*> g_alerts{nullptr};
}

Alerts* Alerts::shared() { return g_alerts.load(); }

void Alerts::setShared(Alerts* alerts) { g_alerts.store(alerts); }

void RecordingAlerts::show(const Alert& alert, Answer onAnswer) { m_shown.push_back(Shown{alert, std::move(onAnswer)}); }

// Finds the oldest unanswered alert and runs its callback synchronously, inside this call.
bool RecordingAlerts::answer(int buttonIndex)
{
    for (Shown& shown : m_shown) {
        if (!shown.answered) {
            shown.answered = true;
            shown.answer = buttonIndex;
            if (shown.onAnswer) {
                shown.onAnswer(buttonIndex);
            }
            return true;
        }
    }
    return false;
}

} // namespace tamblin::platform
