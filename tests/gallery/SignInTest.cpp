#include "gallery/kxMarketplace.h"
#include "gallery/kxMarketplaceSignInViewController.h"
#include "platform/Alerts.h"
#include "platform/qt/SystemBrowserWebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace tamblin::gallery {
namespace {

class SignInRecorder : public kxMarketplaceSignInViewControllerDelegate {
public:
    std::vector<std::string> calls;
    void marketplaceSignInViewControllerDidSignInWithSessionID(kxMarketplaceSignInViewController&,
                                                               const QString& session) override
    {
        calls.push_back("signed in " + session.toStdString());
    }
    void marketplaceSignInViewControllerDidCancel(kxMarketplaceSignInViewController&) override { calls.push_back("cancelled"); }
};

TEST(SignInScreen, LoadsThePageWhenShownAndHandsOverTheSession)
{
    platform::RecordingAlerts alerts;
    platform::Alerts::setShared(&alerts);
    kxMarketplace marketplace;
    marketplace.setSignInDomain("gallery.test:8455");
    platform::DrivenWebView web;
    kxMarketplaceSignInViewController screen(marketplace, web);
    SignInRecorder recorder;
    screen.setDelegate(&recorder);

    screen.show();
    EXPECT_EQ(web.requested(), "https://gallery.test:8455/TokenAPI/login.cfm?afc=QWE37K&display=mobile");
    EXPECT_TRUE(screen.isLoading());
    web.finishLoad("https://gallery.test:8455/TokenAPI/login.cfm?afc=QWE37K&display=mobile"); // the form itself
    EXPECT_FALSE(screen.isLoading());
    EXPECT_TRUE(recorder.calls.empty());

    web.failLoad(platform::WebView::kCancelled, "cancelled");
    EXPECT_TRUE(alerts.shown().empty());
    web.failLoad(-1004, "could not connect");
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, "Communication Error");
    EXPECT_EQ(alerts.shown()[0].alert.message,
              "Unable to communicate with the Community. Make sure you have an internet connection and try again.");
    EXPECT_EQ(alerts.shown()[0].alert.buttons, (std::vector<std::string>{"OK"}));

    web.finishLoad("http://127.0.0.1:9/TokenAPI/done?Session=ABC");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"signed in ABC"}));
    EXPECT_EQ(marketplace.sessionID(), "ABC");
    screen.cancel();
    EXPECT_EQ(recorder.calls.back(), "cancelled");
    platform::Alerts::setShared(nullptr);
}

} // namespace
} // namespace tamblin::gallery

namespace tamblin::gallery {
namespace {

// The browser's last redirect reaches the loopback address and becomes the
// page the screen reads the session from.
TEST(SignInScreen, SystemBrowserReturnsThroughTheLoopback)
{
    kxMarketplace marketplace;
    platform::SystemBrowserWebView web(0);
    ASSERT_TRUE(web.isListening());
    kxMarketplaceSignInViewController screen(marketplace, web);
    SignInRecorder recorder;
    screen.setDelegate(&recorder);

    QNetworkAccessManager browser;
    QNetworkReply* reply
        = browser.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/signed-in?Session=M42").arg(web.returnPort()))));
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_TRUE(reply->readAll().contains("return to Tamblin"));
    reply->deleteLater();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"signed in M42"}));
}

} // namespace
} // namespace tamblin::gallery
