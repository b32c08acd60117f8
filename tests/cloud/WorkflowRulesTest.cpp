// Rules of the workflow that need no service: what a tap does by status, the
// photo size read from a JPEG header, the busy statuses.
#include "cloud/workflow/ActivationRule.h"
#include "cloud/workflow/JpegSize.h"
#include "cloud/workflow/ProjectStatus.h"

#include <gtest/gtest.h>

namespace tamblin::cloud {
namespace {

// Each row pairs a status and a busy project's name with what a tap on "p" must give. The rows
// show that case does not matter ("ERROR", "Uploading", "DOWNLOADED") and that an empty busy name
// means no project is busy. "uploading" or "uploaded" submits when "p" itself is the busy one but
// does nothing when "q" is. A status that would start a submission is refused only when another
// project is busy, while "to_download" asks the service whoever is busy.
TEST(ActivationRule, StatusAndBusyProjectDecideWhatATapDoes)
{
    struct Case {
        const char* status;
        const char* busy;
        Activation expected;
    };
    // The tapped project is "p"; "q" is another one.
    const Case cases[] = {
        {"error", "", Activation::Nothing},           {"ERROR", "q", Activation::Nothing},
        {"to_create", "", Activation::Submit},        {"created", "", Activation::Submit},
        {"to_upload", "", Activation::Submit},        {"cannot_connect", "", Activation::Submit},
        {"Uploading", "p", Activation::Submit},       {"uploaded", "p", Activation::Submit},
        {"uploading", "q", Activation::Nothing},      {"uploaded", "q", Activation::Nothing},
        {"to_create", "q", Activation::RefuseBusy},   {"processing", "q", Activation::RefuseBusy},
        {"downloaded", "", Activation::Open},         {"DOWNLOADED", "q", Activation::Open},
        {"to_download", "q", Activation::AskService}, {"to_download", "", Activation::AskService},
        {"processing", "p", Activation::AskService},  {"processing_cannot_connect", "p", Activation::AskService},
        {"downloading", "p", Activation::AskService},
    };
    for (const Case& c : cases) {
        // The streamed text names the row's status and busy name, so a failing row can be found in
        // the table.
        EXPECT_EQ(activationFor(c.status, c.busy, "p"), c.expected) << c.status << " with busy '" << c.busy << "'";
    }
}

// isBusy ignores case ("UPLOADING" is busy), and the empty status counts as idle. needsCreation
// holds for the empty identifier and for "-1" only: "-2" and an identifier given by the service
// both need no creation.
TEST(ProjectStatus, BusyStatusesAndIdentifiersToCreate)
{
    for (const char* busy : {"uploaded", "UPLOADING", "processing", "downloading", "processing_cannot_connect"}) {
        EXPECT_TRUE(status::isBusy(busy)) << busy;
    }
    for (const char* idle : {"to_create", "created", "to_upload", "to_download", "downloaded", "error", "cannot_connect", ""}) {
        EXPECT_FALSE(status::isBusy(idle)) << idle;
    }
    EXPECT_TRUE(status::needsCreation(""));
    EXPECT_TRUE(status::needsCreation("-1"));
    EXPECT_FALSE(status::needsCreation("-2"));
    EXPECT_FALSE(status::needsCreation("PS1abc"));
}

// Builds the smallest stream jpegSize must read: the start marker, an APP0 segment whose length 6
// counts its own two length bytes plus "JFIF", then a segment with the given marker. That
// segment's length 0x0011 = 17 covers 2 length bytes, 1 precision byte (8), 2 height bytes, 2
// width bytes and 10 filler bytes standing for the component fields.
std::string jpegHeader(unsigned frameMarker, int width, int height)
{
    std::string bytes = "\xFF\xD8";
    // An APP0 segment first, as cameras write.
    bytes += std::string("\xFF\xE0\x00\x06JFIF", 8);
    bytes += '\xFF';
    bytes += static_cast<char>(frameMarker);
    // The length 3 is needed because the literal begins with \x00; the char-pointer constructor
    // would stop there and append nothing.
    bytes += std::string("\x00\x11\x08", 3);
    // Height then width, each big-endian: 720 = 0x02D0 gives the bytes 0x02 and 0xD0.
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    bytes += std::string(10, '\x01');
    return bytes;
}

TEST(JpegSize, FrameHeaderGivesTheSizeAndAnythingElseNone)
{
    // 0xC0 (baseline) and 0xC2 (progressive) must both be read as frame headers.
    const auto baseline = jpegSize(jpegHeader(0xC0, 1280, 720));
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->width, 1280);
    EXPECT_EQ(baseline->height, 720);
    const auto progressive = jpegSize(jpegHeader(0xC2, 640, 360));
    ASSERT_TRUE(progressive);
    EXPECT_EQ(progressive->width, 640);

    const std::string whole = jpegHeader(0xC0, 1280, 720);
    // The first 14 bytes are the 2-byte start marker, the 8-byte APP0 segment, the FF C0 marker
    // and its 2 length bytes, so the cut falls just before the precision and size bytes.
    EXPECT_FALSE(jpegSize(whole.substr(0, 14))) << "cut before the frame header";
    EXPECT_FALSE(jpegSize("PNG not a jpeg"));
    EXPECT_FALSE(jpegSize(""));
    EXPECT_FALSE(jpegSize(jpegHeader(0xC0, 0, 720))) << "a zero width is no picture";
    // A Huffman table segment (C4) is not a frame header: skipped.
    std::string table = "\xFF\xD8";
    // A C4 segment of length 4: two length bytes and two payload bytes. Appending whole.substr(2)
    // drops the second start marker, so the frame header follows the table directly.
    table += std::string("\xFF\xC4\x00\x04\x00\x00", 6);
    table += whole.substr(2);
    ASSERT_TRUE(jpegSize(table));
    // 720 can only come from the frame header after the skipped table segment.
    EXPECT_EQ(jpegSize(table)->height, 720);
}

} // namespace
} // namespace tamblin::cloud
