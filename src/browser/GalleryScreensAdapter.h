#pragma once

#include "browser/ChildScreens.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/kxMarketplaceSignInViewController.h"

#include <QPointer>

#include <memory>

namespace tamblin::platform {
class WebView;
}

namespace tamblin::browser {

class MainTamblinView;

// The gallery screens for the browser: the community tab and the gallery's
// flows (src/gallery), the sign-in and sign-out screens. The community is
// the gallery client's delegate for the whole run, so the sign-in button
// hears about sessions while another tab shows.
class GalleryScreensAdapter final : public GalleryScreens,
                                    public gallery::GalleryCommunityDelegate,
                                    public gallery::kxMarketplaceSignInViewControllerDelegate {
public:
    explicit GalleryScreensAdapter(MainTamblinView& controller);
    ~GalleryScreensAdapter() override;

    QWidget* communityTab(QWidget* parent) override;
    void communityTabShown() override;
    void communityTabHidden() override;
    void presentSignIn() override;
    void presentSignOut() override;
    void verifyUser(std::function<void(bool signedIn)> answer) override;
    void willEnterBackground() override;
    void willEnterForeground() override;

    void communitySignIn(gallery::GalleryCommunity& community) override;
    void communitySessionChanged(gallery::GalleryCommunity& community) override;
    void communityDidSignOut(gallery::GalleryCommunity& community) override;
    void communityImportDownloadedFile(gallery::GalleryCommunity& community, const QByteArray& bytes) override;
    void communityAssetCreated(gallery::GalleryCommunity& community, const std::string& project, const QString& assetID) override;

    void marketplaceSignInViewControllerDidSignInWithSessionID(gallery::kxMarketplaceSignInViewController& screen,
                                                               const QString& session) override;
    void marketplaceSignInViewControllerDidCancel(gallery::kxMarketplaceSignInViewController& screen) override;

    gallery::GalleryCommunity* community() const { return m_community; }
    gallery::kxMarketplaceSignInViewController* signInScreen() const { return m_signIn; }

private:
    MainTamblinView& m_controller;
    QPointer<gallery::GalleryCommunity> m_community;
    std::unique_ptr<platform::WebView> m_webView;
    QPointer<gallery::kxMarketplaceSignInViewController> m_signIn;
};

// The gallery screens, when the controller has a gallery client.
std::unique_ptr<GalleryScreens> makeGalleryScreens(MainTamblinView& controller);

} // namespace tamblin::browser
