// Any bytes as an XML document: the dictionary reader must answer a
// dictionary or an error, never crash, and a dictionary's root must be the
// document's only entry.
#include "cloud/XMLReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto document
        = tamblin::cloud::XMLReader::dictionaryForXMLData(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (document && document->size() != 1) {
        std::abort();
    }
    if (!document && error.empty()) {
        std::abort();
    }
    return 0;
}
