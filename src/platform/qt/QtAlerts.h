#pragma once

#include "platform/Alerts.h"

#include <QPointer>

#include <vector>

class QMessageBox;
class QWidget;

namespace tamblin::platform {

// Alerts as Qt message boxes, shown window-modal over the given parent.
// A box closes itself when answered; the ones still open when the alerts
// end (the program quitting, a headless command finishing) are closed then,
// so no unanswered box outlives the application.
class QtAlerts final : public Alerts {
public:
    explicit QtAlerts(QWidget* parent = nullptr) : m_parent(parent) { }
    ~QtAlerts() override;
    QtAlerts(const QtAlerts&) = delete;
    QtAlerts& operator=(const QtAlerts&) = delete;

    void show(const Alert& alert, Answer onAnswer = {}) override;

private:
    QWidget* m_parent;
    std::vector<QPointer<QMessageBox>> m_open;
};

} // namespace tamblin::platform
