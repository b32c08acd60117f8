#pragma once

#include <QStringList>

#include <optional>
#include <ostream>
#include <string>

namespace tamblin::app {

// Exit codes of "tamblin submit" (listed in --help and the README).
enum SubmitExit : int {
    kSubmitDone = 0, // processing accepted (with --wait: result downloaded)
    kSubmitUsage = 2, // bad arguments or no such project
    kSubmitNotSignedIn = 3, // no gallery session: run "tamblin signin"
    kSubmitUnreachable = 4, // service unreachable or creation refused (project stays "to_create")
    kSubmitInterrupted = 5, // upload interrupted ("to_upload"): run again to resume
    kSubmitRefused = 6, // processing refused ("uploaded"), failed ("error") or another project is busy
    kSubmitFetchFailed = 7, // result not fetched ("to_download"): run again
    kSubmitTimedOut = 8, // --time-limit reached first (default 30 minutes): run again to carry on
};

// "submit PROJECT [--wait] [--time-limit SECONDS]": takes a captured project through the workflow
// headless, with a progress bar on a terminal.
int runSubmitCommand(const QStringList& arguments, std::ostream& out);
// "status [PROJECT]": the registry's projects with identifier and status.
int runStatusCommand(const QStringList& arguments, std::ostream& out);
// "signin USER": signs in to the gallery through its sign-in page (password
// from TAMBLIN_GALLERY_PASSWORD or the first line of standard input) and
// keeps the session for submissions.
int runSignInCommand(const QStringList& arguments, std::ostream& out);
// The gallery's sign-in page, its form posted as a browser would: the
// member session its last redirect carries, nothing (with the reason)
// otherwise.
std::optional<std::string> gallerySignInSession(const std::string& user, const std::string& password,
                                                std::string* error = nullptr);

} // namespace tamblin::app
