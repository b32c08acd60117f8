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
// says that the page waits in the browser, and hands the session found in
// the final page address to its delegate. When the page cannot be shown
// (no browser, no return address) the screen says so and offers the
// address to open by hand and a second try.
class kxMarketplaceSignInViewController final : public QWidget, public platform::WebViewDelegate {
public:
    kxMarketplaceSignInViewController(kxMarketplace& marketplace, platform::WebView& webView, QWidget* parent = nullptr);

    void setDelegate(kxMarketplaceSignInViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool isLoading() const { return m_loading; }
    // The cancel action.
    void cancel();
    // Loads the sign-in page again (the "Try Again" button).
    void load();
    // The failure shown on the screen; empty while none is.
    QString failureText() const { return m_failure->isHidden() ? QString() : m_failure->text(); }

    void webViewDidStartLoad(platform::WebView& view) override;
    void webViewDidFinishLoad(platform::WebView& view, const std::string& address) override;
    void webViewDidFailLoadWithError(platform::WebView& view, int code, const std::string& message) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    kxMarketplace& m_marketplace;
    platform::WebView& m_webView;
    kxMarketplaceSignInViewControllerDelegate* m_delegate = nullptr;
    bool m_loading = false;
    QString m_address;
    QLabel* m_waiting;
    QLabel* m_failure;
    QPushButton* m_retry;
};

} // namespace tamblin::gallery
