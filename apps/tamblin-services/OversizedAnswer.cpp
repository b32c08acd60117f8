/*
 * Streams filler with chunked transfer encoding, so no Content-Length tells the client how much
 * will come.
 */
#include "OversizedAnswer.h"

#include <httplib.h>

#include <algorithm>

namespace tamblin::services {

void answerOversized(httplib::Response& response, std::int64_t bytes, const std::string& contentType)
{
    // A negative count becomes zero, which ends the stream at once.
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0));
    response.set_chunked_content_provider(contentType, [total](std::size_t offset, httplib::DataSink& sink) {
        static const std::string kFiller(64 * 1024, ' ');
        if (offset >= total) {
            sink.done();
            return true;
        }
        // Chunks are at most 64 KiB: 100000 bytes go out as 65536, then 34464.
        return sink.write(kFiller.data(), std::min(kFiller.size(), total - offset));
    });
}

} // namespace tamblin::services
