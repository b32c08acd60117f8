/*
 * Keeps one program per data home by way of a local socket whose name comes from a hash of the
 * home path. A second program calls sendToRunning, which writes the path as one line and waits for
 * "ok". The first program's server reads that line, replies, disconnects and passes the path to
 * the receiver. listen takes over a leftover socket name only when no program answers on it.
 */
#include "app/desktop/SingleInstance.h"

#include "platform/Failure.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace tamblin::app {

namespace {
// A path a peer sends is one line; anything longer is not ours.
constexpr qint64 kMaxLine = 8192;
} // namespace

QString SingleInstance::serverName()
{
    // The same home always gives the same name: "tamblin-" followed by the first 16 hex digits of
    // the home path's SHA-1.
    const QByteArray home = QByteArray::fromStdString(platform::paths::home());
    return QStringLiteral("tamblin-")
        + QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::sendToRunning(const QString& path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    // The newline ends the line that the server waits for with canReadLine.
    socket.write(path.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForReadyRead(timeoutMs)) {
        return false;
    }
    // Anything other than "ok", a closed socket included, counts as not handed over.
    return socket.readLine(16).trimmed() == "ok";
}

SingleInstance::SingleInstance(FileReceiver receiver, QObject* parent)
    : QObject(parent), m_receiver(std::move(receiver)), m_server(new QLocalServer(this))
{
    // Only this user may hand files over.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A partial line waits for more readyRead signals; a peer that sends more than
                // kMaxLine bytes without a newline is cut off.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLine) {
                        socket->abort();
                    }
                    return;
                }
                const QString path = QString::fromUtf8(socket->readLine(kMaxLine)).trimmed();
                // The reply is sent before the receiver runs, so the sender's wait does not last
                // as long as the handling.
                socket->write("ok\n");
                socket->flush();
                // The socket deletes itself on disconnect through the connection made above.
                socket->disconnectFromServer();
                m_receiver(path);
            });
        }
    });
}

bool SingleInstance::listen(std::string* error)
{
    if (m_server->listen(serverName())) {
        return true;
    }
    QLocalSocket probe;
    probe.connectToServer(serverName());
    // A server that answers within a second belongs to a live program, and then nothing is
    // removed.
    if (probe.waitForConnected(1000)) {
        return platform::fail(error, "tamblin is already running on this data folder");
    }
    // A socket file left by a program that ended without closing it.
    QLocalServer::removeServer(serverName());
    if (m_server->listen(serverName())) {
        return true;
    }
    return platform::fail(error, m_server->errorString().toStdString());
}

} // namespace tamblin::app
