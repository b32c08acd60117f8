#pragma once

#include <string>

namespace tamblin::cloud {

// Why a transfer failed, in words a person can act on: the certificate that
// was refused and why (not trusted, expired, made for another name), the
// host that was not found, the connection that was refused. `code` is the
// libcurl result, `detail` the text libcurl left in its error buffer (may be
// empty), `host` the host the transfer went to, `osError` the system's
// error number of the connection (CURLINFO_OS_ERRNO; 0 when none).
std::string transferFailureCause(int code, const std::string& detail, const std::string& host, long osError = 0);

// The host (and port) of a URL, for the messages above.
std::string hostOfUrl(const std::string& url);

} // namespace tamblin::cloud
