/*
 * Builds the mail that carries a scene package. It fills the subject, places the invitation HTML
 * in the body with a paragraph that links the scene only when sceneLink is a web address, and
 * attaches the package as "<project>.3dp".
 */
#include "Engine/view/SceneMail.h"

#include <QString>

namespace tamblin::engine {

namespace {

// The invitation; %1 is the scene's link paragraph.
const char* const kInvitation = R"(<html><body>
<p>I made this 3D scene with Tamblin: I photographed an object from all sides and Tamblin turned the photos into a
textured 3D model.</p>
<p>The scene is attached as a .3dp file. Open it with Tamblin on your tablet, phone or desktop to turn it, zoom
into it and share it.</p>
%1<p>You can get Tamblin for your devices from its download page and make scenes of your own.</p>
</body></html>)";

} // namespace

platform::MailMessage sceneMail(const std::string& projectName, const std::string& package, const std::string& sceneLink)
{
    // Only a web address becomes a link in the reader's mail program.
    const QString address = QString::fromStdString(sceneLink).trimmed();
    const bool web = address.startsWith("http://") || address.startsWith("https://");
    // The escaping makes a character such as & or a quote in the link safe in both the href
    // attribute and the visible text.
    const QString link = address.toHtmlEscaped();
    const QString paragraph = !web ? QString() : QString("<p>The scene on the service: <a href=\"%1\">%1</a></p>\n").arg(link);
    platform::MailMessage message;
    message.subject = "My Korvex project";
    message.htmlBody = QString(kInvitation).arg(paragraph).toStdString();
    // The package string is the attachment's content, named after the project.
    message.attachments.push_back({projectName + ".3dp", "application/3dp", package});
    return message;
}

} // namespace tamblin::engine
