#include "platform/qt/SystemBrowserWebView.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

namespace tamblin::platform {

SystemBrowserWebView::SystemBrowserWebView(quint16 returnPort, QObject* parent) : QObject(parent), m_requestedPort(returnPort)
{
    // A failure here is only logged; it reaches the delegate later, when loadRequest finds the
    // server not listening.
    if (!m_server.listen(QHostAddress::LocalHost, returnPort)) {
        log::error("web view: cannot listen on loopback port " + std::to_string(returnPort));
    }
    connect(&m_server, &QTcpServer::newConnection, this, &SystemBrowserWebView::answerBrowser);
}

void SystemBrowserWebView::loadRequest(const std::string& address)
{
    m_loading = true;
    if (delegate() != nullptr) {
        delegate()->webViewDidStartLoad(*this);
    }
    // Without our return address the page could never hand its answer back.
    if (!m_server.isListening()) {
        // The requested port is named because the server reports no port of its own while it is
        // not listening.
        failLoad("port " + std::to_string(m_requestedPort)
                 + " on this computer, where the browser returns, is used by another program");
        return;
    }
    const QUrl url(QString::fromStdString(address));
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // openUrl gives only whether the request could be handed on; there is no exit status to
        // watch.
        if (!QDesktopServices::openUrl(url)) {
            failLoad("no web browser could be started");
        }
        return;
    }
    // xdg-open itself starts, and only its exit says whether a browser did.
    auto* process = new QProcess(this);
    // The process is deleted in any case. A failed exit reports only if the load is still pending,
    // so an answer that has already arrived stays a success.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if ((status != QProcess::NormalExit || exitCode != 0) && m_loading) {
            failLoad("no web browser could be started");
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failure to start is handled here, and Qt emits no finished signal for it, so this
        // handler deletes the process itself.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            failLoad("no web browser could be started");
        }
    });
    // The address goes to the opener as a single argument, fully encoded.
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

void SystemBrowserWebView::failLoad(const std::string& reason)
{
    // Cleared before the delegate is told, so a later exit of the opener reports nothing more.
    m_loading = false;
    log::error("web view: " + reason);
    if (delegate() != nullptr) {
        delegate()->webViewDidFailLoadWithError(*this, -1, reason);
    }
}

void SystemBrowserWebView::stopLoading()
{
    // Cancellation is reported once; stopping again, or after an answer has arrived, reports
    // nothing.
    if (m_loading) {
        m_loading = false;
        if (delegate() != nullptr) {
            delegate()->webViewDidFailLoadWithError(*this, kCancelled, "cancelled");
        }
    }
}

void SystemBrowserWebView::answerBrowser()
{
    // Every connection already waiting is taken, not just one.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The handler waits until a whole first line has arrived; partial data leaves it
            // connected for the next read.
            if (!socket->canReadLine()) {
                return;
            }
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr); // one answer per connection
            // "GET <target> HTTP/1.1": the target is what the site sent us.
            const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
            const QByteArray page = "<html><body>You can return to Tamblin now.</body></html>";
            // Content-Length and Connection: close let the browser show the page and then end the
            // exchange.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            // Gone once the answer has left, not before.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // disconnectFromHost first sends what is still waiting to be written, and the
            // disconnected signal then deletes the socket.
            socket->disconnectFromHost();
            if (requestLine.size() >= 2 && requestLine[0] == "GET") {
                m_loading = false;
                const std::string address
                    = "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + requestLine[1].toStdString();
                if (delegate() != nullptr) {
                    delegate()->webViewDidFinishLoad(*this, address);
                }
            }
        });
    }
}

} // namespace tamblin::platform
