#pragma once

#include "platform/Alerts.h"

class QWidget;

namespace tamblin::platform {

// Alerts as Qt message boxes, shown window-modal over the given parent.
class QtAlerts final : public Alerts {
public:
    explicit QtAlerts(QWidget* parent = nullptr) : m_parent(parent) { }

    void show(const Alert& alert, Answer onAnswer = {}) override;

private:
    QWidget* m_parent;
};

} // namespace tamblin::platform
