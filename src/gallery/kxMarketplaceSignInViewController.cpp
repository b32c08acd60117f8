#include "gallery/kxMarketplaceSignInViewController.h"

#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"

#include <QVBoxLayout>

namespace tamblin::gallery {

kxMarketplaceSignInViewController::kxMarketplaceSignInViewController(kxMarketplace& marketplace, platform::WebView& webView,
                                                                     QWidget* parent)
    : QWidget(parent), m_marketplace(marketplace), m_webView(webView), m_indicator(new QLabel(tr("Loading…"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Sign in to the Community in your browser."), this));
    layout->addWidget(m_indicator);
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    layout->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_indicator->hide();
    m_webView.setDelegate(this);
}

void kxMarketplaceSignInViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_webView.loadRequest(m_marketplace.getSignInURL().toStdString());
}

void kxMarketplaceSignInViewController::cancel()
{
    m_webView.stopLoading();
    if (m_delegate != nullptr) {
        m_delegate->marketplaceSignInViewControllerDidCancel(*this);
    }
}

void kxMarketplaceSignInViewController::webViewDidStartLoad(platform::WebView&) { m_indicator->show(); }

void kxMarketplaceSignInViewController::webViewDidFinishLoad(platform::WebView&, const std::string& address)
{
    m_indicator->hide();
    if (m_marketplace.parseURLForSessionID(QString::fromStdString(address)) && m_delegate != nullptr) {
        m_delegate->marketplaceSignInViewControllerDidSignInWithSessionID(*this, m_marketplace.sessionID());
    }
}

void kxMarketplaceSignInViewController::webViewDidFailLoadWithError(platform::WebView&, int code, const std::string&)
{
    m_indicator->hide();
    if (code == platform::WebView::kCancelled) {
        return;
    }
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{tr("Communication Error").toStdString(),
                                     tr("Unable to communicate with the Community. Make sure you have an internet connection and "
                                        "try again.")
                                         .toStdString(),
                                     {tr("OK").toStdString()}});
    }
}

} // namespace tamblin::gallery
