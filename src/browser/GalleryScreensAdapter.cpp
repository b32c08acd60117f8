/*
 * Adapts the gallery module to the browser's GalleryScreens seam. The constructor builds one
 * hidden GalleryCommunity on the controller and makes it the marketplace client's delegate, while
 * the adapter itself is the delegate of the community and of the sign-in screen. Calls from the
 * browser go down to the community or the shared download manager. Events coming back store or
 * remove the session in user defaults and refresh the controller's login status, or forward
 * downloads and new assets to the workflow when one is installed.
 */
#include "browser/GalleryScreensAdapter.h"

#include "browser/MainTamblinView.h"
#include "gallery/FormSheet.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "platform/qt/SystemBrowserWebView.h"

namespace tamblin::browser {

namespace {

// User-defaults key of the gallery session, written on sign-in and removed on sign-out.
const char* const kSessionID = "sessionID";
const char* const kHideGalleryIntroduction = "hideGalleryIntroduction";

void introduceTheCommunity()
{
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{"Welcome to the Community",
                                     "Here members share the scenes they captured. Browse the latest, popular and "
                                     "featured scenes, like them and download them into your captures. Sign In to "
                                     "publish your own scenes and to see them under My Projects.",
                                     {"OK"}});
    }
}

} // namespace

// Null without a marketplace client, so the constructor below can dereference it.
std::unique_ptr<GalleryScreens> makeGalleryScreens(MainTamblinView& controller)
{
    if (!controller.services().marketplace) {
        return nullptr;
    }
    return std::make_unique<GalleryScreensAdapter>(controller);
}

GalleryScreensAdapter::GalleryScreensAdapter(MainTamblinView& controller) : m_controller(controller)
{
    gallery::kxMarketplace& marketplace = *controller.services().marketplace;
    // Parented to the controller until communityTab reparents it; the QPointer member becomes null
    // if Qt deletes the widget.
    m_community = new gallery::GalleryCommunity(marketplace, gallery::kxDownloadManager::sharedInstance(), &controller);
    m_community->hide();
    m_community->setDelegate(this);
    marketplace.setDelegate(m_community);
}

GalleryScreensAdapter::~GalleryScreensAdapter()
{
    // Clears the client's delegate so the client keeps no delegate once the adapter is gone.
    if (gallery::kxMarketplace* marketplace = m_controller.services().marketplace) {
        marketplace->setDelegate(nullptr);
    }
}

QWidget* GalleryScreensAdapter::communityTab(QWidget* parent)
{
    m_community->setParent(parent);
    return m_community;
}

void GalleryScreensAdapter::communityTabShown()
{
    platform::UserDefaults* defaults = m_controller.services().defaults;
    // Only the first showing introduces the community, since the flag is set before the alert;
    // without user defaults the introduction never shows.
    if (defaults && !defaults->boolean(kHideGalleryIntroduction).value_or(false)) {
        defaults->setBool(kHideGalleryIntroduction, true);
        introduceTheCommunity();
    }
    m_community->showCommunityTab();
}

void GalleryScreensAdapter::communityTabHidden() { m_community->resetSearch(); }

void GalleryScreensAdapter::presentSignIn()
{
    // A sign-in screen still alive is not presented twice; once it is destroyed the QPointer
    // clears and a new one can be made.
    if (m_signIn) {
        return;
    }
    const auto port = static_cast<quint16>(platform::Settings::shared().integer(platform::setting::kGallerySignInReturnPort));
    // Assigning a new web view destroys any earlier one.
    m_webView = std::make_unique<platform::SystemBrowserWebView>(port);
    m_signIn = new gallery::kxMarketplaceSignInViewController(*m_controller.services().marketplace, *m_webView);
    m_signIn->setDelegate(this);
    gallery::FormSheet::present(m_signIn, &m_controller);
}

void GalleryScreensAdapter::marketplaceSignInViewControllerDidSignInWithSessionID(
    gallery::kxMarketplaceSignInViewController& screen, const QString& session)
{
    // Dismisses the screen, then stores and synchronizes the session before telling the community
    // and refreshing the login status.
    gallery::FormSheet::dismiss(&screen);
    if (platform::UserDefaults* defaults = m_controller.services().defaults) {
        defaults->setString(kSessionID, session.toStdString());
        defaults->synchronize();
    }
    m_community->didSignIn();
    m_controller._updateLoginStatus();
}

void GalleryScreensAdapter::marketplaceSignInViewControllerDidCancel(gallery::kxMarketplaceSignInViewController& screen)
{
    gallery::FormSheet::dismiss(&screen);
}

void GalleryScreensAdapter::presentSignOut() { m_community->_presentSignOutView(); }

void GalleryScreensAdapter::verifyUser(std::function<void(bool signedIn)> answer) { m_community->verifyUser(std::move(answer)); }

// Thumbnail downloads are paused in the background and resumed in the foreground.
void GalleryScreensAdapter::willEnterBackground() { gallery::kxDownloadManager::sharedInstance().pause(); }

void GalleryScreensAdapter::willEnterForeground() { gallery::kxDownloadManager::sharedInstance().resume(); }

void GalleryScreensAdapter::communitySignIn(gallery::GalleryCommunity&) { m_controller.SignInClicked(); }

void GalleryScreensAdapter::communitySessionChanged(gallery::GalleryCommunity&) { m_controller.gallerySessionChanged(); }

void GalleryScreensAdapter::communityDidSignOut(gallery::GalleryCommunity&)
{
    if (platform::UserDefaults* defaults = m_controller.services().defaults) {
        defaults->remove(kSessionID);
        defaults->synchronize();
    }
    m_controller._updateLoginStatus();
}

void GalleryScreensAdapter::communityImportDownloadedFile(gallery::GalleryCommunity&, const QByteArray& bytes)
{
    // Downloaded packages, like new assets below, are dropped when no workflow is installed.
    if (Workflow* workflow = m_controller.workflow()) {
        workflow->marketplaceDidDownloadFile(bytes.toStdString());
    }
}

void GalleryScreensAdapter::communityAssetCreated(gallery::GalleryCommunity&, const std::string& project, const QString& assetID)
{
    if (Workflow* workflow = m_controller.workflow()) {
        workflow->SendMyNookNotifier(project, assetID.toStdString());
    }
}

} // namespace tamblin::browser
