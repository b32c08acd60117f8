#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tamblin::platform {
class RunLoop;
class UserDefaults;
} // namespace tamblin::platform

namespace tamblin::storage {

// The user data store: the push token, three flags and the project registry
// (three parallel lists of name, photo-scene identifier and status, plus
// three name sets), kept in the per-user defaults store.
//
// Threads: the lists are the main thread's. They are handed out live for
// the main thread to change in place. SaveUserData may be called from any
// thread: it takes its copy of the lists on the main thread and writes it
// under m_lock, and a copy older than one already written is not written.
// A save that did not reach the disk (a full disk, a folder that cannot be
// written) answers false with the reason: what comes next must not act as
// if the state were kept.
class CoreObj {
public:
    using List = std::vector<std::string>;

    // The process's store, created and loaded on the first call.
    static CoreObj& sharedCoreObj();

    // A store over the given defaults, loaded at once. mainLoop is where the
    // lists live (null: the calling thread of every operation is taken as
    // the main thread).
    CoreObj(platform::UserDefaults& defaults, platform::RunLoop* mainLoop);
    CoreObj(const CoreObj&) = delete;
    CoreObj& operator=(const CoreObj&) = delete;

    bool SaveUserData(std::string* error = nullptr);
    void LoadUserData();

    void MoveObjectAtIndexToEndOfList(std::size_t index);
    // newPosition -1 means the end.
    void MoveObjectAtIndexToPosition(std::size_t index, int newPosition);

    bool AddProjectFromOutside(const std::string& name);
    bool ProjectComeFormOutside(const std::string& name) const;
    bool RemoveOutsideProjectFromList(const std::string& name);
    bool AddProjectSample(const std::string& name);
    bool ProjectIsSample(const std::string& name) const;
    bool RemoveSampleProjectFromList(const std::string& name);
    bool AddProjectFromUser(const std::string& name);
    bool ProjectIsFromUser(const std::string& name) const;
    bool RemoveUserProjectFromList(const std::string& name);

    List& projectList() { return m_projectList; }
    List& projectIDList() { return m_projectIDList; }
    List& projectStatusList() { return m_projectStatusList; }
    List& projectOutsideList() { return m_projectOutsideList; }
    List& projectSampleList() { return m_projectSampleList; }
    List& projectUserList() { return m_projectUserList; }
    void setProjectList(List list) { m_projectList = std::move(list); }
    void setProjectIDList(List list) { m_projectIDList = std::move(list); }
    void setProjectStatusList(List list) { m_projectStatusList = std::move(list); }
    void setProjectOutsideList(List list) { m_projectOutsideList = std::move(list); }
    void setProjectSampleList(List list) { m_projectSampleList = std::move(list); }
    void setProjectUserList(List list) { m_projectUserList = std::move(list); }

    bool firstLaunch() const { return m_firstLaunch.load(); }
    bool firstCapture() const { return m_firstCapture.load(); }
    bool giroIsActive() const { return m_giroIsActive.load(); }
    void setFirstLaunch(bool value) { m_firstLaunch.store(value); }
    void setFirstCapture(bool value) { m_firstCapture.store(value); }
    void setGiroIsActive(bool value) { m_giroIsActive.store(value); }
    // Empty when absent (saved data without a token).
    std::string deviceToken() const;
    void setDeviceToken(const std::string& token);

private:
    struct Snapshot {
        std::uint64_t sequence = 0;
        std::string deviceToken;
        bool firstLaunch = false;
        bool firstCapture = false;
        bool giroIsActive = false;
        List lists[6];
    };

    Snapshot takeSnapshot();
    // The six lists in the order of their keys.
    std::array<List*, 6> allLists();
    void runOnMainThread(const std::function<void()>& task) const;

    platform::UserDefaults& m_defaults;
    platform::RunLoop* m_mainLoop;
    std::mutex m_lock;
    std::uint64_t m_lastWrittenSequence = 0;
    // The answer of the last write, for a save overtaken by a newer one.
    bool m_lastWriteKept = true;
    std::string m_lastWriteError;
    std::uint64_t m_nextSequence = 1;

    mutable std::mutex m_tokenLock;
    std::string m_deviceToken = "NoToken";
    std::atomic<bool> m_firstLaunch{true};
    std::atomic<bool> m_firstCapture{true};
    std::atomic<bool> m_giroIsActive{false};

    List m_projectList;
    List m_projectIDList;
    List m_projectStatusList;
    List m_projectOutsideList;
    List m_projectSampleList;
    List m_projectUserList;
};

} // namespace tamblin::storage
