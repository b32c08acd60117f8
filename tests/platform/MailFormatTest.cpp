/*
 * Checks formatRfc5322 in two ways. It measures header line lengths and encoded-word lengths, and
 * looks for an injected Bcc header. It then parses the message with Python's email package under
 * policy.default to confirm that the subject and the attachment name decode unchanged with no
 * defects. readBackWithPython writes the message and a script to a temporary folder, runs python3
 * through the shell, and collects the script's tab-separated output into a map.
 */
#include "platform/Mail.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace tamblin::platform {
namespace {

// Python's email package reads the written message back: an independent
// reader decides whether the subject and the attachment's name survive.
std::map<std::string, std::string> readBackWithPython(const std::string& message)
{
    test::TempDir dir;
    test::writeFile(dir.file("mail.eml"), message);
    // The script prints the subject, each attachment's filename and content-type name, and a total
    // of the defects found while walking the message.
    test::writeFile(dir.file("read.py"), R"(
import sys
from email import policy
from email.parser import BytesParser
message = BytesParser(policy=policy.default).parse(open(sys.argv[1], 'rb'))
print("subject\t" + message["subject"])
for part in message.iter_attachments():
    print("filename\t" + part.get_filename())
    print("name\t" + part.get_param("name", header="content-type"))
print("defects\t" + str(len(message.defects) + sum(len(p.defects) for p in message.walk())))
)");
    // Paths are single-quoted for the shell, and the command must exit with status 0.
    EXPECT_EQ(test::runShell("python3 '" + dir.file("read.py") + "' '" + dir.file("mail.eml") + "' > '" + dir.file("out") + "'"),
              0);
    std::map<std::string, std::string> fields;
    std::istringstream lines(test::readFile(dir.file("out")));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        // Each line is split at its first tab. A repeated key keeps its last value, and each case
        // has only one attachment.
        fields[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return fields;
}

TEST(MailFormat, SubjectsAndAttachmentNamesSurviveAnIndependentReader)
{
    std::string longSubject;
    // Twelve repeats of text with two-byte umlauts and ß and a four-byte emoji force the encoded
    // subject to be folded. The split must fall between characters, never inside one.
    for (int i = 0; i < 12; ++i) {
        longSubject += "Schöne Grüße 🏰 ";
    }
    longSubject += "Ende";
    struct Case {
        const char* name;
        std::string subject;
        std::string fileName;
    };
    const Case cases[] = {
        {"plain", "My 3D scene", "scene.3dp"},
        {"long non-ASCII subject, cut between characters", longSubject, "scene.3dp"},
        {"non-ASCII file name", "Burg", "Schloß.3dp"},
        {"quote and backslash in the file name", "x", "a\"b\\c.3dp"},
        {"line end in the subject", "one\r\nBcc: someone@example.com", "scene.3dp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.subject = c.subject;
        message.htmlBody = "<p>body</p>";
        message.attachments.push_back({c.fileName, "application/3dp", "bytes"});
        // Fixed sender, date, message id and boundary keep the output identical from run to run.
        const std::string text = formatRfc5322(message, "Tamblin <tamblin@localhost>", "Sun, 13 Dec 2026 18:00:00 +0000",
                                               "id@localhost", "BOUNDARY");
        // Header lines stay within 78 characters, encoded words within 75.
        const std::string header = text.substr(0, text.find("\r\n\r\n"));
        std::istringstream lines(header);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 79u) << line; // with its CR
        }
        const std::string opening = "=?UTF-8?B?";
        // Each encoded word is measured from its opening "=?UTF-8?B?" to the end of its closing
        // "?=".
        for (std::size_t at = header.find(opening); at != std::string::npos; at = header.find(opening, at + 1)) {
            const std::size_t closing = header.find("?=", at + opening.size());
            ASSERT_NE(closing, std::string::npos);
            EXPECT_LE(closing + 2 - at, 75u);
        }
        // A CR LF inside the subject must not begin a header line of its own.
        EXPECT_EQ(header.find("\r\nBcc:"), std::string::npos);

        const auto fields = readBackWithPython(text);
        const std::string expectedSubject
            = c.subject.find('\r') == std::string::npos ? c.subject : "one  Bcc: someone@example.com";
        EXPECT_EQ(fields.at("subject"), expectedSubject);
        EXPECT_EQ(fields.at("filename"), c.fileName);
        EXPECT_EQ(fields.at("name"), c.fileName);
        // The count arrives as text, so a message without defects reads "0".
        EXPECT_EQ(fields.at("defects"), "0");
    }
}

} // namespace
} // namespace tamblin::platform
