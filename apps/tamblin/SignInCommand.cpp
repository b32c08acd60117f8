// Signing in to the gallery from the command line: the sign-in page's form,
// posted as a browser would, and the session its last redirect carries.
#include "SubmitCommand.h"

#include "app/DataFolder.h"
#include "platform/Paths.h"

#include "cloud/ServiceAccess.h"
#include "cloud/TransferFailure.h"
#include "platform/Failure.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"

#include <curl/curl.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace tamblin::app {

namespace {

// libcurl's encoded string is copied into a std::string before curl_free releases it. A failed
// encoding gives an empty string.
std::string escaped(CURL* curl, const std::string& text)
{
    char* escapedText = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
    std::string result = escapedText != nullptr ? escapedText : "";
    curl_free(escapedText);
    return result;
}

// The write callback drops the page body. Returning size * count tells libcurl every byte was
// taken, so the transfer is not aborted.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

} // namespace

// Posts the user's name and password as a form and takes the session from the redirect the page
// answers with. Redirects are not followed, so CURLINFO_REDIRECT_URL holds the target. It returns
// nullopt, with the reason in `error`, on a transfer failure, when there is no redirect, or when
// the redirect carries no Session=.
std::optional<std::string> gallerySignInSession(const std::string& user, const std::string& password, std::string* error)
{
    const platform::Settings& settings = platform::Settings::shared();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        platform::fail(error, "no transfer handle");
        return std::nullopt;
    }
    const std::string url = "https://" + settings.text(platform::setting::kGallerySignInDomain)
        + "/TokenAPI/login.cfm?afc=" + escaped(curl, settings.text(platform::setting::kGalleryKey)) + "&display=mobile";
    // Setting POSTFIELDS makes this a POST. libcurl keeps only the pointer, so `form` must live
    // until curl_easy_perform returns, as it does here.
    const std::string form = "username=" + escaped(curl, user) + "&password=" + escaped(curl, password);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    cloud::TlsPolicy::current().apply(curl);
    char detail[CURL_ERROR_SIZE] = {};
    // libcurl fills `detail` on failure. It goes to transferFailureCause together with the OS
    // error and the host.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(curl);
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    std::optional<std::string> session;
    if (code != CURLE_OK) {
        platform::fail(error, cloud::transferFailureCause(code, detail, cloud::hostOfUrl(url), osError));
    } else if (location == nullptr) {
        platform::fail(error, "wrong name or password");
    } else {
        const std::string target = location;
        const std::size_t at = target.find("Session=");
        // Takes the text after "Session=" up to the next '&', or to the end when no '&' follows.
        // For example, "...?Session=ab12&x=1" gives "ab12".
        const std::string carried = at == std::string::npos ? "" : target.substr(at + 8, target.find('&', at) - at - 8);
        if (carried.empty()) {
            platform::fail(error, "the sign-in page answered without a session");
        } else {
            session = carried;
        }
    }
    // `location` belongs to the handle, so the session is copied out of it above, before cleanup.
    curl_easy_cleanup(curl);
    return session;
}

int runSignInCommand(const QStringList& arguments, std::ostream& out)
{
    // Only "signin USER" is accepted, nothing more or less.
    if (arguments.size() != 2) {
        std::cerr << "usage: tamblin signin USER (password from TAMBLIN_GALLERY_PASSWORD or standard input)\n";
        return kSubmitUsage;
    }
    std::string password;
    // The environment variable wins. Otherwise one line is read from standard input, without its
    // newline.
    if (const char* fromEnvironment = std::getenv("TAMBLIN_GALLERY_PASSWORD")) {
        password = fromEnvironment;
    } else {
        std::getline(std::cin, password);
    }
    std::string error;
    // A session that cannot be kept is no sign-in: say so before asking.
    if (!dataFolderWritable(&error)) {
        std::cerr << "tamblin: " << error << "\n";
        return 1;
    }
    const std::optional<std::string> session = gallerySignInSession(arguments.at(1).toStdString(), password, &error);
    if (!session) {
        std::cerr << "tamblin: sign-in failed: " << error << "\n";
        return kSubmitNotSignedIn;
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Stored under "sessionID", the key the submit command's delegate reads back.
    defaults.setString("sessionID", *session);
    if (!defaults.synchronize()) {
        std::cerr << "tamblin: signed in, but the session could not be saved in " << platform::paths::defaultsFile()
                  << " (is the disk full?); the next submit would not know it\n";
        return 1;
    }
    out << "signed in as " << arguments.at(1).toStdString() << "\n";
    return 0;
}

} // namespace tamblin::app
