/*
 * Persists a per-user map from keys to texts, booleans, integers and text lists, stored as one
 * JSON object in a file. The constructor reads the file once. After that, reads and writes work on
 * the in-memory map under m_mutex, and nothing reaches the disk until synchronize() writes a
 * snapshot through atomic_file::write. Texts that are not UTF-8 go to JSON inside a base64 wrapper
 * and come back byte for byte. set and remove tell every registered observer which key changed, on
 * the calling thread, after the map lock is released.
 */
#include "platform/UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/Digest.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>

namespace tamblin::platform {

namespace {

// JSON strings hold UTF-8 only, but a text may be any bytes (a name taken
// from a file name): such a text is kept byte for byte as {"base64": ...}
// and reads back as the same text.
constexpr const char* kBytesKey = "base64";

// Valid UTF-8 is stored as a plain JSON string, so the {"base64": ...} object appears only for
// other byte sequences.
nlohmann::json textToJson(const std::string& text)
{
    if (isValidUtf8(text)) {
        return text;
    }
    return nlohmann::json{{kBytesKey, digest::base64Encode(text)}};
}

std::optional<std::string> textFromJson(const nlohmann::json& json)
{
    if (json.is_string()) {
        return json.get<std::string>();
    }
    // Only an object with exactly one member, "base64", holding a string counts as wrapped text.
    // Any other object is not a text.
    if (json.is_object() && json.size() == 1) {
        const auto bytes = json.find(kBytesKey);
        if (bytes != json.end() && bytes->is_string()) {
            return digest::base64Decode(bytes->get<std::string>());
        }
    }
    return std::nullopt;
}

// A string or wrapped text is tried first. An array becomes a list only if every item is a text:
// one number in it rejects the whole value. Floats, null and other objects are rejected.
std::optional<UserDefaults::Value> valueFromJson(const nlohmann::json& json)
{
    if (std::optional<std::string> text = textFromJson(json)) {
        return UserDefaults::Value(std::move(*text));
    }
    if (json.is_boolean()) {
        return UserDefaults::Value(json.get<bool>());
    }
    if (json.is_number_integer()) {
        return UserDefaults::Value(json.get<std::int64_t>());
    }
    if (json.is_array()) {
        UserDefaults::StringList list;
        for (const nlohmann::json& item : json) {
            std::optional<std::string> text = textFromJson(item);
            if (!text) {
                return std::nullopt;
            }
            list.push_back(std::move(*text));
        }
        return UserDefaults::Value(std::move(list));
    }
    return std::nullopt;
}

nlohmann::json valueToJson(const UserDefaults::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        return textToJson(*text);
    }
    if (const auto* list = std::get_if<UserDefaults::StringList>(&value)) {
        nlohmann::json array = nlohmann::json::array();
        for (const std::string& item : *list) {
            array.push_back(textToJson(item));
        }
        return array;
    }
    // Texts and lists are handled above because of the UTF-8 wrapping. Any other alternative, such
    // as a boolean or an integer, goes through nlohmann's own conversion.
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

// The stamp is local time to the second, as fourteen digits, appended to the file name of the
// set-aside copy.
std::string damagedSuffix()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return std::string(".damaged-") + stamp;
}

} // namespace

UserDefaults::UserDefaults(std::string filePath) : m_filePath(std::move(filePath)) { load(); }

// A function-local static, built on the first call and reading the file then. The language makes
// that first construction happen once, even with concurrent callers.
UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(paths::defaultsFile());
    return defaults;
}

