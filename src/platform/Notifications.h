#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tamblin::platform {

// Posted by the application delegate as the application's state changes.
inline constexpr const char* kApplicationWillResignActive = "ApplicationWillResignActive";
inline constexpr const char* kApplicationDidBecomeActive = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillEnterForeground = "ApplicationWillEnterForeground";

// Named notifications inside the process ("Assetcreated", ...): observers are
// called in the order they were added when a name is posted. Main thread only.
class NotificationCenter {
public:
    using Observer = std::function<void()>;
    using Token = std::uint64_t;

    static NotificationCenter& shared();

    Token addObserver(const std::string& name, Observer observer);
    // Called at most once, then removed.
    Token addOneShotObserver(const std::string& name, Observer observer);
    void removeObserver(Token token);
    void post(const std::string& name);

private:
    struct Entry {
        std::string name;
        Observer observer;
        bool once = false;
    };
    std::map<Token, Entry> m_observers;
    Token m_next = 1;
};

} // namespace tamblin::platform
