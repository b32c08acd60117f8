#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tamblin::platform {

// The per-user defaults store: typed values under text keys, kept in memory
// and made durable by synchronize(). Safe to use from any thread.
//
// File form: one JSON object; texts are strings, booleans are booleans,
// integers are numbers and lists of text are arrays of strings. A text that
// is not UTF-8 stands as {"base64": "<its bytes>"}, in lists too. The file is
// private to the user (mode 0600) and replaced atomically.
class UserDefaults {
public:
    using StringList = std::vector<std::string>;
    using Value = std::variant<std::string, bool, std::int64_t, StringList>;
    using Observer = std::function<void(const std::string& key)>;
    using ObserverId = std::uint64_t;

    // Loads the file. A missing file starts empty; a damaged or unreadable
    // one is set aside (renamed with a ".damaged-" suffix), logged, and the
    // store starts empty.
    explicit UserDefaults(std::string filePath);

    // The standard store at Paths' defaults file.
    static UserDefaults& standard();

    const std::string& filePath() const { return m_filePath; }

    std::optional<Value> object(const std::string& key) const;
    bool contains(const std::string& key) const;
    // Typed reads answer nothing when the key is absent or holds another type.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<StringList> stringList(const std::string& key) const;

    void set(const std::string& key, Value value);
    void setString(const std::string& key, std::string value) { set(key, Value(std::move(value))); }
    void setBool(const std::string& key, bool value) { set(key, Value(value)); }
    void setInteger(const std::string& key, std::int64_t value) { set(key, Value(value)); }
    void setStringList(const std::string& key, StringList value) { set(key, Value(std::move(value))); }
    void remove(const std::string& key);

    // Writes the current state durably: a temporary file in the same folder,
    // fsync, rename over the file, fsync of the folder. Either the old or the
    // new state is on disk at every moment. Answers whether it succeeded
    // (false also when a key that is not UTF-8 had to be left out).
    bool synchronize();

    // Observers are told the key after every change, on the changing thread.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

private:
    void load();
    void notify(const std::string& key);

    std::string m_filePath;
    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_values;
    std::mutex m_writeMutex;
    std::mutex m_observerMutex;
    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextObserver = 1;
};

} // namespace tamblin::platform
