// Our Signature Version 4 PUT against an S3 server we did not write
// (s3rver from npm, installed by the setup into tools/s3rver).
#include "cloud/ObjectStoreUpload.h"
#include "support/FolderWatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamblin::cloud {
namespace {

// Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back.
// The socket is then closed so the server can bind the port. The function answers 0 if either call
// failed.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

class S3rver {
public:
    // If the program is not installed, the constructor returns early, leaving ready false and pid
    // 0, so the destructor sends no signal.
    explicit S3rver(const test::TempDir& dir) : m_port(freeLoopbackPort())
    {
        const std::string program = std::string(TAMBLIN_SOURCE_DIR) + "/tools/s3rver/node_modules/.bin/s3rver";
        if (!std::filesystem::exists(program)) {
            return;
        }
        std::filesystem::create_directories(dir.file("s3rver-data"));
        test::FolderWatch watch(dir.path());
        // The shell starts the server in the background and writes its pid with $!; the server's
        // output goes to the log that readiness is checked against.
        test::runShell("'" + program + "' -d '" + dir.file("s3rver-data") + "' -a 127.0.0.1 -p " + std::to_string(m_port)
                       + " --configure-bucket tamblin-photos > '" + dir.file("s3rver.log") + "' 2>&1 & echo $! > '"
                       + dir.file("s3rver.pid") + "'");
        // The shell writes the pid file before runShell returns, so the file can be read at once.
        m_pid = std::stoi(test::readFile(dir.file("s3rver.pid")));
        // It says so on its log once it listens.
        m_ready = watch.waitUntil([&] { return test::readFile(dir.file("s3rver.log")).find("listening") != std::string::npos; },
                                  std::chrono::seconds(10));
    }
    ~S3rver()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
        }
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    int m_port;
    int m_pid = 0;
    bool m_ready = false;
};

// The object goes up with our signed PUT and comes back with a plain curl GET; -f makes curl exit
// non-zero on an HTTP error, so exit 0 means the object was served. An unknown key id must be
// refused, and the 403 is reported in PutTransfer.
TEST(S3rver, AcceptsOurSignedPutAndServesTheObjectBack)
{
    test::TempDir dir;
    S3rver server(dir);
    ASSERT_TRUE(server.ready()) << "s3rver did not start; scripts/setup installs it into tools/s3rver";

    test::writeFile(dir.file("photo.jpg"), std::string(300000, 'p'));
    const std::string key = photo_keys::objectKey(photo_keys::photoHash("photo"), 300000, 307200);
    ObjectStoreTarget target;
    target.scheme = "http";
    target.host = "127.0.0.1:" + std::to_string(server.port());
    target.bucket = "tamblin-photos";
    target.keyId = "S3RVER";
    target.secret = "S3RVER";
    std::string error;
    ASSERT_TRUE(putObject(target, key, dir.file("photo.jpg"), &error)) << error;

    ASSERT_EQ(
        test::runShell("curl -sf -o '" + dir.file("back.jpg") + "' 'http://" + target.host + "/tamblin-photos/" + key + "'"), 0);
    EXPECT_EQ(test::readFile(dir.file("back.jpg")), std::string(300000, 'p'));

    target.keyId = "UNKNOWN";
    PutTransfer refused;
    EXPECT_FALSE(putObject(target, key, dir.file("photo.jpg"), &error, &refused));
    EXPECT_EQ(refused.httpStatus, 403);
}

} // namespace
} // namespace tamblin::cloud
