/*
 * Drives OglViewController, the viewer screen for one project, against a temporary home folder.
 * Alerts and mail are recorded rather than shown or sent. Main records each delegate call as a
 * string, so tests compare the order of calls. Each test writes a small textured OBJ project under
 * Documents and opens a viewer of one project kind through the fixture's open helper. It then
 * checks the controls, menus and alerts shown, how the mesh is framed, and what mail and export
 * files are written. It also checks how gallery saving and delete reach the delegate.
 * alerts.answer picks a button of the last alert by index.
 */
#include "Engine/view/OglViewController.h"
#include "Engine/view/ProjectDisplayName.h"
#include "platform/Alerts.h"
#include "platform/Mail.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "platform/qt/ElidedLabel.h"
#include "storage/CoreObj.h"
#include "storage/MarketplaceAssetId.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFontMetrics>
#include <QLayout>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using Kind = OglViewController::ProjectKind;

class Main : public OglViewControllerDelegate {
public:
    // Delegate calls in arrival order, as short strings such as "delete <project>".
    std::vector<std::string> calls;
    // When set, runs inside CreateMarketPlaceAssetId, so a test can inspect and act on the viewer
    // while it waits for the gallery.
    std::function<void(const std::string&)> onCreate;
    void OglToGallery() override { calls.push_back("OglToGallery"); }
    void deleteFolderRedrawFlag(const std::string& project, bool) override { calls.push_back("delete " + project); }
    void UpdateProjectList() override { calls.push_back("UpdateProjectList"); }
    void CreateMarketPlaceAssetId(const std::string& project) override
    {
        calls.push_back("create " + project);
        if (onCreate) {
            onCreate(project);
        }
    }
    void ShareToGallery(const std::string& project, bool share) override
    {
        calls.push_back("share " + project + (share ? " yes" : " no"));
    }
    void cancelGalleryRequest() override { calls.push_back("cancel request"); }
    void presentGallerySaveView(OglViewController&) override { calls.push_back("save prompt"); }
    // The fixed link contains & and double quotes, so the mail test can check that both are
    // escaped in the HTML body.
    std::string sceneLinkForProject(const std::string&) override { return "https://scenes.example/F1?a=1&b=\"2\""; }
};

class ViewerScreen : public ::testing::Test {
protected:
    test::TempDir home;
    platform::RecordingAlerts alerts;
    platform::RecordingMail mail;
    // Members are built in declaration order: home exists before defaults takes its file path, and
    // coreObj is built after defaults.
    platform::UserDefaults defaults{home.file("defaults.json")};
    storage::CoreObj coreObj{defaults, nullptr};
    Main main;
    std::string documents;
    // open copies this into Services, so a test must assign it before calling open.
    ExportFileChooser chooseExportFile;

