/*
 * Checks Reachability against a loopback listener on a port the system picks. The one-shot probe
 * must answer true only while something accepts on the host and port. The notifier polls at the
 * configured interval and posts each change of state through a ManualRunLoop, whose tasks run on
 * this thread. Listener owns one socket and releases it on close or destruction.
 */
#include "platform/Reachability.h"
#include "platform/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamblin::platform {
namespace {

// A loopback listener on a free port, closed with the object.
class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays 0, so bind takes any free port, which getsockname then reads back into
        // address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        // If any step failed, the port is left at 0, a value the probe test expects to be refused.
        m_port = listening ? ntohs(address.sin_port) : 0;
    }
    ~Listener() { close(); }
    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Resetting to -1 makes a second close, such as the destructor's after close(), do
            // nothing.
            m_fd = -1;
        }
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(Reachability, ProbeAnswersWhetherTheHostAccepts)
{
    Listener listener;
    EXPECT_TRUE(Reachability::probe("127.0.0.1", listener.port(), std::chrono::milliseconds(500)));
    EXPECT_TRUE(Reachability::probe("localhost", listener.port(), std::chrono::milliseconds(500)));
    const int port = listener.port();
    // Once the listener is closed, the same address and port must be refused.
    listener.close();
    EXPECT_FALSE(Reachability::probe("127.0.0.1", port, std::chrono::milliseconds(500)));
    // Names under .invalid never resolve, so this case covers a failed lookup.
    EXPECT_FALSE(Reachability::probe("no-such-host.invalid", 80, std::chrono::milliseconds(500)));
    EXPECT_FALSE(Reachability::probe("127.0.0.1", 0, std::chrono::milliseconds(500)));
}

TEST(Reachability, NotifierPostsEachFlipToTheLoop)
{
    auto listener = std::make_unique<Listener>();
    Reachability::Config config;
    config.host = "127.0.0.1";
    config.port = listener->port();
    config.pollInterval = std::chrono::milliseconds(20);
    Reachability reachability(config);
    ManualRunLoop loop;
    ASSERT_TRUE(reachability.currentReachabilityStatus());
    std::vector<bool> changes;
    reachability.startNotifier(loop, [&](bool reachable) { changes.push_back(reachable); });
    // Destroying the listener shuts the port, so a later poll should see the host as unreachable.
    listener.reset();
    // This allows up to 200 waits of 10 ms each, about 2 s, for the flip to be posted and run.
    for (int i = 0; i < 200 && changes.empty(); ++i) {
        loop.waitAndRun(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(changes, std::vector<bool>{false});
    EXPECT_FALSE(reachability.lastKnown());
    // After stopping, running what is pending must not add a call, since the state did not flip
    // again.
    reachability.stopNotifier();
    loop.runPending();
    EXPECT_EQ(changes.size(), 1u) << "no flip, no call";
}

} // namespace
} // namespace tamblin::platform
