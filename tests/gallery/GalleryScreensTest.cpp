/*
 * Checks the gallery screens and their text helpers without a server. It first tests the pure
 * rules: category names, dates, likes wording, per-field typing, and what tags and descriptions
 * become when sent. It then drives the item, edit, category and capture screens through their
 * widgets, and writes and reads back the metadata file. Screens report to delegates, so each test
 * plugs in a small recorder that logs calls as strings or values and compares the log.
 * Confirmation questions go through the shared alert sink: AlertsFixture swaps in a recording one,
 * and tests answer its questions by button index to drive what the screen does next.
 */
#include "gallery/CaptureInfoViewController.h"
#include "gallery/GalleryCategories.h"
#include "gallery/GalleryCategoryViewController.h"
#include "gallery/GalleryEditItemViewController.h"
#include "gallery/GalleryItemViewController.h"
#include "gallery/GalleryProjectFiles.h"
#include "gallery/GalleryTextRules.h"
#include "gallery/GuardedTextFields.h"
#include "gallery/MyNavigationViewController.h"
#include "platform/Alerts.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tamblin::gallery {
namespace {

// Gives each test its own recording sink as the shared one. TearDown resets the shared pointer
// because the sink dies with the fixture, and a later alert would otherwise reach a destroyed
// object.
class AlertsFixture : public ::testing::Test {
protected:
    platform::RecordingAlerts alerts;
    void SetUp() override { platform::Alerts::setShared(&alerts); }
    void TearDown() override { platform::Alerts::setShared(nullptr); }
    // Gives "" when nothing was shown, so a missing alert fails the comparison instead of calling
    // back() on an empty list.
    std::string lastMessage() const { return alerts.shown().empty() ? "" : alerts.shown().back().alert.message; }
};

TEST(GalleryTexts, CategoryDateAndLikes)
{
    // The text after the '>' is the shown category; with no '>' the whole string comes back.
    EXPECT_EQ(lastCategoryPart("Korvex>animals"), "animals");
    EXPECT_EQ(lastCategoryPart("animals"), "animals");
    EXPECT_EQ(dateWithoutTime("2013-01-01 10:00:00"), "2013-01-01");
    // A date part must come before the time: "10:00:00" and "1:00:00:0" both give "" rather than a
    // fragment.
    EXPECT_EQ(dateWithoutTime("10:00:00"), "");
    EXPECT_EQ(dateWithoutTime("1:00:00:0"), "");
    // Singular wording is used only for exactly 1; 0 takes the plural.
    EXPECT_EQ(likesText(1), "1 person likes this");
    EXPECT_EQ(likesText(0), "0 people like this");
    EXPECT_EQ(likesText(12), "12 people like this");
}

// Each row asks whether inserting replacement at position into current is allowed for that field.
// A lone refused character such as "&" is rejected, while a pasted run that also holds allowed
// characters passes, and an empty replacement is a deletion. Descriptions take quotes and angle
// brackets. Tags take one space after a word and take "_", but refuse a second space, a tab, "-"
// and "<>".
TEST(GalleryTexts, EntryRulesPerField)
{
    struct Case {
        TextField field;
        QString current;
        int position;
        QString replacement;
        bool accepted;
    };
    const Case cases[] = {
        {TextField::Name, "", 0, "Teapot", true},
        {TextField::Name, "Tea", 3, "&", false},
        {TextField::Name, "Tea", 3, "&pot", true}, // holds allowed characters
        {TextField::Name, "Tea", 3, "\n", false},
        {TextField::Name, "Tea", 3, "", true}, // a deletion
        {TextField::Description, "", 0, "It's \"mine\" <b>!", true},
        {TextField::Tags, "red", 3, " ", true},
        {TextField::Tags, "red ", 4, " ", false}, // a space after a space
        {TextField::Tags, "red ", 4, "\t", false},
        {TextField::Tags, "red", 3, "-", false},
        {TextField::Tags, "red", 3, "_x", true},
        {TextField::Tags, "red", 3, "<>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acceptsReplacement(c.field, c.current, c.position, c.replacement), c.accepted)
            << c.current.toStdString() << " + '" << c.replacement.toStdString() << "'";
    }
    // Sending splits tags on any run of spaces or line breaks, drops empty pieces at the ends and
    // joins with commas, so "  red   car\nfast " becomes "red,car,fast". Descriptions turn each
    // "\n" or "\r\n" into one space and lose their outer spaces.
    EXPECT_EQ(tagsForSending("red car"), "red,car");
    EXPECT_EQ(tagsForSending("  red   car\nfast "), "red,car,fast");
    EXPECT_EQ(trimmedDescription(" one\ntwo\r\nthree "), "one two three");
}

TEST(GalleryTexts, TypedAndPastedTextFollowsTheRules)
{
    QLineEdit tags;
    guardLineEdit(&tags, TextField::Tags);
    // keyClicks sends one key at a time, so each character meets the single-character rules above:
    // the second space here, like the "&" in "A&B" below, is dropped.
    QTest::keyClicks(&tags, "red  car");
    EXPECT_EQ(tags.text(), "red car"); // the second space was refused
    QLineEdit name;
    guardLineEdit(&name, TextField::Name);
    QTest::keyClicks(&name, "A&B");
    EXPECT_EQ(name.text(), "AB");
    DescriptionEdit description;
    description.setDescriptionText("first");
    // The cursor is moved to the end so the typed text is appended to the loaded "first".
    description.moveCursor(QTextCursor::End);
    QTest::keyClicks(&description, " line");
    QTest::keyClick(&description, Qt::Key_Return);
    EXPECT_EQ(description.toPlainText(), "first line"); // return ends editing instead
}

TEST_F(AlertsFixture, ItemScreenLikesFlagAndButtons)
{
    // The navigation screen owns the item screen.
    auto* screen = new GalleryItemViewController("1003", "Fern 1", "ada");
    // The navigation controller returned by the screen owns it, so this unique_ptr frees both at
    // the end, and the raw screen pointer is never deleted on its own.
    std::unique_ptr<MyNavigationViewController> navigation(screen->navigation());
    GalleryItemViewController& item = *screen;
    // Download is off before the screen has a description and picture count; the loop below sets
    // both, and it is on afterwards.
    EXPECT_FALSE(item.downloadButton()->isEnabled());
    struct Case {
        int likes;
        QStringList by;
        QString text;
        bool likesEnabled;
    };
    // Every row sets the same description again; the likes button is off only when nobody likes
    // the item.
    for (const Case& c : {Case{1, {"ada"}, "1 person likes this", true}, Case{0, {}, "0 people like this", false},
                          Case{3, {"a", "b", "c"}, "3 people like this", true}}) {
        item.setLikes(c.likes, c.by);
        item.setDescription("desc", "fern,green", "Korvex>plant", "2013-04-04 10:03:00", "ada");
        item.setNumberOfPictures(2);
        EXPECT_EQ(item.likesButton()->text(), c.text);
        EXPECT_EQ(item.likesButton()->isEnabled(), c.likesEnabled) << c.likes;
    }
    // After the loop the widgets hold the last values: the category button shows only the part
    // after '>', the date label drops the time, and the tags field can't be edited on this screen.
    EXPECT_EQ(item.categorySearchButton()->text(), "plant");
    EXPECT_EQ(item.dateLabel()->text(), "2013-04-04");
    EXPECT_EQ(item.picturesLabel()->text(), "2");
    EXPECT_TRUE(item.downloadButton()->isEnabled());
    EXPECT_TRUE(item.tagsField()->isReadOnly());

    // Logs only cancel, like, flag and artist calls; the flag and artist entries carry their
    // argument so the test sees which asset and which member.
    struct Flags : GalleryItemViewControllerDelegate {
        std::vector<std::string> calls;
        void galleryItemViewControllerDidCancel(GalleryItemViewController&) override { calls.push_back("cancel"); }
        void galleryItemViewControllerLikeAsset(GalleryItemViewController&, const QString&) override { calls.push_back("like"); }
        void galleryItemViewControllerFlagAsset(GalleryItemViewController&, const QString& id) override
        {
            calls.push_back("flag " + id.toStdString());
        }
        void galleryItemViewControllerSearchForArtist(GalleryItemViewController&, const QString& a) override
        {
            calls.push_back("artist " + a.toStdString());
        }
        void galleryItemViewControllerSearchForCategory(GalleryItemViewController&, const QString&) override { }
        void galleryItemViewControllerDownload(GalleryItemViewController&, const QString&) override { }
    } delegate;
    item.setDelegate(&delegate);
    // Flagging first asks, with Cancel at index 0 and Flag Content at 1. Answering 0 reaches no
    // delegate; asking again and answering 1 sends the screen's own asset id "1003" from the
    // constructor.
    item.flag();
    // ASSERT stops the test before shown()[0] could index an empty list.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(lastMessage(), "Are you sure you want to Flag this content?");
    EXPECT_EQ(alerts.shown()[0].alert.buttons, (std::vector<std::string>{"Cancel", "Flag Content"}));
    alerts.answer(0);
    EXPECT_TRUE(delegate.calls.empty());
    item.flag();
    alerts.answer(1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"flag 1003"}));

