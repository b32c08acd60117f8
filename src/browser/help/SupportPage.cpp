/*
 * Builds a self-contained HTML help page from one fixed template, fills in the version and the
 * data folder after HTML-escaping them, and writes it through platform::atomic_file as
 * support.html in the given folder.
 */
#include "browser/help/SupportPage.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QString>

namespace tamblin::browser {

std::optional<std::string> writeSupportPage(const std::string& folder, const std::string& version, const std::string& dataFolder,
                                            std::string* error)
{
    // Both values end up inside markup, so a character such as < or & in a folder path is escaped
    // rather than read as a tag.
    const auto escaped = [](const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); };
    // %1 and %2 are filled in one arg call, so a version that itself contains %2 is not
    // substituted a second time.
    const QString page
        = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tamblin support</title>"
                         "<style>body{font-family:sans-serif;max-width:40em;margin:2em auto;line-height:1.45;padding:0 1em}"
                         "code{background:#eef;padding:0 .2em}</style></head><body>\n"
                         "<h1>Tamblin support</h1>\n<p>Version %1</p>\n"
                         "<h2>Where your work is</h2>\n<p>Each project is a folder in <code>%2</code>. Copy a folder to keep "
                         "a project safe; delete projects in the browser (Edit) so the list stays in step.</p>\n"
                         "<h2>Finding out what is wrong</h2>\n<ul>\n"
                         "<li><code>tamblin info</code> shows the data folders, the device and the service addresses.</li>\n"
                         "<li><code>tamblin service-check</code> tries the reconstruction service.</li>\n"
                         "<li><code>tamblin status</code> lists the projects with their state.</li>\n"
                         "<li><code>TAMBLIN_LOG_LEVEL=debug tamblin</code> prints every diagnostic line.</li>\n</ul>\n"
                         "<h2>Asking for help</h2>\n<p>Say what you did, what you saw and what you expected, and add the "
                         "output of <code>tamblin info</code> (it shows no passwords or keys).</p>\n</body></html>\n")
              .arg(escaped(version), escaped(dataFolder));
    const std::string path = platform::paths::join(folder, "support.html");
    // Written with mode 0644 and error passed on to the writer; on failure the function answers
    // nothing, otherwise the full path of the page.
    if (!platform::atomic_file::write(path, page.toStdString(), 0644, error)) {
        return std::nullopt;
    }
    return path;
}

} // namespace tamblin::browser
