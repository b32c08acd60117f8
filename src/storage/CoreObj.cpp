/*
 * Keeps the user data store in memory and copies it to and from the per-user defaults. Loading
 * reads the stored keys only when the marker key is present, so a first run keeps the member
 * defaults. Saving first takes a numbered snapshot on the main thread, then writes it under
 * m_lock. A snapshot older than one already written is skipped and answers with that write's
 * result. The set helpers treat vectors as sets with a linear search, and the move operations
 * reorder the parallel name, identifier and status lists together.
 */
#include "storage/CoreObj.h"

#include "platform/Failure.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace tamblin::storage {

namespace {

// Every save writes the marker, and load checks for it; without it load returns early, so the
// token stays "NoToken", firstLaunch and firstCapture stay true and giroIsActive stays false.
constexpr const char* kMarker = "TambliniPAD";
constexpr const char* kDeviceToken = "deviceToken";
constexpr const char* kFirstLaunch = "firstLaunch";
constexpr const char* kFirstCapture = "firstCapture";
constexpr const char* kGiroIsActive = "giroIsActive";
// In the order of the Snapshot's lists.
constexpr const char* kListKeys[6]
    = {"projectList", "projectIDList", "projectStatusList", "projectOutsideList", "projectSampleList", "projectUserList"};

// Answers false and leaves the list as it is when the name is already there, so this path never
// adds a duplicate; new names go to the end, keeping insertion order.
bool addToSet(CoreObj::List& set, const std::string& name)
{
    if (std::find(set.begin(), set.end(), name) != set.end()) {
        return false;
    }
    set.push_back(name);
    return true;
}

// Removes only the first match (there is at most one when every name came through addToSet); false
// when the name is absent.
bool removeFromSet(CoreObj::List& set, const std::string& name)
{
    auto it = std::find(set.begin(), set.end(), name);
    if (it == set.end()) {
        return false;
    }
    set.erase(it);
    return true;
}

bool setContains(const CoreObj::List& set, const std::string& name)
{
    return std::find(set.begin(), set.end(), name) != set.end();
}

// Erases first, then inserts into the shortened list: for [a,b,c,d] with from 0 and to 2, erasing
// gives [b,c,d] and inserting gives [b,c,a,d], so the entry ends at index `to`; both indices must
// be below the list's size.
void moveEntry(CoreObj::List& list, std::size_t from, std::size_t to)
{
    std::string entry = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
}

} // namespace

// The store is allocated and never deleted, so it is never destroyed at exit.
CoreObj& CoreObj::sharedCoreObj()
{
    // Function-local statics are created once, serialised by the language.
    static CoreObj* shared = new CoreObj(platform::UserDefaults::standard(), platform::RunLoop::main());
    return *shared;
}

CoreObj::CoreObj(platform::UserDefaults& defaults, platform::RunLoop* mainLoop) : m_defaults(defaults), m_mainLoop(mainLoop)
{
    LoadUserData();
}

void CoreObj::LoadUserData()
{
    // A marker that is present but has no token key loads an empty token rather than "NoToken",
    // which is why SaveUserData removes the key for an empty token.
    if (!m_defaults.contains(kMarker)) {
        return;
    }
    setDeviceToken(m_defaults.string(kDeviceToken).value_or(std::string()));
    m_firstLaunch.store(m_defaults.boolean(kFirstLaunch).value_or(false));
    m_firstCapture.store(m_defaults.boolean(kFirstCapture).value_or(false));
    m_giroIsActive.store(m_defaults.boolean(kGiroIsActive).value_or(false));
    // Index i of allLists matches index i of kListKeys, and a missing key loads an empty list.
    const auto lists = allLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // A missing list is an empty one.
        *lists[i] = m_defaults.stringList(kListKeys[i]).value_or(List());
    }
}

std::array<CoreObj::List*, 6> CoreObj::allLists()
{
    return {&m_projectList,        &m_projectIDList,     &m_projectStatusList,
            &m_projectOutsideList, &m_projectSampleList, &m_projectUserList};
}

void CoreObj::runOnMainThread(const std::function<void()>& task) const
{
    // With no loop, or when already on the loop thread, the task runs inline. takeSnapshot's task
    // captures a local by reference, which relies on postAndWait not returning before the task has
    // run.
    if (m_mainLoop == nullptr || m_mainLoop->isLoopThread()) {
        task();
    } else {
        m_mainLoop->postAndWait(task);
    }
}

