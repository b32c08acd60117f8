// The one-pass readers of face and number lines against the scan of the
// formats they stand for: every line must give the same answer and the same
// numbers, on hand-picked corner cases and on many random lines made of the
// characters that matter.
#include "Engine/FaceLine.h"
#include "Engine/LineScan.h"
#include "Engine/SentinelCursor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tamblin::engine {
namespace {

// The face formats in the order they are tried, and where the vertex
// numbers sit among each one's values.
std::optional<Face> faceByFormats(std::string_view line)
{
    struct Form {
        const char* format;
        int conversions;
        int slots[3];
    };
    static const Form kForms[] = {{"f%d%d%d", 3, {0, 1, 2}},
                                  {"f%d//%d%d//%d%d//%d", 6, {0, 2, 4}},
                                  {"f%d/%d%d/%d%d/%d", 6, {0, 2, 4}},
                                  {"f%d/%d/%d%d/%d/%d%d/%d/%d", 9, {0, 3, 6}}};
    for (const Form& form : kForms) {
        ScanValues values;
        if (scanLine(line, form.format, values) == form.conversions) {
            Face face;
            for (int k = 0; k < 3; ++k) {
                const int64_t v = values.ints[form.slots[k]];
                face[size_t(k)] = v < INT32_MIN + int64_t(1) || v > INT32_MAX ? -1 : int32_t(v - 1);
            }
            return face;
        }
    }
    return std::nullopt;
}

std::optional<Face> faceInOnePass(std::string_view line)
{
    Face face;
    return readFaceLine(line, face) ? std::optional<Face>(face) : std::nullopt;
}

TEST(FaceLine, AgreesWithTheFormatsOnCornerCases)
{
    const char* lines[] = {
        "f 1 2 3",
        "f 1//1 2//2 3//3",
        "f 1/1 2/2 3/3",
        "f 1/1/1 2/2/2 3/3/3",
        "f1 2 3",
        "f 1 2 3 4",
        "f 1 2 3/4/5",
        "f 1 2 3//",
        "f 1 2",
        "f 1 2 /3",
        "f 1 /2 3",
        "f 1/ 2 3",
        "f 1/ 1 2/ 2 3/ 3",
        "f 1// 1 2// 2 3// 3",
        "f 1/1 2/2 3/3/3",
        "f 1/1 2/2 3/3/",
        "f 1/1 2/2 3/3/x",
        "f 1/1/ 2/2/ 3/3/",
        "f 1/1/1 2/2/2 3/3/",
        "f 1//1 2//2 3//",
        "f 1//1 2//2 3/3",
        "f 1//1/2 2//2 3//3",
        "f 1/1/1/1 2/2/2 3/3/3",
        "f 1/1 2//2 3/3",
        "f 1/1/1 2/2 3/3/3",
        "f -1 +2 -3",
        "f +-1 2 3",
        "f 99999999999999999999999 2 3",
        "f 4294967297 2 3",
        "f 0 2 3",
        "f",
        "f ",
        "fx 1 2 3",
        "f\t1\v2\f3\r",
        "f 1 2 3x",
        "f 1x 2 3",
        "f 1/2x 3/4 5/6",
        "f 1//",
        "f //1 2 3",
        "f 1 2 3 ",
        "g 1 2 3",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(faceInOnePass(line), faceByFormats(line));
    }
}

TEST(FaceLine, AgreesWithTheFormatsOnRandomLines)
{
    std::mt19937 random(21);
    const char pieces[] = {'1', '2', '9', '0', '/', '/', ' ', ' ', '\t', '-', '+', 'x'};
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = "f ";
        const int length = int(random() % 24);
        for (int k = 0; k < length; ++k)
            line += pieces[random() % sizeof pieces];
        SCOPED_TRACE(line);
        const std::optional<Face> expected = faceByFormats(line);
        ASSERT_EQ(faceInOnePass(line), expected);
        accepted += expected.has_value();
    }
    // The random lines must reach the accepting paths too, not only refusals.
    EXPECT_GT(accepted, 1000);
}

