/*
 * Installs a Qt message handler that prefixes each Qt message with "Qt: " and maps its type to a
 * log level. Warnings that contain one of a short list of texts about the machine are lowered to
 * debug.
 */
#include "platform/qt/QtMessages.h"

#include "platform/Log.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace tamblin::platform {

namespace {

// Notices about the machine rather than about the program: nothing a
// person using tamblin can act on.
bool isEnvironmentNotice(const QString& message)
{
    // Each entry is matched as a substring anywhere in the message.
    static const std::array<const char*, 4> notices = {
        "XDG_RUNTIME_DIR",
        "This plugin does not support",
        "propagateSizeHints",
        "QStandardPaths: runtime directory",
    };
    for (const char* notice : notices) {
        if (message.contains(QLatin1String(notice))) {
            return true;
        }
    }
    return false;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    (void)context;
    const std::string text = "Qt: " + message.toStdString();
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        log::debug(text);
        break;
    case QtWarningMsg:
        // The conditional is used only for the logging call it makes.
        isEnvironmentNotice(message) ? log::debug(text) : log::warning(text);
        break;
    case QtCriticalMsg:
    // For a fatal message Qt still ends the program after this handler returns; the line is logged
    // first.
    case QtFatalMsg:
        log::error(text);
        break;
    }
}

} // namespace

void routeQtMessagesToLog() { qInstallMessageHandler(handleQtMessage); }

} // namespace tamblin::platform
