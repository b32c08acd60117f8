/*
 * Writes each usage event to the log as an "analytics: " line.
 */
#include "platform/AnalyticsEvent.h"

#include "platform/Log.h"

namespace tamblin::platform {

void logAnalyticsEvent(const std::string& name) { log::info("analytics: " + name); }

} // namespace tamblin::platform
