#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tamblin::app {

class Tamblin_IPadAppDelegate;

// The platform's push delivery stood in: long-polls the relay's
// "push/<token>" and hands every payload (a JSON object as text) to the
// receiver on the main thread. A failed poll is retried after a pause.
class PushRelayClient : public QObject {
public:
    using Receiver = std::function<void(const std::string& payloadJson)>;

    struct Timing {
        // How long the relay may hold one poll open.
        int waitSeconds = 25;
        // The pause after a failed poll (relay down, refused, untrusted).
        int retryMs = 10000;
    };

    // relayUrl ends in "/"; caFile may be empty (the system's authorities).
    PushRelayClient(QString relayUrl, QString caFile, Receiver receiver, Timing timing, QObject* parent = nullptr);
    PushRelayClient(QString relayUrl, QString caFile, Receiver receiver, QObject* parent = nullptr)
        : PushRelayClient(std::move(relayUrl), std::move(caFile), std::move(receiver), Timing(), parent)
    {
    }
    ~PushRelayClient() override;

    void start(const std::string& deviceToken);
    void stop();
    // How many polls have ended, answered or failed: what a watcher waits
    // on to know the relay has been asked again.
    int finishedPolls() const { return m_finishedPolls; }

    // The device's token: 32 random bytes made at the first start and kept
    // in the home folder (private to the user).
    static std::vector<std::uint8_t> deviceToken(std::string* error = nullptr);
    // Registration as the platform answers it: the delegate told the token
    // (or the failure); answers the token's stored form, empty on failure.
    static std::string registerDevice(Tamblin_IPadAppDelegate& delegate);

private:
    void poll();
    void finished(QNetworkReply* reply);

    QString m_relayUrl;
    QString m_caFile;
    Receiver m_receiver;
    Timing m_timing;
    QNetworkAccessManager* m_network;
    // The pause after a failed poll.
    QTimer* m_retry;
    QNetworkReply* m_reply = nullptr;
    std::string m_token;
    int m_finishedPolls = 0;
    bool m_running = false;
};

// Registers the device for the delegate and starts the relay client of the
// settings (push.relayUrl, the TLS authority) that hands every notification
// to the delegate. Null when registration failed (the delegate was told).
std::unique_ptr<PushRelayClient> startPushRelayClient(Tamblin_IPadAppDelegate& delegate);

} // namespace tamblin::app
