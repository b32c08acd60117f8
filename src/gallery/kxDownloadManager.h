#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>

class QNetworkReply;

namespace tamblin::gallery {

// A queue that fetches small files (gallery thumbnails) one at a time over
// HTTP and hands each result to its requester; it pauses while the
// application is in the background.
class kxDownloadManager final : public QObject {
public:
    // Called with the bytes, or nothing when the fetch failed, and the
    // requester's data.
    using Completion = std::function<void(const std::optional<QByteArray>& bytes, const QVariant& userInfo)>;

    explicit kxDownloadManager(QObject* parent = nullptr);
    ~kxDownloadManager() override;

    static kxDownloadManager& sharedInstance();

    // Nothing happens when the file or server is a null text, or there is no
    // target or completion. The front flag puts the item next (second while
    // one is being fetched).
    void downloadFile(const QString& file, const QString& server, bool frontOfQueue, QObject* target, Completion completion,
                      const QVariant& userInfo = {});
    void pause();
    void resume();
    std::size_t queueLength() const { return m_queue.size(); }
    bool processingQueueItem() const { return m_processingQueueItem; }

    // Writes the bytes atomically as folder/name (an existing file is removed
    // first when overwrite is set); no when the folder is missing or the
    // removal or the write fails.
    static bool saveData(const QByteArray& data, const QString& folder, const QString& name, bool overwrite);

private:
    struct QueueItem {
        QString file;
        QString server;
        QPointer<QObject> target;
        Completion completion;
        QVariant userInfo;
    };

    void processQueue();
    void finishItem(const std::optional<QByteArray>& bytes);
    void dropTransfer();

    QNetworkAccessManager m_network;
    std::deque<QueueItem> m_queue;
    bool m_processingQueueItem = false;
    QPointer<QNetworkReply> m_reply;
};

} // namespace tamblin::gallery