    void SetUp() override
    {
        // Sets TAMBLIN_HOME to the temporary folder, replacing any value. TearDown unsets it and
        // clears the shared alerts so that nothing carries into the next test.
        setenv("TAMBLIN_HOME", home.path().c_str(), 1);
        platform::Alerts::setShared(&alerts);
        documents = home.file("Documents");
        makeProject("2026_12_12_10_00_00");
    }
    void TearDown() override
    {
        platform::Alerts::setShared(nullptr);
        unsetenv("TAMBLIN_HOME");
    }
    std::string folderOf(const std::string& project) const { return documents + "/" + project; }
    void makeProject(const std::string& project)
    {
        fs::create_directories(folderOf(project));
        // A 2 x 2 square in the y = 0 plane, split into two textured triangles with a grey
        // material.
        test::writeFile(folderOf(project) + "/tex.obj",
                        "mtllib tex.mtl\nv -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                        "usemtl grey\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
        test::writeFile(folderOf(project) + "/tex.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
    }
    std::unique_ptr<OglViewController> open(Kind kind, const std::string& project = "2026_12_12_10_00_00",
                                            platform::Mail* composer = nullptr)
    {
        OglViewController::Services services;
        services.view.coreObj = &coreObj;
        // A caller-given composer takes the place of the recording mail, as the outbox test needs.
        services.mail = composer ? composer : &mail;
        services.documents = documents;
        services.chooseExportFile = chooseExportFile;
        auto viewer = std::make_unique<OglViewController>(project, kind, services);
        viewer->setDelegate(&main);
        return viewer;
    }
    // Precondition: at least one alert has been shown, since back() on an empty list is undefined.
    const platform::Alert& lastAlert() const { return alerts.shown().back().alert; }
};

TEST_F(ViewerScreen, ShareSheetAndScreenModePerProjectKind)
{
    struct Case {
        Kind kind;
        bool savedToGallery;
        std::vector<std::string> choices;
        bool bars, sampleLabel, acceptReject;
    };
    const std::vector<std::string> local{"Save Image", "Email Capture", "Cancel"};
    const std::vector<std::string> own{"Save Image", "Email Capture", "Share to Community", "Cancel"};
    // Sample shows the bars and its label. Imported shows only the bars. A fresh Own result hides
    // the bars and shows accept/reject. An Own project already saved to the gallery shows the bars
    // again.
    const Case cases[] = {
        {Kind::Sample, false, local, true, true, false},
        {Kind::Imported, false, local, true, false, false},
        {Kind::Own, false, own, false, false, true}, // a fresh result
        {Kind::Own, true, own, true, false, false},
    };
    for (const Case& c : cases) {
        alerts.clear();
        // The asset id file is removed on every pass so that a saved state does not carry into the
        // next case.
        fs::remove(folderOf("2026_12_12_10_00_00") + "/marketplaceassetid");
        if (c.savedToGallery) {
            ASSERT_TRUE(storage::WriteMarketplaceAssetId(folderOf("2026_12_12_10_00_00"), "5001"));
        }
        auto viewer = open(c.kind);
        EXPECT_EQ(viewer->shareSheetChoices(), c.choices);
        viewer->Share();
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(lastAlert().buttons, c.choices);
        EXPECT_EQ(!viewer->topBar()->isHidden(), c.bars);
        EXPECT_EQ(!viewer->bottomBar()->isHidden(), c.bars);
        EXPECT_EQ(!viewer->sampleLabel()->isHidden(), c.sampleLabel);
        EXPECT_EQ(!viewer->acceptRejectControls()->isHidden(), c.acceptReject);
        bool menuShares = false;
        for (QAction* action : viewer->windowMenu()->actions()) {
            menuShares = menuShares || action->text() == "Share to Community";
        }
        EXPECT_EQ(menuShares, c.kind == Kind::Own);
        // "Share to Community", where offered, opens the gallery's prompt.
        if (c.kind == Kind::Own) {
            // Index 2 is "Share to Community" in the Own list.
            alerts.answer(2);
            EXPECT_EQ(main.calls.back(), "save prompt");
        }
    }
}

// Every screen the viewer is shown on keeps its controls whole: on a
// portrait phone the title shortens in its middle, the fresh result's share
// switch takes a row of its own, and the sample hint wraps.
TEST_F(ViewerScreen, BarsFitTheScreenOnEveryDevice)
{
    const auto textFits = [](const QLabel* label) {
        // True when the label's text, in its own font, is no wider than its content area.
        return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
    };
    const auto inside = [](const QWidget* child, const QWidget* parent) {
        // The child's geometry is in its parent's coordinates, so it is tested against a rectangle
        // at the origin of the parent's size.
        return QRect(QPoint(0, 0), parent->size()).contains(child->geometry());
    };
    const std::string longName = "2026_12_12_10_00_00 the long name of a project";
    makeProject(longName);
    for (const QSize screen :
         {QSize(1024, 768), QSize(768, 1024), QSize(480, 320), QSize(320, 480), QSize(568, 320), QSize(320, 568)}) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        for (const Kind kind : {Kind::Sample, Kind::Own}) {
            auto viewer = open(kind, longName);
            viewer->resize(screen);
            viewer->show();
            for (QWidget* bar : {viewer->topBar(), viewer->bottomBar(), viewer->acceptRejectControls()}) {
                // Activating the layout computes geometry before it is read. Hidden bars are then
                // skipped.
                bar->layout()->activate();
                if (bar->isHidden()) {
                    continue;
                }
                EXPECT_TRUE(inside(bar, viewer.get()));
                std::vector<QRect> taken;
                // Direct children only: each control must lie inside its bar and overlap none of
                // the controls checked before it.
                for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    EXPECT_TRUE(inside(control, bar)) << control->metaObject()->className();
                    for (const QRect& other : taken) {
                        EXPECT_FALSE(other.intersects(control->geometry())) << control->metaObject()->className();
                    }
                    taken.push_back(control->geometry());
                    if (auto* button = qobject_cast<QPushButton*>(control)) {
                        // A button may not be narrower than its size hint.
                        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
                    }
                }
            }
            if (kind == Kind::Own) {
                EXPECT_TRUE(textFits(viewer->shareLabel()));
                // For Own, only the share label's text is checked, and the title and hint checks
                // apply to Sample.
                continue;
            }
            platform::ElidedLabel* title = viewer->titleLabel();
            EXPECT_TRUE(textFits(title));
            // The title reports itself elided exactly when its preferred width exceeds the width
            // it was given.
            EXPECT_EQ(title->isElided(), title->sizeHint().width() > title->width());
            // The title reads the project's name as a person would; cut
            // short, the whole of it is in the tooltip.
            EXPECT_EQ(title->toolTip().toStdString(), title->isElided() ? projectDisplayName(longName) : "");
            QLabel* hint = viewer->sampleLabel();
            EXPECT_TRUE(inside(hint, viewer.get()));
            // The hint must be tall enough for its text wrapped at its current width.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        }
    }
}

// Where the corners of the mesh's box land on the screen, in the
// controller's pixels.
QRectF projectedModel(OglViewController& viewer)
{
    OglView* view = viewer.oglView();
    const ViewCamera& camera = view->engine()->camera();
    const BoundingBox box = view->mesh().boundingBox();
    const Mat4 toEye = camera.modelView();
    const Mat4 p = camera.projection();
    // The bounds start at plus and minus 1e9 so that the first corner replaces both.
    QPointF low(1e9, 1e9);
    QPointF high(-1e9, -1e9);
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose max or min on x, y and z. For example, corner 6 is (min
        // x, max y, max z).
        const Vec3 point{box.min[0] + (corner & 1 ? box.max[0] - box.min[0] : 0),
                         box.min[1] + (corner & 2 ? box.max[1] - box.min[1] : 0),
                         box.min[2] + (corner & 4 ? box.max[2] - box.min[2] : 0)};
        const Vec3 eye = toEye.transformPoint(point);
        // The perspective divide by -eye.z uses only these four projection entries. It matches a
        // perspective matrix whose other x and y terms are zero.
        const float ndcX = (p.at(0, 0) * eye.x + p.at(0, 2) * eye.z) / -eye.z;
        const float ndcY = (p.at(1, 1) * eye.y + p.at(1, 2) * eye.z) / -eye.z;
        // NDC -1..1 maps onto the view's pixels, offset by the view's position. y is flipped
        // because NDC +1 is the top. For example, ndcX 0 lands at x() + width() / 2.
        const QPointF onScreen(view->x() + (ndcX + 1) / 2 * view->width(), view->y() + (1 - ndcY) / 2 * view->height());
        low = QPointF(std::min(low.x(), onScreen.x()), std::min(low.y(), onScreen.y()));
        high = QPointF(std::max(high.x(), onScreen.x()), std::max(high.y(), onScreen.y()));
    }
    return QRectF(low, high);
}

// The scene opens, and comes back at Home, framed in the room the bars
// leave: below the top bar (or the sample's note) and above the bottom bar
// (or the fresh result's controls), on every screen.
TEST_F(ViewerScreen, ModelIsFramedBetweenTheBarsAtOpenAndAfterHome)
{
    // A tall, deep model: its top is what the bars used to clip.
    test::writeFile(folderOf("2026_12_12_10_00_00") + "/tex.obj",
                    "mtllib tex.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 3\nv -1 1 3\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                    "usemtl grey\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
    const auto barsBottom = [](OglViewController& viewer) {
        // QRect::bottom is inclusive, so the first free row is bottom() + 1.
        int y = viewer.topBar()->isHidden() ? 0 : viewer.topBar()->geometry().bottom() + 1;
        if (!viewer.sampleLabel()->isHidden()) {
            y = std::max(y, viewer.sampleLabel()->geometry().bottom() + 1);
        }
        return y;
    };
    const auto barsTop = [](OglViewController& viewer) {
        // Accept/reject is checked first. The top of whichever bar is visible bounds the room, or
        // the full height if neither is.
        for (QWidget* bar : {viewer.acceptRejectControls(), viewer.bottomBar()}) {
            if (!bar->isHidden()) {
                return bar->geometry().top();
            }
        }
        return viewer.height();
    };
    for (const QSize screen : {QSize(1024, 768), QSize(768, 1024), QSize(480, 320), QSize(320, 480)}) {
        for (const Kind kind : {Kind::Sample, Kind::Imported, Kind::Own}) {
            SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height() << " kind " << int(kind));
            auto viewer = open(kind);
            viewer->resize(screen);
            viewer->show();
            ASSERT_TRUE(viewer->oglView()->meshLoaded());
            const auto expectFramed = [&](const char* when) {
                const QRectF model = projectedModel(*viewer);
                EXPECT_GE(model.top(), barsBottom(*viewer)) << when;
                EXPECT_LE(model.bottom(), barsTop(*viewer)) << when;
                EXPECT_GE(model.left(), 0) << when;
                EXPECT_LE(model.right(), screen.width()) << when;
                // Framed, not lost: it fills most of the room in one direction.
                const QRect room = viewer->sceneArea();
                // The model must span over 60% of sceneArea in width or in height.
                EXPECT_GT(std::max(model.width() / room.width(), model.height() / room.height()), 0.6) << when;
            };
            expectFramed("at open");
            OglView* view = viewer->oglView();
            // A drag from 90% of the width, 10 steps of 30 px left and 5 px up, moves the camera
            // away. OglHome must then frame the model again.
            const float x = view->width() * 0.9f;
            const float y = view->height() / 2.0f;
            view->touchesBegan({{x, y}});
            for (int step = 1; step <= 10; ++step) {
                view->touchesMoved({{x - step * 30.0f, y - step * 5.0f}});
            }
            view->touchesEnded(0);
            viewer->OglHome();
            expectFramed("after Home");
        }
    }
}

TEST_F(ViewerScreen, MailInTheOutboxParsesBack)
{
    // The package holds NUL and high bytes plus 5000 bytes of 0x7f. The attachment must carry
    // every byte unchanged, as the SHA-1 comparison below shows.
    std::string package("TKML\0\x01\xff\xfe binary scene", 22);
    package += std::string(5000, '\x7f');
    test::writeFile(folderOf("2026_12_12_10_00_00") + "/scene.3dp", package);
    // The third option decides whether sending is allowed: the outbox checks further down show
    // false makes canSendMail return false.
    platform::OutboxMail outbox({home.file("Outbox"), "Tamblin <tamblin@localhost>", true, false});
    auto viewer = open(Kind::Own, "2026_12_12_10_00_00", &outbox);
    viewer->emailCapture();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(lastAlert().title, "Email sent");
    EXPECT_EQ(lastAlert().message, "Your message has been sent!");
    ASSERT_FALSE(outbox.lastWritten().empty());

    // Python's own mail parser reads it back.
    const char* script = R"(
import email, hashlib, sys
from email import policy
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
print(message['Subject'])
html = message.get_body(preferencelist=('html',)).get_content()
print('link' if 'href="https://scenes.example/F1?a=1&amp;b=&quot;2&quot;"' in html else 'no link')
for part in message.iter_attachments():
    print(part.get_filename())
    print(part.get_content_type())
    print(hashlib.sha1(part.get_payload(decode=True)).hexdigest())
)";
    QProcess python;
    // python3 must be on the PATH. The run may take up to 20 seconds before the test fails.
    python.start("python3", {"-c", script, QString::fromStdString(outbox.lastWritten())});
    ASSERT_TRUE(python.waitForFinished(20000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // SkipEmptyParts drops the empty string after the final newline.
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString digest = QCryptographicHash::hash(QByteArray::fromStdString(package), QCryptographicHash::Sha1).toHex();
    // Expected output, in order: the subject, the escaped link found, then the attachment's name,
    // content type and digest.
    EXPECT_EQ(lines, (QStringList{"My Korvex project", "link", "2026_12_12_10_00_00.3dp", "application/3dp", digest}));
}

TEST_F(ViewerScreen, MailAlertsWhenItCannotGo)
{
    struct Case {
        const char* what;
        bool withPackage;
        bool canSend;
        bool sendSucceeds;
        std::string title, message;
    };
    // Each case shows exactly one alert and sends nothing. Titles and messages are compared
    // exactly, including their case.
    const Case cases[] = {
        {"no package", false, true, true, "Email Error", "No 3dp file found in your project"},
        {"mail switched off", true, false, true, "Email Error", "It seems that you cannot send email for now"},
        {"sending fails", true, true, false, "Email error",
         "It seems that you can not send mail for the moment, please try again later."},
    };
    for (const Case& c : cases) {
        alerts.clear();
        mail.sent.clear();
        mail.canSend = c.canSend;
        mail.sendSucceeds = c.sendSucceeds;
        // The package is removed on every pass. When withPackage is set, a 4-byte file is written
        // back.
        fs::remove(folderOf("2026_12_12_10_00_00") + "/scene.3dp");
        if (c.withPackage) {
            test::writeFile(folderOf("2026_12_12_10_00_00") + "/scene.3dp", "TKML");
        }
        auto viewer = open(Kind::Own);
        viewer->emailCapture();
        ASSERT_EQ(alerts.shown().size(), 1u) << c.what;
        EXPECT_EQ(lastAlert().title, c.title) << c.what;
        EXPECT_EQ(lastAlert().message, c.message) << c.what;
        EXPECT_TRUE(mail.sent.empty()) << c.what;
    }
    // An outbox that cannot be made is "cannot send" too.
    test::writeFile(home.file("blocked"), "a file, not a folder");
    platform::OutboxMail blocked({home.file("blocked/Outbox"), "x", true, false});
    EXPECT_FALSE(blocked.canSendMail());
    EXPECT_FALSE(platform::OutboxMail({home.file("Outbox"), "x", false, false}).canSendMail());
    EXPECT_TRUE(platform::OutboxMail({home.file("Outbox"), "x", true, false}).canSendMail());
}

TEST_F(ViewerScreen, SavingToTheGalleryWaitsForTheAssetAndPublishes)
{
    struct Case {
        bool created;
        bool shareSwitch;
        std::string alert;
        std::vector<std::string> after; // delegate calls after the creation
    };
    const Case cases[] = {
        {true, true, "Capture saved", {"cancel request", "share 2026_12_12_10_00_00 yes"}},
        {true, false, "Capture saved", {}},
        {false, true, "Capture not saved", {}},
    };
    for (const Case& c : cases) {
        alerts.clear();
        main.calls.clear();
        fs::remove(folderOf("2026_12_12_10_00_00") + "/marketplaceassetid");
        auto viewer = open(Kind::Own);
        viewer->shareSwitch()->setChecked(c.shareSwitch);
        // Posting the notification from inside the delegate call means the save has finished by
        // the time onSaveCapture returns, as the checks after it expect.
        main.onCreate = [&](const std::string& project) {
            // While the gallery works, the screen waits.
            EXPECT_TRUE(viewer->savingToGallery());
            EXPECT_FALSE(viewer->deleteButton()->isEnabled());
            EXPECT_FALSE(viewer->activityIndicator()->isHidden());
            if (c.created) {
                ASSERT_TRUE(storage::WriteMarketplaceAssetId(folderOf(project), "5001"));
            }
            platform::NotificationCenter::shared().post("Assetcreated");
        };
        viewer->onSaveCapture();
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(lastAlert().title, c.alert);
        EXPECT_TRUE(lastAlert().buttons.empty());
        // The first recorded call, the create request, is skipped. The calls must therefore not be
        // empty here.
        std::vector<std::string> after(main.calls.begin() + 1, main.calls.end());
        EXPECT_EQ(after, c.after);
        EXPECT_FALSE(viewer->savingToGallery());
        EXPECT_TRUE(viewer->deleteButton()->isEnabled());
        EXPECT_TRUE(viewer->activityIndicator()->isHidden());
        // The accept/reject controls go away only when the asset was created.
        EXPECT_EQ(viewer->acceptRejectControls()->isHidden(), c.created);
        // A later notification is not this screen's any more.
        platform::NotificationCenter::shared().post("Assetcreated");
        // A second post must not add an alert, so the viewer has stopped listening after the
        // first.
        EXPECT_EQ(alerts.shown().size(), 1u);
    }
    main.onCreate = nullptr;
}

TEST_F(ViewerScreen, DeleteAsksFirstAndDoneLeaves)
{
    // The project is marked as the user's, so a confirmed delete is seen to clear that mark.
    coreObj.AddProjectFromUser("2026_12_12_10_00_00");
    auto viewer = open(Kind::Own);
    viewer->onDelete();
    ASSERT_EQ(alerts.shown().size(), 1u);
    // Answer 0 backs out with no delegate call. Answer 1 below deletes, then asks for the list
    // update and the return to the gallery, in that order.
    alerts.answer(0);
    EXPECT_TRUE(main.calls.empty());
    viewer->onDelete();
    alerts.answer(1);
    EXPECT_EQ(main.calls, (std::vector<std::string>{"delete 2026_12_12_10_00_00", "UpdateProjectList", "OglToGallery"}));
    EXPECT_FALSE(coreObj.ProjectIsFromUser("2026_12_12_10_00_00"));

    main.calls.clear();
    // Done clears the first-launch flag and makes only the gallery call.
    coreObj.setFirstLaunch(true);
    viewer->Done();
    EXPECT_FALSE(coreObj.firstLaunch());
    EXPECT_EQ(main.calls, (std::vector<std::string>{"OglToGallery"}));
}

TEST_F(ViewerScreen, ShowsTheSceneAndSavesImages)
{
    auto viewer = open(Kind::Sample);
    ASSERT_TRUE(viewer->oglView()->meshLoaded());
    viewer->oglView()->drawView(0);
    // After one drawn frame, saveImage writes a single file into home's Photos folder and shows no
    // alert.
    viewer->saveImage();
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(QDir(QString::fromStdString(home.file("Photos"))).entryList(QDir::Files).size(), 1);
    const int gyro = viewer->oglView()->gyroMotion();
    viewer->ToggleGyro();
    // gyroMotion flips between 0 and 1, and the button and coreObj follow the new state.
    EXPECT_EQ(viewer->oglView()->gyroMotion(), 1 - gyro);
    EXPECT_EQ(viewer->gyroButton()->isChecked(), gyro == 0);
    EXPECT_EQ(coreObj.giroIsActive(), gyro == 0);
}

// The window menu's "Export..." writes the file the person chose as binary
// glTF: its header names version 2 and the file's own length.
TEST_F(ViewerScreen, WindowMenuExportsTheSceneToTheChosenFile)
{
    const std::string out = home.file("exported.glb");
    std::string suggested;
    // The chooser records the path it was offered and answers with the file to write.
    chooseExportFile = [&](QWidget*, const std::string& path) {
        suggested = path;
        return out;
    };
    auto viewer = open(Kind::Imported);
    QAction* exportAction = nullptr;
    for (QAction* action : viewer->windowMenu()->actions()) {
        // The last action titled "Export..." is the one kept.
        exportAction = action->text() == "Export..." ? action : exportAction;
    }
    ASSERT_NE(exportAction, nullptr);
    exportAction->trigger();
    EXPECT_EQ(fs::path(suggested).filename(), "2026_12_12_10_00_00.glb");
    const std::string bytes = test::readFile(out);
    // Binary glTF begins with a 12-byte header and an 8-byte chunk header, so a file shorter than
    // 20 bytes cannot be valid.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    const auto word = [&](std::size_t at) {
        // Reads four bytes at the given offset as a little-endian unsigned 32-bit word.
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(word(4), 2u);
    // Header word 1 is the version and word 2 is the total length, which must equal the file's
    // size.
    EXPECT_EQ(word(8), bytes.size());
    EXPECT_NE(bytes.find("\"meshes\""), std::string::npos);
    ASSERT_FALSE(alerts.shown().empty());
    EXPECT_EQ(lastAlert().title, "Export");
    // rfind with position 0 equals 0 only when the message starts with this prefix.
    EXPECT_EQ(lastAlert().message.rfind("The scene was written to " + out, 0), 0u) << lastAlert().message;
}

} // namespace
} // namespace tamblin::engine
