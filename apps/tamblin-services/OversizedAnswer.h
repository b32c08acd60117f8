#pragma once

#include <cstdint>
#include <string>

namespace httplib {
struct Response;
}

namespace tamblin::services {

// Answers `bytes` bytes of filler in chunks, without announcing a length, as
// a misbehaving server would: only the client's own limit stops it early.
void answerOversized(httplib::Response& response, std::int64_t bytes, const std::string& contentType);

} // namespace tamblin::services
