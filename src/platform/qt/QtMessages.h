#pragma once

namespace tamblin::platform {

// Sends Qt's own messages through our log: warnings and errors as such,
// Qt's debug and info lines and the environment's harmless notices (no
// XDG_RUNTIME_DIR, a platform plugin's missing extras) as debug lines,
// which show only when asked for.
void routeQtMessagesToLog();

} // namespace tamblin::platform