    // The likes list: pushed with a back button, a row per member, a row
    // searches for that member.
    item.showLikes();
    // showLikes pushes a second screen onto the same navigation, so depth becomes 2 and a back
    // button appears.
    ASSERT_EQ(item.navigation()->depth(), 2);
    EXPECT_EQ(item.navigation()->backButton()->text().toStdString(), "‹ Back");
    auto* likes = dynamic_cast<GalleryItemLikesViewController*>(item.navigation()->topViewController());
    // The null check keeps the lines below from using a top screen of another type.
    ASSERT_NE(likes, nullptr);
    // The list reflects the last setLikes call, members "a", "b", "c" with one row each in that
    // order, so row 1 is "b" and selecting it searches for that artist.
    EXPECT_EQ(likes->likesLabel()->text(), "3 people like this");
    EXPECT_EQ(likes->likesTableView()->count(), 3);
    likes->selectRow(1);
    EXPECT_EQ(delegate.calls.back(), "artist b");
}

// Keeps each update's changed-field object together with its share flag, and each removed id;
// cancel and download are ignored.
class EditRecorder : public GalleryEditItemViewControllerDelegate {
public:
    std::vector<std::pair<QJsonObject, bool>> updates;
    std::vector<QString> removed;
    void galleryEditItemViewControllerDidCancel(GalleryEditItemViewController&) override { }
    void galleryEditItemViewControllerRemove(GalleryEditItemViewController&, const QString& id) override
    {
        removed.push_back(id);
    }
    void galleryEditItemViewControllerUpdate(GalleryEditItemViewController&, const QString&, const QJsonObject& m,
                                             bool share) override
    {
        updates.emplace_back(m, share);
    }
    void galleryEditItemViewControllerDownload(GalleryEditItemViewController&, const QString&) override { }
};

