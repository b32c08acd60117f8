#pragma once

#include <string>

namespace tamblin::platform {

// One usage event for the analytics service ("Save Image", "Gyro On", ...).
void logAnalyticsEvent(const std::string& name);

} // namespace tamblin::platform
