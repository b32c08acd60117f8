/*
 * Checks that log::redact replaces registered secret values, and the values of secret-named fields
 * in query strings, headers and JSON, with [redacted]. It also checks that lines written to a log
 * file pass through the same redaction.
 */
#include "platform/Log.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

TEST(Log, RedactsSecretsAndSecretFields)
{
    log::addSecret("TopSecretValue123");
    const std::pair<std::string, std::string> cases[] = {
        {"key is TopSecretValue123 here", "key is [redacted] here"},
        {"GET /file?clientID=abc&signature=Zm9vYmFy%3D&env=", "GET /file?clientID=abc&signature=[redacted]&env="},
        {"X-Session: 1234-abcd", "X-Session: [redacted]"},
        {"redirect to /done?Session=abcdef", "redirect to /done?Session=[redacted]"},
        {"Authorization: AWS4-HMAC-SHA256", "Authorization: [redacted]"},
        {R"({"SESSION":"G42","OK":1})", R"({"SESSION":"[redacted]","OK":1})"},
        {"plain text stays", "plain text stays"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(log::redact(input), expected) << input;
    }
}

TEST(Log, FileReceivesRedactedLines)
{
    test::TempDir dir;
    log::addSecret("AnotherSecret99");
    log::setFile(dir.file("log.txt"));
    log::info("uses AnotherSecret99 and secret=xyz");
    // The empty path is set before the file is read back.
    log::setFile("");
    const std::string written = test::readFile(dir.file("log.txt"));
    // secret=xyz is hidden by its field name alone, even though xyz was never registered.
    EXPECT_NE(written.find("uses [redacted] and secret=[redacted]"), std::string::npos) << written;
    EXPECT_EQ(written.find("AnotherSecret99"), std::string::npos);
}

} // namespace
} // namespace tamblin::platform
