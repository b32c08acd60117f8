#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tamblin::cloud {

// XML as nested dictionaries: an element is a dictionary of its attributes
// (name -> text), its children (name -> dictionary, or a list of them when
// the name repeats) and its character data under "text".
struct XmlValue;
using XmlDictionary = std::map<std::string, XmlValue>;
using XmlList = std::vector<XmlValue>;

struct XmlValue {
    std::variant<std::string, XmlDictionary, XmlList> value;

    XmlValue() = default;
    XmlValue(std::string text) : value(std::move(text)) { }
    XmlValue(XmlDictionary dictionary) : value(std::move(dictionary)) { }
    XmlValue(XmlList list) : value(std::move(list)) { }
    XmlValue(const XmlValue&) = default;
    XmlValue(XmlValue&&) noexcept = default;
    XmlValue& operator=(const XmlValue&) = default;
    XmlValue& operator=(XmlValue&&) noexcept = default;
    // Frees the tree below with a work list instead of one call per level,
    // so that no nesting depth can exhaust the stack.
    ~XmlValue();

    const std::string* text() const { return std::get_if<std::string>(&value); }
    const XmlDictionary* dictionary() const { return std::get_if<XmlDictionary>(&value); }
    // A dictionary read as a list of one; a list's dictionaries in order.
    std::vector<const XmlDictionary*> dictionaries() const;
};

// Entry lookups that answer none for a missing key or another kind.
const XmlValue* entry(const XmlDictionary& dictionary, const std::string& key);
std::optional<std::string> textEntry(const XmlDictionary& dictionary, const std::string& key);

class XMLReader {
public:
    // The document (a dictionary whose single entry is the root element),
    // or none with the parser's message in error. Documents that declare a
    // document type are refused: packages never need one, and entity
    // definitions are how XML bombs are made. Documents nesting elements
    // deeper than the settings' xml.maxDepth are refused too.
    static std::optional<XmlDictionary> dictionaryForXMLString(const std::string& utf8Text, std::string* error);
    static std::optional<XmlDictionary> dictionaryForXMLString(const std::string& utf8Text, std::int64_t maxDepth,
                                                               std::string* error);
    static std::optional<XmlDictionary> dictionaryForXMLData(const std::string& bytes, std::string* error)
    {
        return dictionaryForXMLString(bytes, error);
    }
};

} // namespace tamblin::cloud
