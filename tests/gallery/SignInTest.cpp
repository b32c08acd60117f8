/*
 * These tests check the sign-in flow. kxMarketplace builds the sign-in address with a state value
 * for each sign-in and accepts a returned session only once, and only with that state.
 * kxMarketplaceSignInViewController loads that address in a web view and reports success or
 * cancelling to its delegate. A driven web view lets the first test play loads, failures and the
 * final redirect by hand. The system-browser view listens on a loopback port, which an HTTP client
 * reaches the way a browser's last redirect would. SignInRecorder turns each delegate callback
 * into a string so that whole sequences can be compared.
 */
#include "gallery/kxMarketplace.h"
#include "gallery/kxMarketplaceSignInViewController.h"
#include "platform/Alerts.h"
#include "platform/qt/SystemBrowserWebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tamblin::gallery {
namespace {

// Records each delegate callback as a line; a sign-in line carries the session it was given.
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

    // Showing the screen starts the load; nothing is requested before that.
    screen.show();
    const QUrl requested(QString::fromStdString(web.requested()));
    // The query is removed before comparing because it contains the state, which changes with
    // every sign-in.
    EXPECT_EQ(requested.toString(QUrl::RemoveQuery), "https://gallery.test:8455/TokenAPI/login.cfm");
    const QUrlQuery query(requested);
    // The fixed query parameters must be present alongside the state.
    EXPECT_EQ(query.queryItemValue("afc"), "QWE37K");
    EXPECT_EQ(query.queryItemValue("display"), "mobile");
    const QString state = query.queryItemValue("state");
    // The state is a 32-character value; the test later sends it back to complete the sign-in.
    EXPECT_EQ(state.size(), 32);
    EXPECT_TRUE(screen.isLoading());
    // Finishing the load of the form itself is no return address, so no delegate call is made and
    // the screen stops loading.
    web.finishLoad(web.requested()); // the form itself
    EXPECT_FALSE(screen.isLoading());
    EXPECT_TRUE(recorder.calls.empty());

    // A cancelled load is not treated as a failure, so the screen shows no failure text.
    web.failLoad(platform::WebView::kCancelled, "cancelled");
    EXPECT_TRUE(screen.failureText().isEmpty());
    // A page that cannot be shown is said on the screen, with the address to
    // open by hand.
    web.failLoad(-1, "no web browser could be started");
    // Any other failure is shown on the screen together with the address without its query, so the
    // member can open it by hand.
    EXPECT_TRUE(screen.failureText().contains("no web browser could be started")) << screen.failureText().toStdString();
    EXPECT_TRUE(screen.failureText().contains(requested.toString(QUrl::RemoveQuery))) << screen.failureText().toStdString();
    // Failures appear only on the screen, never as alerts.
    EXPECT_TRUE(alerts.shown().empty());

    // A finished load carrying this sign-in's state completes it: the delegate gets the session,
    // and the marketplace stores it.
    web.finishLoad("http://127.0.0.1:9/TokenAPI/done?Session=ABC&state=" + state.toStdString());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"signed in ABC"}));
    EXPECT_EQ(marketplace.sessionID(), "ABC");
    // Cancelling after a sign-in still reports cancelled to the delegate.
    screen.cancel();
    EXPECT_EQ(recorder.calls.back(), "cancelled");
    platform::Alerts::setShared(nullptr);
}

} // namespace
} // namespace tamblin::gallery

