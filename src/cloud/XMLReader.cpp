/*
 * Parses an XML document with expat into nested XmlDictionary values. Each element becomes a
 * dictionary of its attributes, stored as text entries, plus a "text" entry for its character
 * data, and it sits under its own name in its parent. Repeated sibling names turn into an XmlList.
 * Parsing keeps a stack of pointers to the open elements. Documents with a document type
 * declaration, or with nesting past a depth limit, are refused, and either that refusal or expat's
 * own error is reported. XmlValue's destructor tears a tree down with an explicit work list, so
 * destroying a deep tree does not recurse once per level.
 */
#include "cloud/XMLReader.h"

#include "platform/Settings.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tamblin::cloud {

namespace {

// Moves the values directly below `value` onto the work list, leaving it
// with empty containers whose destruction goes no deeper.
void takeChildren(XmlValue& value, std::vector<XmlValue>& pending)
{
    if (XmlDictionary* dictionary = std::get_if<XmlDictionary>(&value.value)) {
        for (auto& [name, child] : *dictionary) {
            // Text values hold no children, so they stay in place and are destroyed by the clear
            // below.
            if (!child.text()) {
                pending.push_back(std::move(child));
            }
        }
        dictionary->clear();
    } else if (XmlList* list = std::get_if<XmlList>(&value.value)) {
        for (XmlValue& child : *list) {
            pending.push_back(std::move(child));
        }
        list->clear();
    }
}

} // namespace

XmlValue::~XmlValue()
{
    // A text value has nothing below it to walk.
    if (text()) {
        return;
    }
    std::vector<XmlValue> pending;
    takeChildren(*this, pending);
    while (!pending.empty()) {
        // Each popped value is emptied before it is destroyed at the end of the iteration, so its
        // own destructor finds nothing to walk.
        XmlValue last = std::move(pending.back());
        pending.pop_back();
        takeChildren(last, pending);
    }
}

std::vector<const XmlDictionary*> XmlValue::dictionaries() const
{
    std::vector<const XmlDictionary*> found;
    // A single dictionary gives one entry; a list gives its dictionary items in order and skips
    // text items; a text value gives none.
    if (const XmlDictionary* single = dictionary()) {
        found.push_back(single);
    } else if (const XmlList* list = std::get_if<XmlList>(&value)) {
        for (const XmlValue& item : *list) {
            if (const XmlDictionary* element = item.dictionary()) {
                found.push_back(element);
            }
        }
    }
    return found;
}

const XmlValue* entry(const XmlDictionary& dictionary, const std::string& key)
{
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<std::string> textEntry(const XmlDictionary& dictionary, const std::string& key)
{
    const XmlValue* value = entry(dictionary, key);
    // Null both when the key is missing and when its value is a dictionary or list, such as an
    // element with child elements.
    if (value == nullptr || value->text() == nullptr) {
        return std::nullopt;
    }
    return *value->text();
}

namespace {

struct ParseState {
    XML_Parser parser = nullptr;
    XmlDictionary document;
    // The document, then each open element down to the innermost.
    std::vector<XmlDictionary*> stack;
    std::string text;
    std::string refusal;
    std::size_t maxDepth = 0;
};

void refuse(ParseState& state, std::string reason)
{
    state.refusal = std::move(reason);
    // Stopping makes XML_Parse return an error; the refusal text is what the caller reports.
    XML_StopParser(state.parser, XML_FALSE);
}

void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(data);
    // Expat may still deliver callbacks after a stop; they are ignored once a refusal is set.
    if (!state->refusal.empty()) {
        return;
    }
    // The stack holds the document itself below the open elements.
    if (state->stack.size() > state->maxDepth) {
        // With maxDepth 3 the stack can hold the document plus three elements; the fourth nested
        // start sees size 4 and is refused.
        refuse(*state,
               "elements nest deeper than " + std::to_string(state->maxDepth) + " levels at line "
                   + std::to_string(XML_GetCurrentLineNumber(state->parser)));
        return;
    }
    XmlDictionary element;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        // Attributes arrive as name/value pairs ended by a null name.
        element[attribute[0]] = XmlValue{std::string(attribute[1])};
    }
    XmlDictionary& top = *state->stack.back();
    XmlDictionary* pushed = nullptr;
    auto existing = top.find(name);
    // The first occurrence of a name stores a dictionary; the second turns the entry into a list
    // holding both, and later ones append, so <a/><a/><a/> gives a list of three.
    if (existing == top.end()) {
        pushed = &std::get<XmlDictionary>(top.emplace(name, XmlValue{std::move(element)}).first->second.value);
    } else {
        if (!std::holds_alternative<XmlList>(existing->second.value)) {
            XmlList list;
            list.push_back(std::move(existing->second));
            existing->second.value = std::move(list);
        }
        XmlList& list = std::get<XmlList>(existing->second.value);
        list.push_back(XmlValue{std::move(element)});
        pushed = &std::get<XmlDictionary>(list.back().value);
    }
    state->stack.push_back(pushed);
}

void onEnd(void* data, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(data);
    if (!state->refusal.empty()) {
        return;
    }
    // Text collected since the last element closed goes to the element closing now, including text
    // that came before a child opened, and whitespace counts: in "<a> <b>x</b> </a>", b gets " x"
    // and a gets " ".
    if (!state->text.empty()) {
        (*state->stack.back())["text"] = XmlValue{std::move(state->text)};
        state->text.clear();
    }
    state->stack.pop_back();
}

void onText(void* data, const XML_Char* text, int length)
{
    // Expat may split one run of text into several pieces, so each piece is appended.
    static_cast<ParseState*>(data)->text.append(text, static_cast<std::size_t>(length));
}

void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(*static_cast<ParseState*>(data), "document type declarations are not accepted");
}

} // namespace

std::optional<XmlDictionary> XMLReader::dictionaryForXMLString(const std::string& utf8Text, std::string* error)
{
    // Uses the depth limit from the settings.
    return dictionaryForXMLString(utf8Text, platform::Settings::shared().integer(platform::setting::kXmlMaxDepth), error);
}

std::optional<XmlDictionary> XMLReader::dictionaryForXMLString(const std::string& utf8Text, std::int64_t maxDepth,
                                                               std::string* error)
{
    // XML_Parse takes an int length, so longer input is rejected before the cast.
    if (utf8Text.size() > static_cast<std::size_t>(INT_MAX)) {
        if (error != nullptr) {
            *error = "document too large";
        }
        return std::nullopt;
    }
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                         XML_ParserFree);
    // The stack points at the open elements. Those pointers stay valid: a
    // list only grows by a new sibling, which starts after its open
    // elements have closed, and map entries never move.
    ParseState state;
    state.parser = parser.get();
    // A limit of zero or below is raised to 1, which allows one element level.
    state.maxDepth = static_cast<std::size_t>(std::max<std::int64_t>(maxDepth, 1));
    // The document is the bottom stack entry, so top-level elements attach to it.
    state.stack.push_back(&state.document);
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    // The whole text is parsed in one call marked final.
    const XML_Status status = XML_Parse(parser.get(), utf8Text.data(), static_cast<int>(utf8Text.size()), XML_TRUE);
    if (status != XML_STATUS_OK || !state.refusal.empty()) {
        if (error != nullptr) {
            *error = !state.refusal.empty() ? state.refusal
                                            : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line "
                    + std::to_string(XML_GetCurrentLineNumber(parser.get()));
        }
        return std::nullopt;
    }
    // The result holds the root element under its own name.
    return std::move(state.document);
}

} // namespace tamblin::cloud
