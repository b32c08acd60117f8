#pragma once

#include "Engine/view/OglView.h"
#include "Engine/view/SceneExportAction.h"
#include "platform/Notifications.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <string>

namespace tamblin::platform {
class ElidedLabel;
class Mail;
} // namespace tamblin::platform

namespace tamblin::engine {

class OglViewController;

// What the viewer screen asks of the main controller: leaving, deleting,
// and everything of the community gallery (which lives above the viewer).
class OglViewControllerDelegate {
public:
    virtual ~OglViewControllerDelegate() = default;
    // Back to the project browser.
    virtual void OglToGallery() = 0;
    // Removes the folder and its registry entries.
    virtual void deleteFolderRedrawFlag(const std::string& project, bool redraw) = 0;
    virtual void UpdateProjectList() { }
    // Creates the project's gallery asset; "Assetcreated" is posted when
    // that has finished, failed or was abandoned.
    virtual void CreateMarketPlaceAssetId(const std::string& project) = 0;
    virtual void ShareToGallery(const std::string& project, bool share) = 0;
    // A gallery request still running is dropped before publishing.
    virtual void cancelGalleryRequest() { }
    // Shows the save-to-gallery prompt; its answers come back through
    // gallerySaveViewControllerDidClose/DidSave.
    virtual void presentGallerySaveView(OglViewController& viewer) = 0;
    // The scene's file location on the photo-scene service ("" when unknown).
    virtual std::string sceneLinkForProject(const std::string&) { return {}; }
};

// The viewer screen: the scene in its GL view, the top bar (Done, share
// sheet, delete, the window menu), the bottom bar (gyro, home, screenshot,
// info), and for a fresh result of the user's own the controls that save it
// to the gallery.
class OglViewController final : public QWidget {
public:
    enum class ProjectKind { Sample, Imported, Own };

    struct Services {
        OglViewServices view;
        // Defaults to the process's composer.
        platform::Mail* mail = nullptr;
        // Where the project folders live; Paths' documents when empty.
        std::string documents;
        // Asks for the file "Export..." writes; the save dialog when empty.
        ExportFileChooser chooseExportFile;
    };

    OglViewController(const std::string& projectName, ProjectKind kind, Services services, QWidget* parent = nullptr);
    ~OglViewController() override;

    void setDelegate(OglViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The screen's actions, as its controls run them.
    void Done();
    void onDelete();
    void Share();
    void TakeScreenShot();
    void ToggleGyro();
    void OglHome();
    void Info();
    void GoBack();
    void onSaveCapture();
    void ShowFirstTime(bool firstTime);
    void StartDrawing(bool start);
    // The share sheet's choices.
    void saveImage();
    void emailCapture();
    void shareToCommunity();
    // The titles the share sheet offers for this project, and what choosing
    // one does ("Cancel" nothing).
    std::vector<std::string> shareSheetChoices() const;
    void shareSheetChose(const std::string& choice);

    // The save-to-gallery prompt's answers.
    void gallerySaveViewControllerDidClose();
    void gallerySaveViewControllerDidSave(bool share);

    // Where actions of the window's menu go (the "…" button of the top bar).
    QMenu* windowMenu() const { return m_windowMenu; }
    OglView* oglView() const { return m_oglView; }
    const std::string& projectName() const { return m_projectName; }
    const std::string& projectFolder() const { return m_projectFolder; }
    ProjectKind kind() const { return m_kind; }
    // The last scene package of the folder ("" when there is none).
    std::string sceneArchive() const;

    QWidget* topBar() const { return m_topBar; }
    QWidget* bottomBar() const { return m_bottomBar; }
    platform::ElidedLabel* titleLabel() const { return m_titleLabel; }
    QLabel* sampleLabel() const { return m_sampleLabel; }
    QWidget* acceptRejectControls() const { return m_acceptReject; }
    QCheckBox* shareSwitch() const { return m_shareSwitch; }
    QLabel* shareLabel() const { return m_shareLabel; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* gyroButton() const { return m_gyroButton; }
    QLabel* activityIndicator() const { return m_activity; }
    bool savingToGallery() const { return m_assetCreatedToken != 0; }
    // The part of the screen the bars and the sample's note leave free, where
    // the scene is drawn and framed.
    QRect sceneArea();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBars();
    void applyScreenMode();
    int layOutAcceptReject(int width);
    // Puts the scene into sceneArea() and frames it anew when that changed.
    void layOutScene();
    void assetCreated();
    void alert(const std::string& title, const std::string& message, std::vector<std::string> buttons = {"OK"});
    platform::Mail& mail() const;

    std::string m_projectName;
    std::string m_projectFolder;
    ProjectKind m_kind;
    Services m_services;
    OglViewControllerDelegate* m_delegate = nullptr;
    OglView* m_oglView = nullptr;
    QLabel* m_noSceneLabel = nullptr;
    bool m_sceneFramed = false;
    QWidget* m_topBar = nullptr;
    QWidget* m_bottomBar = nullptr;
    platform::ElidedLabel* m_titleLabel = nullptr;
    QLabel* m_sampleLabel = nullptr;
    QWidget* m_acceptReject = nullptr;
    QCheckBox* m_shareSwitch = nullptr;
    QLabel* m_shareLabel = nullptr;
    QPushButton* m_rejectButton = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QHBoxLayout* m_shareRow = nullptr;
    QHBoxLayout* m_freshRow = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_shareButton = nullptr;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    QPushButton* m_gyroButton = nullptr;
    QLabel* m_activity = nullptr;
    QMenu* m_windowMenu = nullptr;
    platform::NotificationCenter::Token m_assetCreatedToken = 0;
};

} // namespace tamblin::engine