// Runs only from the constructor, before the object is shared, so it takes no lock. A missing file
// leaves the map empty.
void UserDefaults::load()
{
    atomic_file::removeStaleTemporaries(m_filePath);
    std::error_code error;
    if (!std::filesystem::exists(m_filePath, error)) {
        return;
    }
    const std::optional<std::string> content = readFileContents(m_filePath);
    const nlohmann::json document
        = content ? nlohmann::json::parse(*content, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
    if (document.is_discarded() || !document.is_object()) {
        // The damaged file is renamed so its content survives the next synchronize, which would
        // otherwise overwrite it. A failed rename is only noted in the log.
        const std::string aside = m_filePath + damagedSuffix();
        std::filesystem::rename(m_filePath, aside, error);
        log::error("defaults file " + m_filePath + " is damaged or unreadable; set aside as " + aside
                   + (error ? " (rename failed: " + error.message() + ")" : std::string()) + "; starting from defaults");
        return;
    }
    for (const auto& [key, json] : document.items()) {
        if (std::optional<Value> value = valueFromJson(json)) {
            m_values.emplace(key, std::move(*value));
        } else {
            log::warning("defaults file " + m_filePath + ": ignoring " + key + " (unsupported value type)");
        }
    }
}

std::optional<UserDefaults::Value> UserDefaults::object(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    // Returns a copy made under the lock, so the caller keeps it even if another thread sets or
    // removes the key afterwards.
    return it->second;
}

bool UserDefaults::contains(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.count(key) != 0;
}

namespace {
// A value of another type reads like a missing one. For example, integer("k") gives nullopt when
// "k" holds the text "5".
template <typename T> std::optional<T> typed(const std::optional<UserDefaults::Value>& value)
{
    if (value && std::holds_alternative<T>(*value)) {
        return std::get<T>(*value);
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> UserDefaults::string(const std::string& key) const { return typed<std::string>(object(key)); }
std::optional<bool> UserDefaults::boolean(const std::string& key) const { return typed<bool>(object(key)); }
std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const { return typed<std::int64_t>(object(key)); }
std::optional<UserDefaults::StringList> UserDefaults::stringList(const std::string& key) const
{
    return typed<StringList>(object(key));
}

void UserDefaults::set(const std::string& key, Value value)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the map changes here. The file stays as it was until synchronize() runs.
        m_values[key] = std::move(value);
    }
    // Observers are called after the lock is released, so they can read or set values again
    // without blocking on m_mutex.
    notify(key);
}

void UserDefaults::remove(const std::string& key)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        removed = m_values.erase(key) != 0;
    }
    // Removing an absent key notifies nobody.
    if (removed) {
        notify(key);
    }
}

bool UserDefaults::synchronize()
{
    // One writer at a time, so the file always ends with the latest state
    // taken under m_mutex by the last writer.
    std::lock_guard writeLock(m_writeMutex);
    std::string text;
    std::vector<std::string> unwritableKeys;
    {
        std::lock_guard lock(m_mutex);
        // The snapshot is built under m_mutex, and the write happens after the lock is released,
        // so setters and readers do not wait on the disk.
        nlohmann::json document = nlohmann::json::object();
        for (const auto& [key, value] : m_values) {
            if (isValidUtf8(key)) {
                document[key] = valueToJson(value);
            } else {
                unwritableKeys.push_back(key);
            }
        }
        // Every text is UTF-8 by now; replacing is only the answer to a
        // surprise, where throwing would lose the whole state.
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    text += '\n';
    std::string error;
    // The file is written with mode 0600. On failure the map is unchanged and the next synchronize
    // writes it all again.
    if (!atomic_file::write(m_filePath, text, 0600, &error)) {
        log::error("defaults: cannot write " + m_filePath + ": " + error);
        return false;
    }
    // Keys are the program's own names; one that is not UTF-8 cannot be a
    // JSON key and is left out, the rest is written all the same.
    for (const std::string& key : unwritableKeys) {
        log::error("defaults: left out of " + m_filePath + " a key that is not UTF-8 text: " + digest::base64Encode(key)
                   + " (base64)");
    }
    // Returns false when any key was left out, even though the rest was written.
    return unwritableKeys.empty();
}

UserDefaults::ObserverId UserDefaults::addObserver(Observer observer)
{
    std::lock_guard lock(m_observerMutex);
    // Ids come from an increasing counter, so a removed id is not handed out again by the next
    // add.
    const ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void UserDefaults::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

void UserDefaults::notify(const std::string& key)
{
    // The observers are copied under the lock and called outside it. An observer may therefore add
    // or remove observers during a notification, and one removed meanwhile is still called for
    // this key.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& [id, observer] : m_observers) {
            observers.push_back(observer);
        }
    }
    for (const Observer& observer : observers) {
        observer(key);
    }
}

} // namespace tamblin::platform
