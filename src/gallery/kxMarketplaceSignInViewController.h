#pragma once

#include "platform/WebView.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace tamblin::gallery {

class kxMarketplace;
class kxMarketplaceSignInViewController;

class kxMarketplaceSignInViewControllerDelegate {
public:
    virtual ~kxMarketplaceSignInViewControllerDelegate() = default;
    virtual void marketplaceSignInViewControllerDidSignInWithSessionID(kxMarketplaceSignInViewController& /*screen*/,
                                                                       const QString& /*session*/)
    {
    }
    virtual void marketplaceSignInViewControllerDidCancel(kxMarketplaceSignInViewController& /*screen*/) { }
};

// The gallery sign-in screen: loads the sign-in page whenever it is shown,
// with an activity indicator while a page loads, and hands the session found
// in the final page address to its delegate.
class kxMarketplaceSignInViewController final : public QWidget, public platform::WebViewDelegate {
public:
    kxMarketplaceSignInViewController(kxMarketplace& marketplace, platform::WebView& webView, QWidget* parent = nullptr);

    void setDelegate(kxMarketplaceSignInViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool isLoading() const { return m_indicator->isVisible(); }
    // The cancel action.
    void cancel();

    void webViewDidStartLoad(platform::WebView& view) override;
    void webViewDidFinishLoad(platform::WebView& view, const std::string& address) override;
    void webViewDidFailLoadWithError(platform::WebView& view, int code, const std::string& message) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    kxMarketplace& m_marketplace;
    platform::WebView& m_webView;
    kxMarketplaceSignInViewControllerDelegate* m_delegate = nullptr;
    QLabel* m_indicator;
};

} // namespace tamblin::gallery