// "%f" through the cursor against strtof, which is what it stands for.
TEST(LineScan, FloatsReadAsStrtofReadsThem)
{
    std::mt19937 random(4);
    std::vector<std::string> texts = {"0.5",
                                      "-0.000001",
                                      "16777215",
                                      "16777216",
                                      "16777217",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "0.1234567891",
                                      "0.12345678901",
                                      "1e3",
                                      "1.5e-3",
                                      "-0",
                                      "+0.25",
                                      "1.5x",
                                      "123456.7",
                                      "0.000000000001",
                                      "3.4e38",
                                      "inf",
                                      "nan",
                                      "0x1p3",
                                      "00000000000000000000001.5"};
    for (int i = 0; i < 200000; ++i) {
        char text[64];
        const double value = (double(random()) / random.max() - 0.5) * std::pow(10.0, double(random() % 9) - 3);
        std::snprintf(text, sizeof text, "%.*f", int(random() % 12), value);
        texts.push_back(text);
    }
    // Every digit count and point position the short-decimal path takes.
    for (int i = 0; i < 100000; ++i) {
        const std::string digits = std::to_string(random() % (uint32_t(1) << 24));
        const size_t fraction = std::min<size_t>(random() % 11, digits.size());
        std::string text = (random() % 2 ? "-" : "") + digits;
        if (fraction > 0)
            text.insert(text.size() - fraction, ".");
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ScanCursor cursor(text);
        float read = 0;
        const bool ok = cursor.readFloat(read);
        char* end = nullptr;
        const float expected = std::strtof(text.c_str(), &end);
        ASSERT_EQ(ok, end != text.c_str());
        if (!ok)
            continue;
        ASSERT_EQ(cursor.position(), size_t(end - text.c_str()));
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(read));
        else
            ASSERT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(expected)) << read << " against " << expected;
    }
}

// A line as it lies in a block: its "\n", then another line the reading
// must not run into, then the bytes readable past the block (digits, which
// would be taken if the reading ran into them).
std::string inBlock(const std::string& line) { return line + "\n9 9 9 9\n" + std::string(SentinelCursor::kPadding, '7'); }
const char* blockEnd(const std::string& block) { return block.data() + block.size() - SentinelCursor::kPadding; }

// What ScanCursor reads from the line up to its first zero byte, three
// floats at most; the last element says whether all three read.
std::vector<float> floatsByScan(const std::string& line)
{
    ScanCursor cursor(std::string_view(line.c_str()), 1);
    std::vector<float> values;
    float value = 0;
    while (values.size() < 3 && cursor.readFloat(value))
        values.push_back(value);
    return values;
}

std::optional<std::vector<float>> floatsInPlace(const std::string& line)
{
    const std::string block = inBlock(line);
    SentinelCursor cursor(block.data() + 1, blockEnd(block));
    std::vector<float> values;
    float value = 0;
    while (values.size() < 3 && cursor.readFloat(value))
        values.push_back(value);
    if (cursor.unsure())
        return std::nullopt;
    return values;
}

std::string randomLine(std::mt19937& random, char keyword, std::string_view pieces)
{
    std::string line(1, keyword);
    const int length = int(random() % 24);
    for (int k = 0; k < length; ++k)
        line += pieces[random() % pieces.size()];
    return line;
}

// Reading in place is only worth having if it stands for the full scan:
// whenever it is sure, the answers and numbers must be the full scan's,
// zero bytes, carriage returns and whatever follows the line included.
TEST(SentinelCursor, AgreesWithTheFullScanWheneverItIsSure)
{
    std::mt19937 random(7);
    // Odd rounds: mostly digits, so that runs of eight and more come often.
    const std::string facePieces[] = {std::string("1290//  \t-+x\r") + '\0', "12345678901234567890123/ "};
    const std::string numberPieces[] = {std::string("1290..  \t-+xe\r") + '\0', "12345678901234567890123. -"};
    int sureFaces = 0, sureNumbers = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string face = randomLine(random, 'f', facePieces[i % 2]);
        SCOPED_TRACE(face);
        const std::string block = inBlock(face);
        SentinelCursor cursor(block.data(), blockEnd(block));
        Face inPlace{};
        const bool read = readFaceWith(cursor, inPlace);
        if (!cursor.unsure()) {
            Face scanned{};
            ASSERT_EQ(read, readFaceLine(face.c_str(), scanned));
            if (read) {
                ASSERT_EQ(inPlace, scanned);
            }
            ASSERT_EQ(cursor.nextLine(), block.data() + face.size() + 1);
            sureFaces += read;
        }
        const std::string numbers = randomLine(random, 'v', numberPieces[i % 2]);
        SCOPED_TRACE(numbers);
        if (const auto values = floatsInPlace(numbers)) {
            const std::vector<float> scanned = floatsByScan(numbers);
            ASSERT_EQ(values->size(), scanned.size());
            for (size_t k = 0; k < scanned.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>((*values)[k]), std::bit_cast<uint32_t>(scanned[k]));
            sureNumbers += values->size() == 3;
        }
    }
    // Both kinds must reach lines read whole in place, not only refusals.
    EXPECT_GT(sureFaces, 500);
    EXPECT_GT(sureNumbers, 500);
}

} // namespace
} // namespace tamblin::engine
