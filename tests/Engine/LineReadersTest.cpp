// The one-pass readers of face and number lines against the scan of the
// formats they stand for: every line must give the same answer and the same
// numbers, on hand-picked corner cases and on many random lines made of the
// characters that matter.
#include "Engine/FaceLine.h"
#include "Engine/LineScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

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
            ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
    }
}

} // namespace
} // namespace tamblin::engine
