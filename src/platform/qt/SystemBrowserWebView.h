#pragma once

#include "platform/WebView.h"

#include <QTcpServer>

namespace tamblin::platform {

// Shows pages in the system browser. The page's final address comes back
// through a loopback address of ours that the site redirects to at the end
// of its flow: the address received there is reported as the loaded page.
// A browser that cannot be started, or a return port another program holds,
// is reported as a failed load with the reason.
class SystemBrowserWebView final : public QObject, public WebView {
public:
    // Listens on the loopback port (0: any free one).
    explicit SystemBrowserWebView(quint16 returnPort, QObject* parent = nullptr);

    quint16 returnPort() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }

    void loadRequest(const std::string& address) override;
    void stopLoading() override;

private:
    void answerBrowser();
    void failLoad(const std::string& reason);

    QTcpServer m_server;
    quint16 m_requestedPort;
    bool m_loading = false;
};

} // namespace tamblin::platform
