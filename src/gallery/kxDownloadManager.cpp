/*
 * Downloads files one at a time from a queue and hands each result to its completion. downloadFile
 * adds an item and calls processQueue, which starts the front item only when nothing is running.
 * The reply's handler reports through finishItem, removes the front item and starts the next one.
 * pause drops the running transfer but keeps its item at the front, so resume restarts it.
 */
#include "gallery/kxDownloadManager.h"

#include "gallery/MarketplaceAddresses.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tamblin::gallery {

namespace {
constexpr int kTimeoutMilliseconds = 60000;
}

kxDownloadManager::kxDownloadManager(QObject* parent) : QObject(parent) { }

kxDownloadManager::~kxDownloadManager() { dropTransfer(); }

kxDownloadManager& kxDownloadManager::sharedInstance()
{
    static auto* shared = new kxDownloadManager();
    return *shared;
}

void kxDownloadManager::downloadFile(const QString& file, const QString& server, bool frontOfQueue, QObject* target,
                                     Completion completion, const QVariant& userInfo)
{
    // A null text, a missing target or a missing completion drops the request silently; an empty
    // server is allowed.
    if (file.isNull() || server.isNull() || target == nullptr || !completion) {
        return;
    }
    QueueItem item{file, server, target, std::move(completion), userInfo};
    if (frontOfQueue) {
        // The running item stays first, so a front-of-queue request goes right after it.
        const auto position = m_processingQueueItem && !m_queue.empty() ? m_queue.begin() + 1 : m_queue.begin();
        m_queue.insert(position, std::move(item));
    } else {
        m_queue.push_back(std::move(item));
    }
    processQueue();
}

void kxDownloadManager::processQueue()
{
    if (m_queue.empty() || m_processingQueueItem) {
        return;
    }
    m_processingQueueItem = true;
    const QueueItem& item = m_queue.front();
    // With an empty server, the file is used as the whole address.
    const QString address = item.server.isEmpty() ? item.file : item.server + "/" + item.file;
    QNetworkRequest request(QUrl::fromEncoded(escapeAddress(address)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kTimeoutMilliseconds);
    QNetworkReply* reply = m_network.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_reply) {
            return;
        }
        m_reply = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only status 200 counts as success. Any other status, a network error or the 60-second
        // transfer timeout gives the completion no bytes.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            finishItem(std::nullopt);
        } else {
            finishItem(reply->readAll());
        }
        // finishItem reads the front item, so it is removed only afterwards.
        m_queue.pop_front();
        processQueue();
    });
}

void kxDownloadManager::finishItem(const std::optional<QByteArray>& bytes)
{
    m_processingQueueItem = false;
    const QueueItem& item = m_queue.front();
    if (item.target) {
        item.completion(bytes, item.userInfo);
    }
}

void kxDownloadManager::dropTransfer()
{
    QNetworkReply* reply = m_reply.data();
    if (reply != nullptr) {
        m_reply = nullptr;
        // Disconnecting before the abort keeps the finished signal that abort emits from reaching
        // the handler and popping the item.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void kxDownloadManager::pause()
{
    if (m_queue.empty()) {
        return;
    }
    m_processingQueueItem = false;
    dropTransfer();
}

void kxDownloadManager::resume()
{
    if (!m_queue.empty()) {
        processQueue();
    }
}

bool kxDownloadManager::saveData(const QByteArray& data, const QString& folder, const QString& name, bool overwrite)
{
    if (!QDir(folder).exists()) {
        return false;
    }
    const QString path = QDir(folder).filePath(name);
    // With overwrite set, an existing file is removed first, and a failed removal returns false.
    if (QFile::exists(path) && overwrite && !QFile::remove(path)) {
        return false;
    }
    return platform::atomic_file::write(path.toStdString(),
                                        std::string_view(data.constData(), static_cast<std::size_t>(data.size())), 0644);
}

} // namespace tamblin::gallery
