// The service's word on whether the application may go on, and the version
// check.
#include "cloud/MiscUtils.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Log.h"

namespace tamblin::cloud {

// Matches only when the response's "level" token equals `tag`. A missing level reads as "", so
// with a non-empty tag the outputs are left untouched and false is returned. `msgstop` is set only
// from the "stop" token, compared against "true" by StrInList.
bool ProjectWorkflow::RetrieveMessageAndFlag(const std::string& response, const std::string& tag, std::string* msgbody,
                                             bool* msgstop)
{
    if (MiscUtils::GetXMLToken(response, "level").value_or("") != tag) {
        return false;
    }
    if (msgbody != nullptr) {
        *msgbody = MiscUtils::GetXMLToken(response, "message").value_or("");
    }
    if (msgstop != nullptr) {
        *msgstop = MiscUtils::StrInList(MiscUtils::GetXMLToken(response, "stop").value_or(""), {"true"}) == 1;
    }
    return true;
}

// Lets the application go on whenever the gate cannot be asked: with no client, no connection, a
// status request that did not complete, or an empty answer, the result is true. A "user"-level
// message takes precedence over a "client"-level one. The result is false only when the chosen
// message sets stop. The application exits only when `exitOnStop` is also set, and after the alert
// is answered if there is a message to show.
bool ProjectWorkflow::CanContinue(const std::string& state, bool exitOnStop)
{
    TamblinAPI* api = m_tamblin.load();
    if (api == nullptr || !_checkInternetConnection("ASK")) {
        return true;
    }
    std::string answer;
    std::string userId;
    // If the user lookup fails, userId stays empty and the status is still asked for.
    if (api->SendApiMessage(&answer, true, false, "user", {{"deviceID", m_env.deviceID}}) == kServiceCompleted) {
        userId = MiscUtils::GetXMLToken(answer, "userID").value_or("");
    }
    std::string response;
    if (api->SendApiMessage(&response, true, false, "service/status", {{"state", state}, {"userid", userId}}) != kServiceCompleted
        || response.empty()) {
        return true;
    }
    std::string message;
    bool stop = false;
    std::string userMessage;
    bool userStop = false;
    if (RetrieveMessageAndFlag(response, "user", &userMessage, &userStop)) {
        message = userMessage;
        stop = userStop;
    } else {
        RetrieveMessageAndFlag(response, "client", &message, &stop);
    }
    const bool exits = stop && exitOnStop;
    if (!message.empty()) {
        platform::Alerts::Answer onAnswer;
        if (exits) {
            onAnswer = [this](int) { m_delegate.workflowExitApplication(*this); };
        }
        alert("Korvex Message", message, "OK", std::move(onAnswer));
    } else if (exits) {
        m_delegate.workflowExitApplication(*this);
    }
    return !stop;
}

// Returns -1 when there is no client, the request did not complete, or the answer has no "appinfo"
// token; otherwise it returns CompareVersionAgainstFile's value. Any value other than 1 is logged
// as "0".
int ProjectWorkflow::IsUpToDate()
{
    TamblinAPI* api = m_tamblin.load();
    std::string answer;
    if (api == nullptr
        || api->SendApiMessage(&answer, true, false, "service/appinfo",
                               {{"appname", GetAppName()}, {"version", MiscUtils::GetReducedVersion(GetBuildNumber())}})
            != kServiceCompleted) {
        return -1;
    }
    const auto rules = MiscUtils::GetXMLToken(answer, "appinfo");
    if (!rules) {
        return -1;
    }
    const int upToDate = MiscUtils::CompareVersionAgainstFile(GetBuildNumber(), *rules);
    platform::log::info(upToDate == 1 ? "IsUpToDate 1 " : "IsUpToDate 0");
    return upToDate;
}

} // namespace tamblin::cloud