namespace tamblin::gallery {
namespace {

// A session is taken only with the state value of the sign-in under way,
// once: any local process can reach the loopback return address.
TEST(SignInScreen, ReturnWithoutThisSignInsStateIsRefused)
{
    kxMarketplace marketplace;
    // Only an accepted return may replace the existing session.
    marketplace.setSessionID("before");
    // Building the sign-in address starts a sign-in and fixes its state value.
    const QString state = QUrlQuery(QUrl(marketplace.getSignInURL())).queryItemValue("state");
    struct Case {
        const char* name;
        QString address;
        bool accepted;
    };
    // Cases run in order: the matching state is accepted once, and sending it again with another
    // session is refused.
    const Case cases[] = {
        {"no state", "http://127.0.0.1:9/signed-in?Session=EVIL", false},
        {"other state", "http://127.0.0.1:9/signed-in?Session=EVIL&state=0123456789abcdef0123456789abcdef", false},
        {"empty state", "http://127.0.0.1:9/signed-in?Session=EVIL&state=", false},
        {"this sign-in's state", "http://127.0.0.1:9/signed-in?Session=M42&state=" + state, true},
        {"the same again", "http://127.0.0.1:9/signed-in?Session=EVIL&state=" + state, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marketplace.parseURLForSessionID(c.address), c.accepted) << c.name;
    }
    // Only the accepted case's session is kept; none of the refused ones overwrote it.
    EXPECT_EQ(marketplace.sessionID(), "M42");

    kxMarketplace other;
    // A marketplace with no sign-in under way refuses even a state that was valid elsewhere.
    EXPECT_FALSE(other.parseURLForSessionID("http://127.0.0.1:9/signed-in?Session=EVIL&state=" + state)); // none under way
    // Each marketplace instance makes its own state, so one instance's state does not match
    // another's.
    EXPECT_NE(QUrlQuery(QUrl(other.getSignInURL())).queryItemValue("state"), state);
}

// The browser's last redirect reaches the loopback address and becomes the
// page the screen reads the session from.
TEST(SignInScreen, SystemBrowserReturnsThroughTheLoopback)
{
    kxMarketplace marketplace;
    // Built with 0, the view listens on a port it reports through returnPort().
    platform::SystemBrowserWebView web(0);
    ASSERT_TRUE(web.isListening());
    kxMarketplaceSignInViewController screen(marketplace, web);
    SignInRecorder recorder;
    screen.setDelegate(&recorder);
    // The state comes from the marketplace, because the screen is never shown here and so does not
    // start the sign-in itself.
    const QString state = QUrlQuery(QUrl(marketplace.getSignInURL())).queryItemValue("state");

    QNetworkAccessManager browser;
    // The first request has no state and must be refused; the second carries this sign-in's state
    // and must sign in.
    for (const QString& query : {QStringLiteral("Session=EVIL"), "Session=M42&state=" + state}) {
        QNetworkReply* reply = browser.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/signed-in?%2").arg(web.returnPort()).arg(query))));
        QElapsedTimer clock;
        clock.start();
        // Waits up to ten seconds for the loopback answer while keeping the event loop running, so
        // the listener can serve it.
        while (!reply->isFinished() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        // Both requests get the same page asking the member to go back to the program, whether or
        // not the session was taken.
        EXPECT_TRUE(reply->readAll().contains("return to Tamblin"));
        reply->deleteLater();
    }
    // Only the request with the matching state reached the delegate.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"signed in M42"}));
}

// A return port another program holds could never bring the session back:
// the sign-in screen says so instead of waiting for ever.
TEST(SignInScreen, ReturnPortInUseIsSaidOnTheScreen)
{
    // The first view takes a port, so the second view, asked for the same port, cannot listen.
    platform::SystemBrowserWebView holder(0);
    ASSERT_TRUE(holder.isListening());
    platform::SystemBrowserWebView web(holder.returnPort());
    EXPECT_FALSE(web.isListening());
    kxMarketplace marketplace;
    kxMarketplaceSignInViewController screen(marketplace, web);
    // Loading on a view that cannot listen fails at once instead of staying in the loading state.
    screen.load();
    EXPECT_FALSE(screen.isLoading());
    // The failure text names the port that is held on this computer.
    EXPECT_TRUE(screen.failureText().contains(QString::number(holder.returnPort()) + " on this computer"))
        << screen.failureText().toStdString();
}

} // namespace
} // namespace tamblin::gallery
