/*
 * Test helper that signs in through the gallery's web page the way a browser would, waiting on
 * each HTTP reply in place.
 */
#include "GalleryTestSupport.h"

#include "gallery/kxMarketplace.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tamblin::test {

namespace {
// Runs a local event loop until the reply finishes. deleteLater frees the reply only once an event
// loop runs again, so the returned pointer can still be read.
QNetworkReply* finished(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply;
}
} // namespace

std::string signInThroughPage(int galleryPort, gallery::kxMarketplace& marketplace, const QString& user, const QString& password)
{
    marketplace.setSignInDomain(QStringLiteral("127.0.0.1:%1").arg(galleryPort));
    QUrl page(marketplace.getSignInURL());
    // The page is served locally over plain http, so the client's address is kept and only its
    // scheme is replaced.
    page.setScheme("http");
    QNetworkAccessManager browser;
    const QString form = QString::fromUtf8(finished(browser.get(QNetworkRequest(page)))->readAll());
    // The post target is the text between the first action=" and the next quote, resolved against
    // the page address.
    const qsizetype action = form.indexOf("action=\"") + 8;
    QNetworkRequest request(page.resolved(QUrl(form.mid(action, form.indexOf('"', action) - action))));
    // Redirects are not followed, so the answer's Location header is what gets returned, "" when
    // there is none.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = finished(browser.post(request, "username=" + user.toUtf8() + "&password=" + password.toUtf8()));
    return QString::fromUtf8(reply->rawHeader("Location")).toStdString();
}

} // namespace tamblin::test
