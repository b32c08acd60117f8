#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;

namespace tamblin::app {

// One running program per data home: the first listens on a local socket;
// a later `tamblin open FILE` hands its file over instead of starting a
// second program on the same data.
class SingleInstance : public QObject {
public:
    // Told each handed-over path; an empty one only asks for the window.
    using FileReceiver = std::function<void(const QString& path)>;

    // The socket's name for the current home.
    static QString serverName();
    // Hands the file to the running program; false when none answers.
    static bool sendToRunning(const QString& path, int timeoutMs = 3000);

    explicit SingleInstance(FileReceiver receiver, QObject* parent = nullptr);
    // Starts listening (taking over a socket left by a program that died);
    // false with the reason when it cannot.
    bool listen(std::string* error = nullptr);

private:
    FileReceiver m_receiver;
    QLocalServer* m_server;
};

} // namespace tamblin::app
