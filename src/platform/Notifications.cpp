/*
 * Keeps observers in a map keyed by a token that starts at 1 and grows with each add, so map order
 * is the order in which observers were added. post calls every observer registered under the name,
 * and one-shot entries are erased just before their call. Nothing here locks.
 */
#include "platform/Notifications.h"

#include <vector>

namespace tamblin::platform {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    m_observers[m_next] = Entry{name, std::move(observer), false};
    return m_next++;
}

NotificationCenter::Token NotificationCenter::addOneShotObserver(const std::string& name, Observer observer)
{
    m_observers[m_next] = Entry{name, std::move(observer), true};
    return m_next++;
}

void NotificationCenter::removeObserver(Token token) { m_observers.erase(token); }

void NotificationCenter::post(const std::string& name)
{
    // An observer may add or remove observers while it runs.
    std::vector<Token> due;
    // Tokens are gathered first, so observers added during this post are not called by it.
    for (const auto& [token, entry] : m_observers) {
        if (entry.name == name) {
            due.push_back(token);
        }
    }
    for (Token token : due) {
        auto it = m_observers.find(token);
        // An observer removed by an earlier one in the same post is skipped.
        if (it == m_observers.end()) {
            continue;
        }
        // The observer is copied before the erase, so a one-shot observer's function stays alive
        // while it runs.
        Observer observer = it->second.observer;
        if (it->second.once) {
            m_observers.erase(it);
        }
        observer();
    }
}

} // namespace tamblin::platform
