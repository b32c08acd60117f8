/*
 * Tests SequenceDescription::parse, which reads a capture sequence's JSON text into width, height,
 * frame rate, frames and stills. It also tests SequenceSource::open, which reads the same from a
 * folder's sequence.json. The description helper builds one valid text, and each failure case
 * swaps in a bad size, frames array or trailing part. Parse must then fail, naming the path of the
 * offending key in its error.
 */
#include "platform/camera/SequenceDescription.h"
#include "platform/camera/FrameSources.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace tamblin::platform::camera {
namespace {

// A whole description with every key; cases replace one part of it.
std::string description(const std::string& size = R"("width":64,"height":48)",
                        const std::string& frames = R"([{"image":"a.png","time":0.5,"attitude":{"m11":2,"yaw":1.5}},
                                                        {"image":"b.png","attitude":{}}])",
                        const std::string& rest = R"("frameRate":25,"stills":[{"time":1,"image":"s.jpg"}])")
{
    // The format and version keys are fixed. With the default arguments the text opens
    // {"format":"tamblin-capture-sequence","version":1,"width":64,"height":48,"frames":[...
    return R"({"format":"tamblin-capture-sequence","version":1,)" + size + R"(,"frames":)" + frames + "," + rest + "}";
}

TEST(SequenceDescription, ReadsEveryValueTheFormatGives)
{
    std::string error;
    const auto parsed = SequenceDescription::parse(description(), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->width, 64);
    EXPECT_EQ(parsed->height, 48);
    EXPECT_EQ(parsed->frameRate, 25);
    ASSERT_EQ(parsed->frames.size(), 2u);
    EXPECT_EQ(parsed->frames[0].image, "a.png");
    EXPECT_EQ(parsed->frames[0].time, 0.5);
    ASSERT_TRUE(parsed->frames[0].attitude);
    // The key m11 is read into m[0].
    EXPECT_EQ(parsed->frames[0].attitude->m[0], 2);
    EXPECT_EQ(parsed->frames[0].attitude->m[4], 0); // absent entries are 0
    EXPECT_EQ(parsed->frames[0].attitude->yaw, 1.5);
    // An empty attitude object reads as no attitude at all.
    EXPECT_FALSE(parsed->frames[1].attitude);
    ASSERT_EQ(parsed->stills.size(), 1u);
    EXPECT_EQ(parsed->stills[0].image, "s.jpg");
    EXPECT_EQ(parsed->stills[0].time, 1);
}

// Values of the wrong type or range are refused with the key that holds
// them, never with an exception out of the JSON library.
TEST(SequenceDescription, WrongTypesAndRangesAreRefusedByName)
{
    // Nested values are named by path, for example "frames[0].image". An image path using .. is
    // refused like a wrong type, null counts as a wrong type, and 64.5, 1e12 and -64 are all
    // refused for width. A wrong format or version is reported as needing version 1, and text that
    // is not a whole JSON object is reported as such.
    const struct {
        std::string text;
        std::string named;
    } cases[] = {
        {description(R"("width":"640","height":48)"), "\"width\""},
        {description(R"("width":64,"height":null)"), "\"height\""},
        {description(R"("width":64.5,"height":48)"), "\"width\""},
        {description(R"("width":1e12,"height":48)"), "\"width\""},
        {description(R"("width":-64,"height":48)"), "\"width\""},
        {description(R"("width":64,"height":48)", "[1]"), "\"frames[0]\""},
        {description(R"("width":64,"height":48)", R"({"image":"a.png"})"), "\"frames\""},
        {description(R"("width":64,"height":48)", R"("a.png")"), "\"frames\""},
        {description(R"("width":64,"height":48)", R"([{"image":7}])"), "\"frames[0].image\""},
        {description(R"("width":64,"height":48)", R"([{"image":"../a.png"}])"), "\"frames[0].image\""},
        {description(R"("width":64,"height":48)", R"([{"image":".."}])"), "\"frames[0].image\""},
        {description(R"("width":64,"height":48)", R"([{"image":"a.png","time":"0"}])"), "\"frames[0].time\""},
        {description(R"("width":64,"height":48)", R"([{"image":"a.png","attitude":[1]}])"), "\"frames[0].attitude\""},
        {description(R"("width":64,"height":48)", R"([{"image":"a.png","attitude":{"m11":1,"m22":"1"}}])"),
         "\"frames[0].attitude.m22\""},
        {description(R"("width":64,"height":48)", "[]", R"("frameRate":"30")"), "\"frameRate\""},
        {description(R"("width":64,"height":48)", "[]", R"("frameRate":1e300)"), "\"frameRate\""},
        {description(R"("width":64,"height":48)", "[]", R"("frameRate":0)"), "\"frameRate\""},
        {description(R"("width":64,"height":48)", "[]", R"("stills":{"time":1})"), "\"stills\""},
        {description(R"("width":64,"height":48)", "[]", R"("stills":[{"image":"s.jpg","time":[]}])"), "\"stills[0].time\""},
        {R"({"format":"tamblin-capture-sequence","version":"1"})", "version 1"},
        {R"({"format":7,"version":1})", "version 1"},
        {"[1,2]", "JSON object"},
        {"{\"width\":", "JSON object"},
    };
    // Every case must fail, and the error must contain the named key. For example, a string inside
    // the matrix is named as "frames[0].attitude.m22".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(SequenceDescription::parse(c.text, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(SequenceDescription, OpeningAFolderNamesItsFileInTheError)
{
    test::TempDir dir;
    // The folder's sequence.json gives width as a string.
    test::writeFile(dir.file("sequence.json"), description(R"("width":"640","height":48)"));
    std::string error;
    EXPECT_FALSE(SequenceSource::open(dir.path(), &error));
    // The error is the file's path, a colon and a space, then parse's message, which gives the
    // allowed range 1 to 16384.
    EXPECT_EQ(error, dir.file("sequence.json") + ": \"width\" must be a whole number from 1 to 16384");
    error.clear();
    // A path holding no sequence.json gives a different message.
    EXPECT_FALSE(SequenceSource::open(dir.file("absent"), &error));
    EXPECT_NE(error.find("no readable sequence.json"), std::string::npos) << error;
}

} // namespace
} // namespace tamblin::platform::camera
