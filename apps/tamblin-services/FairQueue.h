#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace tamblin::services {

// Waiting scenes taken in turn by owner: each owner's scenes in the order
// they came, the owners round robin, so one owner's twenty scenes delay
// another's first by one turn, not by twenty.
class FairQueue {
public:
    struct Entry {
        std::string sceneId;
        std::string owner;
    };

    // A scene already waiting stays where it is.
    void push(const std::string& sceneId, const std::string& owner);
    // False when the scene was not waiting.
    bool remove(const std::string& sceneId);
    // The next scene in turn, taken out of the queue.
    std::optional<Entry> pop();
    // 1 for the scene taken next, 0 when the scene is not waiting.
    std::size_t position(const std::string& sceneId) const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    std::map<std::string, std::deque<std::string>> m_waiting; // owner -> scenes in order
    std::deque<std::string> m_turns; // owners with waiting scenes, whose turn is first
    std::size_t m_size = 0;
};

} // namespace tamblin::services
