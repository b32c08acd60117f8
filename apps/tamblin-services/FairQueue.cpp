#include "FairQueue.h"

#include <algorithm>

namespace tamblin::services {

void FairQueue::push(const std::string& sceneId, const std::string& owner)
{
    if (position(sceneId) != 0) {
        return;
    }
    std::deque<std::string>& scenes = m_waiting[owner];
    if (scenes.empty()) {
        m_turns.push_back(owner);
    }
    scenes.push_back(sceneId);
    ++m_size;
}

bool FairQueue::remove(const std::string& sceneId)
{
    for (auto owner = m_waiting.begin(); owner != m_waiting.end(); ++owner) {
        auto found = std::find(owner->second.begin(), owner->second.end(), sceneId);
        if (found == owner->second.end()) {
            continue;
        }
        owner->second.erase(found);
        --m_size;
        if (owner->second.empty()) {
            m_turns.erase(std::find(m_turns.begin(), m_turns.end(), owner->first));
            m_waiting.erase(owner);
        }
        return true;
    }
    return false;
}

std::optional<FairQueue::Entry> FairQueue::pop()
{
    if (m_turns.empty()) {
        return std::nullopt;
    }
    const std::string owner = m_turns.front();
    m_turns.pop_front();
    std::deque<std::string>& scenes = m_waiting[owner];
    Entry entry{scenes.front(), owner};
    scenes.pop_front();
    --m_size;
    if (scenes.empty()) {
        m_waiting.erase(owner);
    } else {
        m_turns.push_back(owner); // the others go first
    }
    return entry;
}

std::size_t FairQueue::position(const std::string& sceneId) const
{
    // The scene at index k of the owner whose turn is t-th goes after k full
    // rounds (each owner giving at most k scenes) and, in round k, after the
    // owners before t that still have a scene then.
    for (std::size_t turn = 0; turn < m_turns.size(); ++turn) {
        const std::deque<std::string>& scenes = m_waiting.at(m_turns[turn]);
        const auto found = std::find(scenes.begin(), scenes.end(), sceneId);
        if (found == scenes.end()) {
            continue;
        }
        const std::size_t round = static_cast<std::size_t>(found - scenes.begin());
        std::size_t before = 0;
        for (std::size_t other = 0; other < m_turns.size(); ++other) {
            const std::size_t count = m_waiting.at(m_turns[other]).size();
            before += std::min(count, round) + (other < turn && count > round ? 1 : 0);
        }
        return before + 1;
    }
    return 0;
}

} // namespace tamblin::services