CoreObj::Snapshot CoreObj::takeSnapshot()
{
    Snapshot snapshot;
    runOnMainThread([this, &snapshot] {
        // The sequence is taken on the main thread in the same step as the copy, so sequence order
        // is the order of the copied states.
        snapshot.sequence = m_nextSequence++;
        snapshot.deviceToken = deviceToken();
        snapshot.firstLaunch = firstLaunch();
        snapshot.firstCapture = firstCapture();
        snapshot.giroIsActive = giroIsActive();
        const auto lists = allLists();
        for (std::size_t i = 0; i < lists.size(); ++i) {
            snapshot.lists[i] = *lists[i];
        }
    });
    return snapshot;
}

bool CoreObj::SaveUserData(std::string* error)
{
    Snapshot snapshot = takeSnapshot();
    std::lock_guard lock(m_lock);
    // Example: thread A snapshots as 3 and thread B as 4, and B takes the lock first and writes 4;
    // A then sees 3 <= 4 and answers with B's result instead of writing older data over it.
    if (snapshot.sequence <= m_lastWrittenSequence) {
        // A newer state was written already: it holds this one, so its
        // answer is this save's answer.
        return m_lastWriteKept || platform::fail(error, m_lastWriteError);
    }
    // Recorded before the write, so a failed write still counts, and older saves that arrive later
    // take its failure.
    m_lastWrittenSequence = snapshot.sequence;
    m_defaults.setString(kMarker, kMarker);
    if (snapshot.deviceToken.empty()) {
        m_defaults.remove(kDeviceToken);
    } else {
        m_defaults.setString(kDeviceToken, snapshot.deviceToken);
    }
    m_defaults.setBool(kFirstLaunch, snapshot.firstLaunch);
    m_defaults.setBool(kFirstCapture, snapshot.firstCapture);
    m_defaults.setBool(kGiroIsActive, snapshot.giroIsActive);
    for (int i = 0; i < 6; ++i) {
        // The snapshot is this call's own copy, so its lists can be moved out.
        m_defaults.setStringList(kListKeys[i], std::move(snapshot.lists[i]));
    }
    m_lastWriteKept = m_defaults.synchronize();
    m_lastWriteError = m_lastWriteKept
        ? std::string()
        : "the user data could not be written to " + m_defaults.filePath() + " (is the disk full or the folder read-only?)";
    return m_lastWriteKept || platform::fail(error, m_lastWriteError);
}

void CoreObj::MoveObjectAtIndexToEndOfList(std::size_t index) { MoveObjectAtIndexToPosition(index, -1); }

void CoreObj::MoveObjectAtIndexToPosition(std::size_t index, int newPosition)
{
    // Only m_projectList's size is checked here; each of the three lists is moved only when both
    // indices fit in it, so a shorter list is left unchanged.
    const std::size_t count = m_projectList.size();
    if (index >= count || count == 0) {
        return; // a caller error; nothing to move
    }
    // Any negative value means the last slot, and larger values are clamped: with 5 entries, -1
    // gives 4 and 9 also gives 4.
    std::size_t position = newPosition < 0 ? count - 1 : static_cast<std::size_t>(newPosition);
    position = std::min(position, count - 1);
    for (List* list : {&m_projectList, &m_projectIDList, &m_projectStatusList}) {
        if (index < list->size() && position < list->size()) {
            moveEntry(*list, index, position);
        }
    }
}

// Add answers false for a name already present, Remove answers false for one that is absent, and
// the queries do not change the sets.
bool CoreObj::AddProjectFromOutside(const std::string& name) { return addToSet(m_projectOutsideList, name); }
bool CoreObj::ProjectComeFormOutside(const std::string& name) const { return setContains(m_projectOutsideList, name); }
bool CoreObj::RemoveOutsideProjectFromList(const std::string& name) { return removeFromSet(m_projectOutsideList, name); }
bool CoreObj::AddProjectSample(const std::string& name) { return addToSet(m_projectSampleList, name); }
bool CoreObj::ProjectIsSample(const std::string& name) const { return setContains(m_projectSampleList, name); }
bool CoreObj::RemoveSampleProjectFromList(const std::string& name) { return removeFromSet(m_projectSampleList, name); }
bool CoreObj::AddProjectFromUser(const std::string& name) { return addToSet(m_projectUserList, name); }
bool CoreObj::ProjectIsFromUser(const std::string& name) const { return setContains(m_projectUserList, name); }
bool CoreObj::RemoveUserProjectFromList(const std::string& name) { return removeFromSet(m_projectUserList, name); }

std::string CoreObj::deviceToken() const
{
    // The token is a string, so it has its own mutex instead of being atomic like the flags.
    std::lock_guard lock(m_tokenLock);
    return m_deviceToken;
}

void CoreObj::setDeviceToken(const std::string& token)
{
    std::lock_guard lock(m_tokenLock);
    m_deviceToken = token;
}

} // namespace tamblin::storage
