/*
 * Long-polls a relay for push payloads and hands each one to a receiver. The static deviceToken
 * reads or creates a 32-byte token in the home folder, registerDevice reports it to the delegate,
 * and startPushRelayClient builds a client from the settings and starts it with the formatted
 * token. Each poll is a GET of "push/<token>?wait=N". finished forwards every object of a 200
 * answer and polls again at once, while a network error arms the single-shot retry timer instead.
 * Only the reply held in m_reply is acted on, so stop can abandon a request by clearing that field
 * before aborting it.
 */
#include "app/desktop/PushRelayClient.h"

#include "app/Tamblin_IPadAppDelegate.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <random>

namespace tamblin::app {

namespace {
// The token's length in bytes; a stored file of any other size is treated as absent and replaced.
constexpr std::size_t kTokenBytes = 32;
} // namespace

PushRelayClient::PushRelayClient(QString relayUrl, QString caFile, Receiver receiver, Timing timing, QObject* parent)
    : QObject(parent)
    , m_relayUrl(std::move(relayUrl))
    , m_caFile(std::move(caFile))
    , m_receiver(std::move(receiver))
    , m_timing(timing)
    , m_network(new QNetworkAccessManager(this))
    , m_retry(new QTimer(this))
{
    // Single-shot: a failed poll schedules exactly one retry, and that retry's poll decides
    // whether another follows.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] { poll(); });
}

// Stopping here aborts the outstanding reply before the network manager, a child of this object,
// is destroyed.
PushRelayClient::~PushRelayClient() { stop(); }

std::vector<std::uint8_t> PushRelayClient::deviceToken(std::string* error)
{
    const std::string path = platform::paths::join(platform::paths::home(), "push-token");
    // The stored token is reused only when it has exactly 32 bytes; a missing, unreadable or
    // truncated file falls through to making a new one.
    if (const auto stored = platform::readFileContents(path); stored && stored->size() == kTokenBytes) {
        return {stored->begin(), stored->end()};
    }
    std::random_device random;
    std::string bytes(kTokenBytes, '\0');
    for (char& byte : bytes) {
        // Each call of random_device yields an unsigned int, and only its low 8 bits become one
        // byte of the token.
        byte = static_cast<char>(random() & 0xff);
    }
    platform::paths::ensureFolder(platform::paths::home());
    // Written atomically with mode 0600 so only the user can read it; on failure the empty result
    // tells registerDevice to report the error.
    if (!platform::atomic_file::write(path, bytes, 0600, error)) {
        return {};
    }
    return {bytes.begin(), bytes.end()};
}

std::string PushRelayClient::registerDevice(Tamblin_IPadAppDelegate& delegate)
{
    std::string error;
    const std::vector<std::uint8_t> token = deviceToken(&error);
    // deviceToken answers empty only when writing a new token failed.
    if (token.empty()) {
        delegate.applicationDidFailToRegisterForRemoteNotificationsWithError(error);
        return {};
    }
    delegate.applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
    // The returned string is the formatted description of the raw bytes, and start uses it as the
    // path segment of every poll.
    return formatDeviceToken(deviceTokenDescription(token));
}

std::unique_ptr<PushRelayClient> startPushRelayClient(Tamblin_IPadAppDelegate& delegate)
{
    const std::string token = PushRelayClient::registerDevice(delegate);
    if (token.empty()) {
        return nullptr;
    }
    const platform::Settings& settings = platform::Settings::shared();
    auto client = std::make_unique<PushRelayClient>(
        QString::fromStdString(settings.text(platform::setting::kPushRelayUrl)),
        QString::fromStdString(settings.text(platform::setting::kTlsCaFile)),
        [&delegate](const std::string& text) { receiveRemoteNotificationText(delegate, text); });
    client->start(token);
    return client;
}

void PushRelayClient::start(const std::string& deviceToken)
{
    m_token = deviceToken;
    m_running = true;
    // The first poll is sent right away; every later one chains from finished or from the retry
    // timer.
    poll();
}

void PushRelayClient::stop()
{
    // Cleared first so that a poll reached later, from the timer or from finished, returns without
    // sending.
    m_running = false;
    m_retry->stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // m_reply is nulled before abort because an aborted reply reports finished; finished then
        // sees a reply that is not m_reply, ignores it, and chains no new poll.
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
}

void PushRelayClient::poll()
{
    // An empty relay URL turns polling off while the client still counts as started.
    if (!m_running || m_relayUrl.isEmpty()) {
        return;
    }
    QNetworkRequest request(
        QUrl(m_relayUrl + QStringLiteral("push/%1?wait=%2").arg(QString::fromStdString(m_token)).arg(m_timing.waitSeconds)));
    // Allows 10 seconds beyond the hold: a 25-second wait gives 35000 ms before the request is
    // given up as failed.
    request.setTransferTimeout((m_timing.waitSeconds + 10) * 1000);
    if (!m_caFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The certificates of the file are added to the default authorities, not put in their
        // place.
        tls.addCaCertificates(QSslCertificate::fromPath(m_caFile));
        request.setSslConfiguration(tls);
    }
    m_reply = m_network->get(request);
    // The lambda captures this copy of the pointer so that finished can tell which request ended
    // even after m_reply has changed.
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void PushRelayClient::finished(QNetworkReply* reply)
{
    // Replies that stop abandoned are ignored; only the current request continues the chain.
    if (reply != m_reply) {
        return;
    }
    m_reply = nullptr;
    reply->deleteLater();
    // Every ended poll is counted, whether it failed or not.
    ++m_finishedPolls;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        platform::log::debug("push relay: " + reply->errorString().toStdString());
        // Errors, the transfer timeout among them, wait retryMs before the next poll instead of
        // polling again at once.
        m_retry->start(m_timing.retryMs);
        return;
    }
    // Any status other than 200 without a network error counts as an empty answer, and the relay
    // is polled again straight away.
    if (status == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        // The relay answers an array of payloads; anything else is dropped.
        for (const auto& payload : document.array()) {
            // Each element is serialized again as compact JSON; an element that is not an object
            // becomes "{}".
            m_receiver(QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact).toStdString());
        }
    }
    poll();
}

} // namespace tamblin::app
