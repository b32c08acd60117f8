/*
 * Builds the scene screen around an OglView: a top bar (Done, title, Share, a menu, Delete), a
 * bottom bar (Gyro, Home, Save Image, Info), a hint for sample scenes and an accept/reject bar for
 * a fresh capture. applyScreenMode chooses which of these show from the project kind and from
 * whether the folder holds a marketplace asset id. Each layout change ends in layOutScene, which
 * fits the view into the space the visible bars leave and re-homes the camera. Actions go to the
 * view, to platform alerts and mail, or to the delegate. Saving a capture waits on a one-shot
 * "Assetcreated" notification, and its token blocks a second save until that arrives.
 */
#include "Engine/view/OglViewController.h"

#include "Engine/view/ProjectDisplayName.h"
#include "Engine/view/SceneMail.h"
#include "platform/Alerts.h"
#include "platform/AnalyticsEvent.h"
#include "platform/Device.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Mail.h"
#include "platform/Paths.h"
#include "platform/qt/ElidedLabel.h"
#include "storage/CoreObj.h"
#include "storage/MarketplaceAssetId.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace tamblin::engine {

namespace {

// Shared by all three bars, which are named "bar" so that the first rule styles the bar widgets
// themselves and not their children.
const char* const kBarStyle
    = "QWidget#bar { background: rgba(20, 24, 30, 200); }"
      "QPushButton { color: white; border: 1px solid #56667d; border-radius: 5px; background: rgba(70, 84, 104, 220);"
      " padding: 4px 10px; font-size: 13px; }"
      "QPushButton:checked { background: #2362c0; }"
      "QPushButton:disabled { color: #7d8796; }"
      "QLabel { color: white; font-size: 14px; }";

QPushButton* barButton(const QString& title, QWidget* bar)
{
    auto* button = new QPushButton(title, bar);
    // The bar buttons never take keyboard focus, whether by click or by tab.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

constexpr int kBarHeight = 44;

// Only the last path component is kept, so a/b/Kitchen gives Kitchen, while m_projectFolder below
// keeps the full path.
std::string baseName(const std::string& project) { return std::filesystem::path(project).filename().string(); }

} // namespace

OglViewController::OglViewController(const std::string& projectName, ProjectKind kind, Services services, QWidget* parent)
    : QWidget(parent), m_projectName(baseName(projectName)), m_kind(kind), m_services(std::move(services))
{
    const platform::Device& device = platform::Device::shared();
    setObjectName(device.isTablet() ? "OglViewController-IPad" : "OglViewController-IPhone");
    // The injected documents folder comes first, then the platform's.
    const std::string documents = m_services.documents.empty() ? platform::paths::documents() : m_services.documents;
    // A leading slash means projectName is already the folder.
    m_projectFolder
        = !projectName.empty() && projectName.front() == '/' ? projectName : platform::paths::join(documents, projectName);
    // The window is landscape: 1024x768 on a tablet, and 480x320 or 568x320 on a handset.
    QSize size = device.isTablet() ? QSize(1024, 768) : QSize(480, 320);
    // Handsets with the taller screen get the wider view.
    if (!device.isTablet() && device.screenHeight() == 1136) {
        size.setWidth(568);
    }
    resize(size);
    // The black background shows wherever the scene does not cover, including when there is no GL
    // at all.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // initWithFrame parents the view to this widget and gives it the whole window as its first
    // frame.
    m_oglView = new OglView(m_services.view);
    // When no GL context can be made, the view is hidden and a message takes its place;
    // layOutScene skips a hidden view.
    if (!m_oglView->initWithFrame(rect(), m_projectFolder, this)) {
        m_oglView->hide();
        m_noSceneLabel = new QLabel("This scene cannot be shown: no OpenGL ES drawing is available here.", this);
        m_noSceneLabel->setAlignment(Qt::AlignCenter);
        m_noSceneLabel->setStyleSheet("color: #c9d1dc; font-size: 15px;");
        m_noSceneLabel->setGeometry(rect());
    } else {
        // Sized to the whole window for now; layOutScene later fits it to the area the bars leave.
        m_oglView->setViewSize(size.width(), size.height());
    }
    // The bars have to exist before applyScreenMode shows and hides them.
    buildBars();
    applyScreenMode();
}

OglViewController::~OglViewController()
{
    // A save still waiting on its notification is unsubscribed; 0 means none is pending.
    if (m_assetCreatedToken != 0) {
        platform::NotificationCenter::shared().removeObserver(m_assetCreatedToken);
    }
}

void OglViewController::buildBars()
{
    m_topBar = new QWidget(this);
    m_topBar->setObjectName("bar");
    m_topBar->setStyleSheet(kBarStyle);
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(8, 4, 8, 4);
    auto* done = barButton("Done", m_topBar);
    // projectDisplayName makes the title from the stored base name, shown in an ElidedLabel.
    m_titleLabel = new platform::ElidedLabel(QString::fromStdString(projectDisplayName(m_projectName)), m_topBar);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_shareButton = barButton("Share", m_topBar);
    auto* menuButton = barButton(QString::fromUtf8("\u2026"), m_topBar);
    m_deleteButton = barButton("Delete", m_topBar);
    // The title sits in the middle of the bar: the side with fewer buttons
    // keeps as much room as the other.
    m_leading = new QWidget(m_topBar);
    m_trailing = new QWidget(m_topBar);
    auto* leadingRow = new QHBoxLayout(m_leading);
    auto* trailingRow = new QHBoxLayout(m_trailing);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(done);
    leadingRow->addStretch(1);
    trailingRow->addStretch(1);
    trailingRow->addWidget(m_shareButton);
    trailingRow->addWidget(menuButton);
    trailingRow->addWidget(m_deleteButton);
    // The title takes all the stretch; resizeEvent widens m_leading to match m_trailing when there
    // is room.
    top->addWidget(m_leading);
    top->addWidget(m_titleLabel, 1);
    top->addWidget(m_trailing);

    // The window's menu: the share sheet's choices, and room for more.
    m_windowMenu = new QMenu(this);
    m_windowMenu->addAction("Save Image", this, [this] { saveImage(); });
    m_windowMenu->addAction("Email Capture", this, [this] { emailCapture(); });
    // Community sharing is offered only for the user's own projects, both here and in the share
    // sheet.
    if (m_kind == ProjectKind::Own) {
        m_windowMenu->addAction("Share to Community", this, [this] { shareToCommunity(); });
    }
    m_windowMenu->addSeparator();
    // The export action gets the full folder and the base name.
    addSceneExportAction(*m_windowMenu, *this, {m_projectFolder, m_projectName}, m_services.chooseExportFile);
    // The menu opens just below the button's bottom-left corner.
    connect(menuButton, &QPushButton::clicked, this,
            [this, menuButton] { m_windowMenu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName("bar");
    m_bottomBar->setStyleSheet(kBarStyle);
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(8, 4, 8, 4);
    m_gyroButton = barButton("Gyro", m_bottomBar);
    m_gyroButton->setCheckable(true);
    // Starts from the gyro state the view read at init, so the button matches on opening.
    m_gyroButton->setChecked(m_oglView->gyroMotion() == 1);
    auto* home = barButton("Home", m_bottomBar);
    auto* shot = barButton("Save Image", m_bottomBar);
    auto* info = barButton("Info", m_bottomBar);
    bottom->addWidget(m_gyroButton);
    bottom->addWidget(home);
    bottom->addStretch(1);
    bottom->addWidget(shot);
    bottom->addWidget(info);

    // A child of the controller rather than of a bar, so it floats over the top of the scene;
    // applyScreenMode and ShowFirstTime decide when it shows.
    m_sampleLabel = new QLabel("Sample scene: drag to turn it, pinch or scroll to zoom", this);
    m_sampleLabel->setAlignment(Qt::AlignCenter);
    m_sampleLabel->setWordWrap(true);
    m_sampleLabel->setStyleSheet("color: white; background: rgba(35, 98, 192, 190); border-radius: 6px; padding: 4px 10px;");

    m_acceptReject = new QWidget(this);
    m_acceptReject->setObjectName("bar");
    m_acceptReject->setStyleSheet(kBarStyle);
    auto* rows = new QVBoxLayout(m_acceptReject);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(6);
    // layOutAcceptReject fills both rows on every layout; m_shareRow stays empty when everything
    // fits on m_freshRow.
    m_shareRow = new QHBoxLayout;
    m_freshRow = new QHBoxLayout;
    rows->addLayout(m_shareRow);
    rows->addLayout(m_freshRow);
    m_rejectButton = barButton("Not Now", m_acceptReject);
    m_shareSwitch = new QCheckBox(m_acceptReject);
    // The switch starts on, so saving a capture also shares it unless the user turns it off.
    m_shareSwitch->setChecked(true);
    m_shareLabel = new QLabel("Share to Community", m_acceptReject);
    m_acceptButton = barButton("Save Capture", m_acceptReject);
    // Its own style gives Save Capture the blue of a checked bar button.
    m_acceptButton->setStyleSheet("background: #2362c0;");

    // The busy label shown while a capture is saved; assetCreated hides it again.
    m_activity = new QLabel(QString::fromUtf8("\u25cc  Saving…"), this);
    m_activity->setAlignment(Qt::AlignCenter);
    m_activity->setStyleSheet("color: white; background: rgba(0, 0, 0, 170); border-radius: 8px; font-size: 15px;");
    m_activity->hide();

    connect(done, &QPushButton::clicked, this, [this] { Done(); });
    connect(m_shareButton, &QPushButton::clicked, this, [this] { Share(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { onDelete(); });
    connect(m_gyroButton, &QPushButton::clicked, this, [this] { ToggleGyro(); });
    connect(home, &QPushButton::clicked, this, [this] { OglHome(); });
    connect(shot, &QPushButton::clicked, this, [this] { TakeScreenShot(); });
    connect(info, &QPushButton::clicked, this, [this] { Info(); });
    // Not Now only swaps the accept/reject bar for the usual bars; nothing is saved.
    connect(m_rejectButton, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(m_acceptButton, &QPushButton::clicked, this, [this] { onSaveCapture(); });
}

void OglViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area = rect();
    if (m_noSceneLabel) {
        m_noSceneLabel->setGeometry(area);
    }
    m_topBar->setGeometry(0, 0, area.width(), kBarHeight);
    // Balanced sides centre the title, where the bar leaves it room to read.
    const int trailingWidth = m_trailing->sizeHint().width();
    const int leadingWidth = m_leading->layout()->minimumSize().width();
    // Balanced when the width, less 16 pixels of margins and two trailing widths, leaves at least
    // 120; e.g. 480 wide with a 150-pixel trailing side leaves 480 - 16 - 300 = 164, so the sides
    // are balanced.
    const bool balanced = area.width() - 16 - 2 * trailingWidth >= 120;
    m_leading->setFixedWidth(balanced ? std::max(leadingWidth, trailingWidth) : leadingWidth);
    m_bottomBar->setGeometry(0, area.height() - kBarHeight, area.width(), kBarHeight);
    // The bar's height depends on the width: 52 with one row, 88 with two.
    const int acceptRejectHeight = layOutAcceptReject(area.width());
    m_acceptReject->setGeometry(0, area.height() - acceptRejectHeight, area.width(), acceptRejectHeight);
    const int labelWidth = std::min(m_sampleLabel->sizeHint().width(), area.width() - 16);
    const int labelHeight = m_sampleLabel->heightForWidth(labelWidth);
    // The hint sits 52 pixels from the top, below the top bar's 44, and is wrapped to at most the
    // width less 16.
    m_sampleLabel->setGeometry((area.width() - labelWidth) / 2, 52, labelWidth, labelHeight);
    // A 180x60 busy label, centred.
    m_activity->setGeometry(area.width() / 2 - 90, area.height() / 2 - 30, 180, 60);
    // Runs last, once the bars are placed, since sceneArea reads their visibility and sizes.
    layOutScene();
}

QRect OglViewController::sceneArea()
{
    // The top edge lies below the top bar when it shows; when the hint shows, it lies below the
    // hint instead (52 plus the hint's height plus 8).
    int top = m_topBar->isHidden() ? 0 : kBarHeight;
    if (!m_sampleLabel->isHidden()) {
        const int labelWidth = std::min(m_sampleLabel->sizeHint().width(), width() - 16);
        top = 52 + m_sampleLabel->heightForWidth(labelWidth) + 8;
    }
    int bottom = height();
    // The accept/reject bar counts instead of the bottom bar whenever it shows.
    if (!m_acceptReject->isHidden()) {
        bottom -= layOutAcceptReject(width());
    } else if (!m_bottomBar->isHidden()) {
        bottom -= kBarHeight;
    }
    // The height is kept at least 1, so setViewSize is never given zero.
    return QRect(0, top, width(), std::max(1, bottom - top));
}

void OglViewController::layOutScene()
{
    if (!m_oglView || m_oglView->isHidden()) {
        return;
    }
    const QRect area = sceneArea();
    // Once the scene has been framed, an unchanged area is left alone, so the camera is not reset
    // by layouts that change nothing.
    if (area == m_oglView->geometry() && m_sceneFramed) {
        return;
    }
    m_oglView->setGeometry(area);
    // The GL size follows the widget area and Home refits the scene to it, so every real change of
    // area resets the camera.
    m_oglView->setViewSize(area.width(), area.height());
    m_oglView->OglHome();
    m_sceneFramed = true;
}

// "Not Now", the share switch and "Save Capture" on one row where they fit;
// on a narrow screen the switch and its label take a row of their own above
// the two buttons. Answers the bar's height.
int OglViewController::layOutAcceptReject(int width)
{
    // Both rows are emptied; deleting the taken layout items frees the stretches but not the
    // widgets, which belong to m_acceptReject and are added again below.
    for (QHBoxLayout* row : {m_shareRow, m_freshRow}) {
        while (row->count() > 0) {
            delete row->takeAt(0);
        }
    }
    const QMargins margins = m_acceptReject->layout()->contentsMargins();
    // 6 is used when the row's spacing is left to the style (negative).
    const int spacing = m_freshRow->spacing() < 0 ? 6 : m_freshRow->spacing();
    // The width one row needs: the margins, the four widgets, four gaps and 16 pixels to spare.
    const int oneRow = margins.left() + margins.right() + m_rejectButton->sizeHint().width() + m_shareSwitch->sizeHint().width()
        + m_shareLabel->sizeHint().width() + m_acceptButton->sizeHint().width() + 4 * spacing + 16;
    m_freshRow->addWidget(m_rejectButton);
    m_freshRow->addStretch(1);
    // E.g. 20 pixels of margins, widgets summing to 380 and a spacing of 6 give 20 + 380 + 24 + 16
    // = 440: one 52-pixel row in a 480-wide window, two rows (88) in a 320-wide one.
    if (oneRow <= width) {
        m_freshRow->addWidget(m_shareSwitch);
        m_freshRow->addWidget(m_shareLabel);
        m_freshRow->addWidget(m_acceptButton);
        return 52;
    }
    m_shareRow->addStretch(1);
    m_shareRow->addWidget(m_shareSwitch);
    m_shareRow->addWidget(m_shareLabel);
    m_freshRow->addWidget(m_acceptButton);
    return 88;
}

// A fresh result of the user's own offers to go to the gallery; everything
// else shows the bars.
void OglViewController::applyScreenMode()
{
    // A project of the user's own with no marketplace asset id yet counts as fresh; samples and
    // other kinds never do.
    const bool fresh = m_kind == ProjectKind::Own && storage::ReadMarketplaceAssetId(m_projectFolder).empty();
    m_topBar->setVisible(!fresh);
    m_bottomBar->setVisible(!fresh);
    // The hint is only for samples.
    m_sampleLabel->setVisible(!fresh && m_kind == ProjectKind::Sample);
    m_acceptReject->setVisible(fresh);
    layOutScene();
}

void OglViewController::ShowFirstTime(bool firstTime)
{
    // A fresh result keeps its own controls until it is saved or put aside.
    if (!m_acceptReject->isHidden()) {
        return;
    }
    // The top bar stays either way: it holds the way back.
    m_topBar->show();
    // firstTime shows the hint in place of the bottom bar.
    m_sampleLabel->setVisible(firstTime);
    m_bottomBar->setVisible(!firstTime);
    layOutScene();
}

void OglViewController::StartDrawing(bool start)
{
    if (m_oglView) {
        m_oglView->StartDrawing(start);
    }
}

void OglViewController::Done()
{
    // Done marks the first launch as over and saves the user data before going back to the
    // gallery.
    if (storage::CoreObj* coreObj = m_services.view.coreObj) {
        coreObj->setFirstLaunch(false);
        coreObj->SaveUserData();
    }
    if (m_delegate) {
        m_delegate->OglToGallery();
    }
}

void OglViewController::onDelete()
{
    platform::Alerts* alerts = platform::Alerts::shared();
    if (!alerts) {
        return;
    }
    // The alert answers later; through the QPointer, the callback does nothing if the controller
    // is gone by then.
    QPointer<OglViewController> self(this);
    // A project is gone for good once deleted: the user confirms first.
    alerts->show(platform::Alert{"Delete Project", "Delete this project and its files from this device?", {"Cancel", "Delete"}},
                 [self](int button) {
                     // Button 1 is Delete; Cancel, or no delegate, does nothing.
                     if (!self || button != 1 || !self->m_delegate) {
                         return;
                     }
                     OglViewControllerDelegate* delegate = self->m_delegate;
                     // The delegate and the name are copied out of self before the calls below.
                     const std::string project = self->m_projectName;
                     // In order: deleteFolderRedrawFlag, removal from the user's list when coreObj
                     // says the project is the user's, a list refresh, then back to the gallery.
                     delegate->deleteFolderRedrawFlag(project, false);
                     if (storage::CoreObj* coreObj = self->m_services.view.coreObj;
                         coreObj && coreObj->ProjectIsFromUser(project)) {
                         coreObj->RemoveUserProjectFromList(project);
                     }
                     delegate->UpdateProjectList();
                     delegate->OglToGallery();
                 });
}

std::vector<std::string> OglViewController::shareSheetChoices() const
{
    // The same choices as the window menu with Cancel last; e.g. a sample project gets Save Image,
    // Email Capture, Cancel.
    std::vector<std::string> choices{"Save Image", "Email Capture"};
    if (m_kind == ProjectKind::Own) {
        choices.push_back("Share to Community");
    }
    choices.push_back("Cancel");
    return choices;
}

void OglViewController::Share()
{
    platform::Alerts* alerts = platform::Alerts::shared();
    if (!alerts) {
        return;
    }
    const std::vector<std::string> choices = shareSheetChoices();
    QPointer<OglViewController> self(this);
    // The sheet points from the button that opened it.
    const QPoint corner = m_shareButton->mapToGlobal(QPoint(0, 0));
    const platform::AlertAnchor anchor{corner.x(), corner.y(), m_shareButton->width(), m_shareButton->height()};
    // The answered index maps back to the choice list; out-of-range answers are dropped, and
    // Cancel reaches shareSheetChose, which does nothing with it.
    alerts->showFrom(platform::Alert{"", "", choices, 0}, anchor, [self, choices](int button) {
        if (self && button >= 0 && button < int(choices.size())) {
            self->shareSheetChose(choices[std::size_t(button)]);
        }
    });
}

void OglViewController::shareSheetChose(const std::string& choice)
{
    if (choice == "Save Image") {
        saveImage();
    } else if (choice == "Email Capture") {
        emailCapture();
    } else if (choice == "Share to Community" && m_kind == ProjectKind::Own) {
        shareToCommunity();
    }
}

void OglViewController::TakeScreenShot()
{
    // An empty path is ScreenShotToPhotoAlbum's failure answer, and it also covers a view with no
    // context.
    if (m_oglView && m_oglView->ScreenShotToPhotoAlbum().empty()) {
        alert("Save Image", "The image could not be saved to " + platform::paths::photoLibrary() + ".");
    }
}

void OglViewController::saveImage()
{
    // Logged before the attempt, so failed saves are counted too.
    platform::logAnalyticsEvent("Save Image");
    TakeScreenShot();
}

void OglViewController::ToggleGyro()
{
    if (m_oglView) {
        m_oglView->ToggleGyro();
        // The checked state is read back from the view rather than left as the click toggled it,
        // so the button follows the view.
        m_gyroButton->setChecked(m_oglView->gyroMotion() == 1);
    }
}

void OglViewController::OglHome()
{
    if (m_oglView) {
        m_oglView->OglHome();
    }
}

void OglViewController::Info()
{
    alert("Viewing a scene",
          "Drag with one finger (or the left mouse button) to turn the scene. Pinch, or scroll the mouse wheel, to zoom; "
          "move two fingers (or drag with the right button) to pan. Touch a point to turn about it. Gyro turns the scene "
          "with the device; Home brings the whole scene back into view.");
}

void OglViewController::GoBack()
{
    m_acceptReject->hide();
    m_topBar->show();
    m_bottomBar->show();
}

std::string OglViewController::sceneArchive() const
{
    std::vector<std::string> packages;
    std::error_code error;
    // Any error, such as a missing folder, ends the listing quietly and leaves no archive.
    for (const auto& entry : std::filesystem::directory_iterator(m_projectFolder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".3dp") {
            packages.push_back(entry.path().string());
        }
    }
    // The name that sorts last wins, e.g. scene_2.3dp over scene_1.3dp.
    std::sort(packages.begin(), packages.end());
    return packages.empty() ? std::string() : packages.back();
}

// The injected mailer comes first, then the shared one.
platform::Mail& OglViewController::mail() const { return m_services.mail ? *m_services.mail : platform::Mail::shared(); }

void OglViewController::emailCapture()
{
    platform::Mail& composer = mail();
    if (!composer.canSendMail()) {
        alert("Email Error", "It seems that you cannot send email for now");
        return;
    }
    const std::string archive = sceneArchive();
    // An empty archive path and an unreadable file give the same error.
    const std::optional<std::string> package = archive.empty() ? std::nullopt : platform::readFileContents(archive);
    if (!package) {
        alert("Email Error", "No 3dp file found in your project");
        return;
    }
    // With no delegate the mail carries an empty link.
    const std::string link = m_delegate ? m_delegate->sceneLinkForProject(m_projectName) : std::string();
    std::string error;
    if (composer.send(sceneMail(m_projectName, *package, link), &error)) {
        alert("Email sent", "Your message has been sent!");
    } else {
        platform::log::error("OglViewController : mail not sent: " + error);
        alert("Email error", "It seems that you can not send mail for the moment, please try again later.");
    }
    // Logged after any send attempt, whether it worked or not, but not after the early returns
    // above.
    platform::logAnalyticsEvent("Capture Emailed");
}

void OglViewController::shareToCommunity()
{
    if (m_delegate) {
        m_delegate->presentGallerySaveView(*this);
    }
}

// Closing the save view without saving changes nothing.
void OglViewController::gallerySaveViewControllerDidClose() { }

void OglViewController::gallerySaveViewControllerDidSave(bool share)
{
    // A scene never saved to the gallery is created first and published
    // once that is done.
    if (storage::ReadMarketplaceAssetId(m_projectFolder).empty()) {
        // The choice made in the save view becomes the share switch, which assetCreated reads.
        m_shareSwitch->setChecked(share);
        onSaveCapture();
        return;
    }
    if (m_delegate) {
        m_delegate->ShareToGallery(m_projectName, share);
    }
}

void OglViewController::onSaveCapture()
{
    // The token marks a save in flight, so a second save, or one with no delegate, does nothing.
    if (m_assetCreatedToken != 0 || !m_delegate) {
        return;
    }
    // Delete and the switch are locked during the save, so the project cannot go and the share
    // choice cannot change before assetCreated.
    m_deleteButton->setEnabled(false);
    m_shareSwitch->setEnabled(false);
    m_activity->show();
    m_activity->raise();
    QPointer<OglViewController> self(this);
    // The subscription comes before the delegate's request, so a notification sent during
    // CreateMarketPlaceAssetId is not missed.
    m_assetCreatedToken = platform::NotificationCenter::shared().addOneShotObserver("Assetcreated", [self] {
        if (self) {
            self->assetCreated();
        }
    });
    m_delegate->CreateMarketPlaceAssetId(m_projectName);
}

void OglViewController::assetCreated()
{
    // The one-shot observer has fired, so the token is cleared and a new save may start.
    m_assetCreatedToken = 0;
    // Success is judged by an asset id now being in the folder, not by the notification itself.
    if (!storage::ReadMarketplaceAssetId(m_projectFolder).empty()) {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show(platform::Alert{"Capture saved", "", {}});
        }
        m_acceptReject->hide();
        m_bottomBar->show();
        m_topBar->show();
        if (m_shareSwitch->isChecked() && m_delegate) {
            // Any pending gallery request is cancelled before the new asset is shared.
            m_delegate->cancelGalleryRequest();
            m_delegate->ShareToGallery(m_projectName, true);
        }
    } else {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show(platform::Alert{"Capture not saved", "", {}});
        }
    }
    // The controls come back on success and on failure alike.
    m_activity->hide();
    m_deleteButton->setEnabled(true);
    m_shareSwitch->setEnabled(true);
}

void OglViewController::alert(const std::string& title, const std::string& message, std::vector<std::string> buttons)
{
    // With no platform Alerts, the message is dropped.
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{title, message, std::move(buttons)});
    }
}

} // namespace tamblin::engine
