// The one-look reader of plain number and face lines against the formats'
// own scan: a line it takes must give what the format gives, bit for bit,
// on lines made plain and then spoiled at random, so that the lines just
// inside and just outside its form are both met often.
#include "Engine/PlainLine.h"
#include "Engine/FaceLine.h"
#include "Engine/LineScan.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tamblin::engine {
namespace {

// The line, its "\n", another line and digits after it: a reader that ran
// past the line's end would take them.
std::string inWindow(const std::string& line) { return line + "\n9 9 9 9\n" + std::string(PlainLine::kWindow, '7'); }

std::string randomNumber(std::mt19937& random)
{
    std::string number = random() % 3 == 0 ? "-" : "";
    const int integerDigits = 1 + int(random() % 4);
    const int fractionDigits = 1 + int(random() % 7);
    for (int k = 0; k < integerDigits; ++k)
        number += char('0' + random() % 10);
    number += '.';
    for (int k = 0; k < fractionDigits; ++k)
        number += char('0' + random() % 10);
    return number;
}

std::string randomVertex(std::mt19937& random, int form)
{
    const auto index = [&] {
        const unsigned kind = random() % 20;
        return std::to_string(kind == 0 ? random() % 100000000 : kind < 7 ? random() % 10 : random() % 2000000);
    };
    switch (form) {
    case 0:
        return index();
    case 1:
        return index() + "/" + index();
    case 2:
        return index() + "//" + index();
    default:
        return index() + "/" + index() + "/" + index();
    }
}

// One character after the keyword replaced, removed or doubled, or
// something put after the line, in half the lines.
void spoil(std::mt19937& random, std::string& line, size_t keyword)
{
    static const std::string kPieces = std::string(" \t\r.-+/e0919x\n") + '\0';
    if (random() % 2 == 0 || line.size() <= keyword + 1)
        return;
    const size_t at = keyword + random() % (line.size() - keyword);
    switch (random() % 4) {
    case 0:
        line[at] = kPieces[random() % kPieces.size()];
        break;
    case 1:
        line.erase(at, 1);
        break;
    case 2:
        line.insert(at, 1, line[at]);
        break;
    default:
        line += kPieces[random() % kPieces.size()];
        break;
    }
    // Lines from a block never hold their own "\n" inside.
    if (const size_t newline = line.find('\n'); newline != std::string::npos)
        line.resize(newline);
}

std::vector<float> floatsByScan(const std::string& line, size_t keyword, size_t count)
{
    ScanCursor cursor(std::string_view(line.c_str()), keyword);
    std::vector<float> values;
    float value = 0;
    while (values.size() < count && cursor.readFloat(value))
        values.push_back(value);
    return values;
}

// Lines the random spoiling seldom makes: two changes that keep the
// counts of spaces and dots right, vertices of mixed forms.
TEST(PlainLine, CornerCasesAreTakenAsTheFormatTakesThemOrLeft)
{
    for (const std::string line : {"v 1.2.3 45 6.7", "v 12 3.4.5 6.7", "v 1.5 -2.5 3.5", "v -0.000000 0.5 1.0",
                                   "v 1234.567 1.5 2.5", "v 1.5 2.5 3.", "v .5 2.5 3.5", "v 1.5  2.5 3.5"}) {
        SCOPED_TRACE(line);
        const std::string window = inWindow(line);
        float values[3] = {};
        if (PlainLine::readNumbers<3, true>(window.data() + 1, values)) {
            const std::vector<float> scanned = floatsByScan(line, 1, 3);
            ASSERT_EQ(scanned.size(), 3u);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(values[k]), std::bit_cast<uint32_t>(scanned[k]));
        }
    }
    for (const std::string line :
         {"f 1 2/3 4", "f 1/2 3//4 5/6", "f 1/2/3 4/5/6 7//8", "f 1//2 3//4 5//6", "f 0 0 0", "f 1 2 3/4", "f 12345678 1 2"}) {
        SCOPED_TRACE(line);
        const std::string window = inWindow(line);
        Face face{};
        if (PlainLine::readFace(window.data() + 1, face.data())) {
            Face scanned{};
            ASSERT_TRUE(readFaceLine(line.c_str(), scanned));
            EXPECT_EQ(face, scanned);
        }
    }
}

TEST(PlainLine, NumberLinesItTakesReadAsTheirFormatReadsThem)
{
    std::mt19937 random(11);
    int taken = 0, declined = 0;
    for (int i = 0; i < 200000; ++i) {
        const bool texture = i % 2 == 1;
        const size_t count = texture ? 2 : 3;
        std::string line = texture ? "vt" : "v";
        for (size_t k = 0; k < count; ++k)
            line += " " + randomNumber(random);
        spoil(random, line, texture ? 2 : 1);
        SCOPED_TRACE(line);
        const std::string window = inWindow(line);
        const char* at = window.data() + (texture ? 2 : 1);
        float values[3] = {};
        const char* next = texture ? PlainLine::readNumbers<2, true>(at, values) : PlainLine::readNumbers<3, true>(at, values);
        const char* checked
            = texture ? PlainLine::readNumbers<2, false>(at, nullptr) : PlainLine::readNumbers<3, false>(at, nullptr);
        ASSERT_EQ(checked, next) << "checking a line must take it as reading it does";
        if (!next) {
            ++declined;
            continue;
        }
        ++taken;
        ASSERT_EQ(next, window.data() + line.size() + 1);
        const std::vector<float> scanned = floatsByScan(line, texture ? 2 : 1, count);
        ASSERT_EQ(scanned.size(), count);
        for (size_t k = 0; k < count; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(values[k]), std::bit_cast<uint32_t>(scanned[k])) << "number " << k;
    }
    EXPECT_GT(taken, 50000);
    EXPECT_GT(declined, 50000);
}

TEST(PlainLine, FaceLinesItTakesReadAsTheirFormatsReadThem)
{
    std::mt19937 random(12);
    int taken = 0, declined = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = "f";
        const int form = int(random() % 4);
        for (int k = 0; k < 3; ++k)
            line += " " + randomVertex(random, random() % 8 == 0 ? int(random() % 4) : form);
        spoil(random, line, 1);
        SCOPED_TRACE(line);
        const std::string window = inWindow(line);
        Face face{};
        const char* next = PlainLine::readFace(window.data() + 1, face.data());
        if (!next) {
            ++declined;
            continue;
        }
        ++taken;
        ASSERT_EQ(next, window.data() + line.size() + 1);
        Face scanned{};
        ASSERT_TRUE(readFaceLine(line.c_str(), scanned));
        ASSERT_EQ(face, scanned);
    }
    EXPECT_GT(taken, 25000);
    EXPECT_GT(declined, 40000);
}

} // namespace
} // namespace tamblin::engine
