/*
 * Checks the text helpers used by the cloud client: case-insensitive list lookup, version
 * reduction and comparison against a rules text, and XMLReader's conversion of XML into nested
 * dictionaries and lists. The XML tests cover repeated names, attributes and untrimmed text, bad
 * documents including entity declarations, and the nesting limit, which comes from the caller or
 * from the kXmlMaxDepth setting. The last test builds a very deep tree by hand, to check that
 * freeing it does not overflow the stack.
 */
#include "cloud/MiscUtils.h"
#include "cloud/XMLReader.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

namespace tamblin::cloud {
namespace {

TEST(MiscUtils, StrInListIgnoresCase)
{
    EXPECT_EQ(MiscUtils::StrInList("Uploading", {"uploaded", "uploading"}), 1);
    // A prefix of a list entry does not count as a match.
    EXPECT_EQ(MiscUtils::StrInList("upload", {"uploaded", "uploading"}), 0);
    EXPECT_EQ(MiscUtils::StrInList("x", {}), 0);
}

TEST(MiscUtils, VersionsAreReducedAndCompared)
{
    const std::pair<std::string, std::string> reduced[]
        = {{"1.2.3.4", "1.2.3"}, {"2.0", "2.0"}, {"1.02", "1.2"}, {"3", "3"}, {"1..2", "1.2"}, {"1.x.3", "1.0.3"}};
    for (const auto& [version, expected] : reduced) {
        EXPECT_EQ(MiscUtils::GetReducedVersion(version), expected) << version;
    }
    struct Rule {
        std::string own;
        std::string rules;
        int allowed;
    };
    // Lines other than the ClientValidVersion one are passed over. Text with no such line, or the
    // name with no operator and version, gives 1.
    const Rule rules[] = {
        {"2.9", "ClientValidVersion<3.0", 0},
        {"3.0.1", "ClientValidVersion<3.0", 1},
        {"2.0", "ClientValidVersion>=2.1", 0},
        {"1.2", "ClientValidVersion=1.2.5", 1}, // equal over the shorter length
        {"1.0", "Other=9\n\nClientValidVersion>=0.9\n", 1},
        {"1.0", "no rules here", 1},
        {"1.0", "ClientValidVersion", 1},
    };
    for (const Rule& rule : rules) {
        EXPECT_EQ(MiscUtils::CompareVersionAgainstFile(rule.own, rule.rules), rule.allowed) << rule.own << " / " << rule.rules;
    }
}

TEST(XMLReader, RepeatedNamesBecomeListsAndTextIsKeptAsIs)
{
    std::string error;
    // The two s elements under r become an XmlList of two empty dictionaries, while the single t
    // stays a plain dictionary.
    const auto document = XMLReader::dictionaryForXMLString("<r><s/><s/><t/></r>", &error);
    ASSERT_TRUE(document.has_value()) << error;
    const XmlDictionary* root = entry(*document, "r")->dictionary();
    ASSERT_NE(root, nullptr);
    const XmlList* list = std::get_if<XmlList>(&entry(*root, "s")->value);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE((*list)[0].dictionary()->empty());
    EXPECT_TRUE(entry(*root, "t")->dictionary()->empty());
    EXPECT_EQ(entry(*root, "t")->dictionaries().size(), 1u); // a single one reads as a list of one

    const auto withText = XMLReader::dictionaryForXMLString("<a id=\"7\">\n  <b k=\"v\">x</b>\n</a>", &error);
    ASSERT_TRUE(withText.has_value()) << error;
    const XmlDictionary* a = entry(*withText, "a")->dictionary();
    // Attributes become text entries of their element, so id reads as "7".
    EXPECT_EQ(textEntry(*a, "id"), "7");
    // Whitespace is not trimmed: it reaches the next element that ends.
    EXPECT_EQ(textEntry(*entry(*a, "b")->dictionary(), "text"), "\n  x");
    // a keeps only the newline after </b>, because the text before <b> was handed to b.
    EXPECT_EQ(textEntry(*a, "text"), "\n");
}

TEST(XMLReader, BadDocumentsGiveAnError)
{
    // Entities declared inside the DTD expand into one another: this one would reach 3 × 6 × 6 ×
    // 10 = 1080 characters. The document must still be refused.
    const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;</r>";
    // An unclosed element, plain text and an empty string are errors too, and each failure must
    // leave a non-empty message.
    for (const std::string& text : {std::string("<r><s></r>"), std::string("not xml"), std::string(""), bomb}) {
        std::string error;
        EXPECT_FALSE(XMLReader::dictionaryForXMLString(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Builds depth opening <a> tags and, when closed, as many closing ones; reserve covers the 3 + 4 =
// 7 characters per level.
std::string nested(std::size_t depth, bool closed)
{
    std::string text;
    text.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; closed && i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

std::size_t depthOf(const XmlDictionary& document)
{
    std::size_t depth = 0;
    // Follows the chain of a entries from the top, one per level. The innermost a is an empty
    // dictionary, so the loop stops there.
    for (const XmlDictionary* at = &document; const XmlValue* child = entry(*at, "a"); at = child->dictionary()) {
        ++depth;
    }
    return depth;
}

TEST(XMLReader, DeepNestingIsRefusedWithAClearError)
{
    // A mailed package 200,000 levels deep, closed or cut short, must give an
    // error rather than exhaust the stack.
    for (const bool closed : {true, false}) {
        std::string error;
        // 200,000 levels, closed or cut off, both stop at the 256-level default with the nesting
        // message, not with a generic parse error.
        EXPECT_FALSE(XMLReader::dictionaryForXMLString(nested(200000, closed), &error).has_value());
        EXPECT_NE(error.find("nest deeper than 256 levels"), std::string::npos) << error;
    }
}

TEST(XMLReader, DepthLimitIsTheCallersOrTheSettings)
{
    std::string error;
    // The three-argument form takes the limit from the caller: 40 levels pass, 41 fail, and the
    // message names the line.
    const auto atLimit = XMLReader::dictionaryForXMLString(nested(40, true), 40, &error);
    ASSERT_TRUE(atLimit.has_value()) << error;
    EXPECT_EQ(depthOf(*atLimit), 40u);
    EXPECT_FALSE(XMLReader::dictionaryForXMLString(nested(41, true), 40, &error).has_value());
    EXPECT_NE(error.find("nest deeper than 40 levels at line 1"), std::string::npos) << error;
    // The default: a real package is far shallower than 256 levels.
    EXPECT_TRUE(XMLReader::dictionaryForXMLString(nested(256, true), &error).has_value()) << error;
    // A default-constructed Settings gives 256, the same limit the two-argument form applied to
    // the 256-level document just above.
    EXPECT_EQ(platform::Settings().integer(platform::setting::kXmlMaxDepth), 256);
}

TEST(XMLReader, FreeingAVeryDeepTreeDoesNotRecursePerLevel)
{
    // Half a million levels, alternating dictionaries and lists, would take
    // far more stack to free one call per level than a thread has.
    XmlValue root{XmlDictionary{}};
    XmlValue* at = &root;
    for (int level = 0; level < 500000; ++level) {
        XmlDictionary& dictionary = std::get<XmlDictionary>(at->value);
        dictionary["text"] = XmlValue{std::string("x")};
        if (level % 2 == 0) {
            // Even levels hang the next dictionary under a, and odd levels put it as the only
            // element of a list under b, so freeing must handle both kinds of container.
            at = &dictionary.emplace("a", XmlValue{XmlDictionary{}}).first->second;
        } else {
            XmlList list;
            list.emplace_back(XmlDictionary{});
            at = &std::get<XmlList>(dictionary.emplace("b", XmlValue{std::move(list)}).first->second.value).back();
        }
    }
    // Assigning a string to root destroys the whole chain. The test passes by surviving that
    // destruction without running out of stack.
    root = XmlValue{std::string("freed")};
    EXPECT_EQ(*root.text(), "freed");
}

} // namespace
} // namespace tamblin::cloud