// The screen starts with name "Owl 1", share on and the values loaded by setDescription; each row
// then overwrites the fields and calls update(). A blank name, tags or description after trimming
// raises one "Missing Data" alert and sends nothing. Otherwise the delegate gets an object holding
// only the keys that differ from the loaded values (title, tags in comma form, description with
// line breaks joined, category by name), plus the share state.
TEST_F(AlertsFixture, EditScreenValidatesAndSendsOnlyWhatChanged)
{
    struct Case {
        const char* what;
        QString name;
        QString tags;
        QString description;
        int category; // -1: none chosen
        bool flipShare;
        QJsonObject sent; // empty with no alert: only the switch
        bool missing;
    };
    // The 10000-character tail checks that a long, markup-laden title is passed on unchanged,
    // neither escaped nor shortened.
    const QString longName(10000, 'x');
    const Case cases[] = {
        {"nothing but the switch", "Owl 1", "owl,scan", "An owl.", -1, true, {}, false},
        {"empty name", "  ", "owl,scan", "An owl.", -1, false, {}, true},
        {"empty tags", "Owl 1", "\n", "An owl.", -1, false, {}, true},
        {"empty description", "Owl 1", "owl,scan", " \n ", -1, false, {}, true},
        {"new name and tags", "Barn owl", "barn owl", "An owl.", -1, false,
         QJsonObject{{"title", "Barn owl"}, {"tags", "barn,owl"}}, false},
        {"description with line ends", "Owl 1", "owl,scan", "A barn\nowl. ", -1, false,
         QJsonObject{{"description", "A barn owl."}}, false},
        {"same category", "Owl 1", "owl,scan", "An owl.", 2, false, {}, false},
        {"new category", "Owl 1", "owl,scan", "An owl.", 11, false, QJsonObject{{"category", "plant"}}, false},
        {"hostile name", "<b>\"Owl\"</b> " + longName, "owl,scan", "An owl.", -1, false,
         QJsonObject{{"title", "<b>\"Owl\"</b> " + longName}}, false},
    };
    for (const Case& c : cases) {
        // Each row starts from a cleared sink and a fresh recorder and screen, so counts belong to
        // that row only.
        alerts.clear();
        EditRecorder recorder;
        GalleryEditItemViewController edit("1009", "Owl 1", false, nullptr);
        edit.setDelegate(&recorder);
        edit.setShare(true);
        edit.setDescription("An owl.", "owl,scan", "Korvex>animals", "2013-10-10 10:09:00", "ada", 0);
        // Update starts disabled; clicking the share switch alone is enough to enable it, as
        // checked below.
        EXPECT_FALSE(edit.updateButton()->isEnabled()) << c.what;
        EXPECT_TRUE(edit.shareSwitch()->isEnabled()) << c.what;
        edit.fields()->nameField()->setText(c.name);
        edit.fields()->tagsField()->setText(c.tags);
        edit.fields()->descriptionField()->setDescriptionText(c.description);
        // -1 keeps the loaded category. 2 is the loaded "animals" entry (see the picker test), so
        // nothing is sent, while 11 sends "plant".
        edit.fields()->setSelectedCategory(c.category);
        if (c.flipShare) {
            edit.shareSwitch()->click();
            EXPECT_TRUE(edit.updateButton()->isEnabled()) << c.what;
        }
        edit.update();
        if (c.missing) {
            ASSERT_EQ(alerts.shown().size(), 1u) << c.what;
            EXPECT_EQ(alerts.shown()[0].alert.title, "Missing Data");
            EXPECT_EQ(lastMessage(), "You must provide a Name, Tag, and Description.");
            EXPECT_TRUE(recorder.updates.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(alerts.shown().empty()) << c.what;
        ASSERT_EQ(recorder.updates.size(), 1u) << c.what;
        EXPECT_EQ(recorder.updates[0].first, c.sent) << c.what;
        // Share was switched on before the edits, so the sent flag is false exactly in the row
        // that clicked the switch once.
        EXPECT_EQ(recorder.updates[0].second, !c.flipShare) << c.what;
    }
}

// The item goes only on the confirming button, and not once its screen has
// closed while the question was open.
TEST_F(AlertsFixture, EditScreenDeletesOnlyWhenConfirmedWhileOpen)
{
    EditRecorder recorder;
    auto edit = std::make_unique<GalleryEditItemViewController>("1009", "Owl 1", false, nullptr);
    edit->setDelegate(&recorder);
    // remove() asks first, with Cancel at 0 and Delete at 1; only answer 1 reports the id.
    edit->remove();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(lastMessage(), "Are you sure you want to Delete this item?");
    EXPECT_EQ(alerts.shown()[0].alert.buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    alerts.answer(0);
    EXPECT_TRUE(recorder.removed.empty());
    edit->remove();
    alerts.answer(1);
    EXPECT_EQ(recorder.removed, std::vector<QString>{"1009"});
    // A third question is left open while the screen is destroyed. answer still returns true
    // because the question existed, yet removed keeps one entry, so the answer no longer reaches
    // the delegate.
    edit->remove();
    edit.reset();
    ASSERT_TRUE(alerts.answer(1));
    EXPECT_EQ(recorder.removed.size(), 1u);
}

TEST(EditScreen, StatusDecidesTheButtons)
{
    struct Case {
        int status;
        bool share, remove, download;
    };
    // The status passed last to setDescription decides: 0 enables share, remove and download, 1
    // disables all three, and 2 leaves only remove.
    for (const Case& c : {Case{0, true, true, true}, Case{1, false, false, false}, Case{2, false, true, false}}) {
        GalleryEditItemViewController edit("1", "x", false, nullptr);
        edit.setDescription("d", "t", "c", "2013-10-10 10:09:00", "ada", c.status);
        EXPECT_EQ(edit.shareSwitch()->isEnabled(), c.share) << c.status;
        EXPECT_EQ(edit.removeButton()->isEnabled(), c.remove) << c.status;
        EXPECT_EQ(edit.downloadButton()->isEnabled(), c.download) << c.status;
    }
}

TEST(CategoryPicker, WithAndWithoutTheAllEntry)
{
    struct Chosen : GalleryCategoryViewControllerDelegate {
        std::string label;
        // -2 is outside both the row range and -1, so an untouched value shows the callback never
        // ran.
        int index = -2;
        void galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController&, const GalleryCategory& c,
                                                            int i) override
        {
            label = c.label;
            index = i;
        }
    };
    // Entry 0 of the 18-entry table is "All Categories". With all set, the picker lists every
    // entry; without it, that entry is left out and the 17 rows start at "Aircraft".
    const auto& table = galleryCategoryTable();
    ASSERT_EQ(table.size(), 18u);
    for (bool all : {true, false}) {
        GalleryCategoryViewController picker(all, table);
        Chosen chosen;
        picker.setDelegate(&chosen);
        EXPECT_EQ(picker.tableView()->count(), all ? 18 : 17);
        EXPECT_EQ(picker.tableView()->item(0)->text(), all ? "All Categories" : "Aircraft");
        // Row 0 is centered whichever entry it holds.
        EXPECT_EQ(picker.tableView()->item(0)->textAlignment(), int(Qt::AlignCenter));
        // Row 1 is table entry 1 with the all entry and entry 2 without it.
        picker.selectRow(1);
        EXPECT_EQ(chosen.label, all ? "Aircraft" : "Animals");
        EXPECT_EQ(chosen.index, all ? 1 : 2); // the place in the whole table
    }
}

TEST_F(AlertsFixture, CaptureFormValidationAndDefaults)
{
    struct Uploads : CaptureInfoViewControllerDelegate {
        int uploads = 0;
        void captureInfoViewControllerDidCancel(CaptureInfoViewController&) override { }
        void captureInfoViewControllerDidUpload(CaptureInfoViewController&) override { ++uploads; }
    };
    struct Case {
        QString name, tags, description;
        int category;
        std::string alert;
        QString sentTags, sentDescription;
    };
    // The name is checked before the category, and -1 is refused as no category. The message text,
    // its doubled space included, must match exactly. Tags or description left empty, or typed as
    // the placeholder word, are both sent as the same default word. The name is trimmed, and tags
    // and description are normalised as in EntryRulesPerField.
    const Case cases[] = {
        {"", "a", "b", 5, "You must provide a Name for the  Capture", {}, {}},
        {"Gnome", "a", "b", -1, "You must specify a category.", {}, {}},
        {"Gnome", "Optional", "Optional", 5, "", "Korvex", "Korvex"},
        {"Gnome", "", "", 5, "", "Korvex", "Korvex"},
        {" Gnome ", "garden gnome", "Red hat\nblue coat", 5, "", "garden,gnome", "Red hat blue coat"},
    };
    for (const Case& c : cases) {
        alerts.clear();
        Uploads delegate;
        CaptureInfoViewController form("2026_12_12_10_00_00", "ada", QImage());
        form.setDelegate(&delegate);
        // Category 5 is preselected and shown as "Collection"; the description is empty, with
        // "Optional" only as placeholder text.
        EXPECT_EQ(form.fields()->selectedCategory(), 5);
        EXPECT_EQ(form.fields()->categoryButton()->text(), "Collection");
        EXPECT_EQ(form.fields()->descriptionField()->toPlainText(), "");
        EXPECT_EQ(form.fields()->descriptionField()->placeholderText(), "Optional");
        EXPECT_FALSE(form.submitButton()->isEnabled());
        form.fields()->nameField()->setText(c.name);
        // Submit follows the trimmed name as it is typed; upload() is still called for an empty
        // name, so its own check runs.
        EXPECT_EQ(form.submitButton()->isEnabled(), !c.name.trimmed().isEmpty());
        form.fields()->tagsField()->setText(c.tags);
        form.fields()->descriptionField()->setDescriptionText(c.description);
        form.fields()->setSelectedCategory(c.category);
        form.upload();
        if (!c.alert.empty()) {
            ASSERT_EQ(alerts.shown().size(), 1u) << c.alert;
            EXPECT_EQ(alerts.shown()[0].alert.title, "Missing Data");
            EXPECT_EQ(lastMessage(), c.alert);
            EXPECT_EQ(delegate.uploads, 0);
            continue;
        }
        EXPECT_EQ(delegate.uploads, 1);
        EXPECT_EQ(form.name(), "Gnome");
        EXPECT_EQ(form.tags(), c.sentTags);
        EXPECT_EQ(form.description(), c.sentDescription);
        // Index 5's name is "collection", in lower case unlike its button label.
        EXPECT_EQ(form.category().name, "collection");
    }
}

TEST(MarketplaceMetadata, HostileTextSurvivesTheRoundTrip)
{
    test::TempDir project;
    // Closing tags, "&", both quote kinds, a newline and 10000 non-ASCII characters would end or
    // corrupt a property list string if written unescaped; the file must still read back equal.
    const QString hostile = "</string><key>x</key> & \"quotes\" 'single'\nnew line " + QString(10000, QChar(0x00e9));
    const QJsonObject metadata = captureMetadata(hostile, hostile, tagsForSending("a b"), "plant");
    ASSERT_TRUE(writeMarketplaceMetadata(project.path(), metadata));
    const QJsonObject back = readMarketplaceMetadata(project.path());
    EXPECT_EQ(back, metadata);
    EXPECT_EQ(back["title"].toString(), hostile);
    // captureMetadata also adds fixed fields: resolution 0, scene status 1 and a software name.
    EXPECT_EQ(back["resolution"].toInt(), 0);
    EXPECT_EQ(back["sceneStatus"].toInt(), 1);
    EXPECT_EQ(back["software"].toString(), "KORVEX_MOBILE");
    EXPECT_EQ(back["tags"].toString(), "a,b");
    // A folder with no metadata reads as an empty object, and a cut-off property list parses to no
    // value rather than a partial one.
    EXPECT_TRUE(readMarketplaceMetadata(project.path() + "/missing").isEmpty());
    EXPECT_FALSE(parsePropertyList("<plist><dict><key>a</key>").has_value());
}

} // namespace
} // namespace tamblin::gallery
