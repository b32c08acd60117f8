/*
 * Runs the sign-in screen. Each time the screen is shown it loads the client's sign-in address in
 * the platform web view, and it registers itself as that view's delegate. The view's callbacks
 * keep m_loading current and move the screen between three states: waiting text, failure text with
 * Try Again, or a hand-off to this screen's own delegate once the client parses a session out of a
 * finished page address. Cancel stops the view and tells the delegate, and a load reported as
 * cancelled never shows as a failure.
 */
#include "gallery/kxMarketplaceSignInViewController.h"

#include "gallery/GalleryLook.h"
#include "gallery/kxMarketplace.h"

#include <QVBoxLayout>

namespace tamblin::gallery {

// The labels and the button take this widget as their parent, so Qt deletes them along with it;
// the failure label starts empty and only gets text after a failed load.
kxMarketplaceSignInViewController::kxMarketplaceSignInViewController(kxMarketplace& marketplace, platform::WebView& webView,
                                                                     QWidget* parent)
    : QWidget(parent)
    , m_marketplace(marketplace)
    , m_webView(webView)
    , m_waiting(messageLabel(tr("The sign-in page is open in your web browser. Sign in there; Tamblin continues "
                                "here when you are done."),
                             this))
    , m_failure(messageLabel(QString(), this))
    , m_retry(blueButton(tr("Try Again"), this))
{
    setObjectName(layoutName("SignInView"));
    auto* title = new QLabel(tr("Sign In to the Community"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("font-size: 19px; font-weight: bold; color: #1f2a38;");
    m_failure->setStyleSheet("font-size: 14px; color: #8a1c1c;");
    // The address is there to be copied into a browser by hand.
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* cancelButton = smallButton(tr("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(14);
    // Cancel sits top-left, and the two stretches centre the title and messages vertically while
    // pushing Try Again to the bottom.
    layout->addWidget(cancelButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(m_waiting);
    layout->addWidget(m_failure);
    layout->addStretch(1);
    layout->addWidget(m_retry);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    // At first only the waiting message shows, and load() returns to this same state on every try.
    m_failure->hide();
    m_retry->hide();
    // From here on, the web view's load callbacks arrive at this screen.
    m_webView.setDelegate(this);
}

void kxMarketplaceSignInViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show starts a fresh load, so coming back to the screen always tries again.
    load();
}

void kxMarketplaceSignInViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

void kxMarketplaceSignInViewController::load()
{
    m_failure->hide();
    m_retry->hide();
    m_waiting->show();
    // The address is kept so that a failure message can offer the exact address that failed.
    m_address = m_marketplace.getSignInURL();
    m_webView.loadRequest(m_address.toStdString());
}

void kxMarketplaceSignInViewController::cancel()
{
    m_webView.stopLoading();
    if (m_delegate != nullptr) {
        m_delegate->marketplaceSignInViewControllerDidCancel(*this);
    }
}

void kxMarketplaceSignInViewController::webViewDidStartLoad(platform::WebView&) { m_loading = true; }

void kxMarketplaceSignInViewController::webViewDidFinishLoad(platform::WebView&, const std::string& address)
{
    m_loading = false;
    // The delegate is told only when the client accepts the address as carrying a session, and the
    // session it receives is read back from the client after parsing.
    if (m_marketplace.parseURLForSessionID(QString::fromStdString(address)) && m_delegate != nullptr) {
        m_delegate->marketplaceSignInViewControllerDidSignInWithSessionID(*this, m_marketplace.sessionID());
    }
}

void kxMarketplaceSignInViewController::webViewDidFailLoadWithError(platform::WebView&, int code, const std::string& message)
{
    m_loading = false;
    // A load reported as cancelled ends quietly and leaves the screen as it was.
    if (code == platform::WebView::kCancelled) {
        return;
    }
    m_waiting->hide();
    // The view's message and the kept address fill the two slots, with the address on its own line
    // where the user can select and copy it.
    m_failure->setText(tr("The sign-in page could not be opened: %1.\n\nOpen this address in a web browser to sign in:\n%2")
                           .arg(QString::fromStdString(message), m_address));
    m_failure->show();
    m_retry->show();
}

} // namespace tamblin::gallery
