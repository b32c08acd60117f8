// The device token and the push payloads of the photo-scene service.
#include "app/Tamblin_IPadAppDelegate.h"

#include "browser/MainTamblinView.h"
#include "platform/Log.h"
#include "storage/CoreObj.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tamblin::app {

namespace {

// Lower-cases through unsigned char so negative chars never reach tolower; sizes must match first,
// so "ERROR" matches "error" but "errors" does not.
bool equalsIgnoringCase(const std::string& text, const std::string& word)
{
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// A payload value: a text, or a record whose "contents" is used. Anything
// else counts as absent.
std::optional<std::string> payloadText(const nlohmann::json& payload, const char* key)
{
    if (!payload.is_object() || !payload.contains(key)) {
        return std::nullopt;
    }
    const nlohmann::json& value = payload.at(key);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.contains("contents") && value.at("contents").is_string()) {
        return value.at("contents").get<std::string>();
    }
    return std::nullopt;
}

} // namespace

// Each byte becomes two lower-case hex digits, with a blank before every fourth byte after the
// first: bytes ab 01 02 03 04 give "<ab010203 04>", and an empty token gives "<>".
std::string deviceTokenDescription(const std::vector<std::uint8_t>& token)
{
    std::string text = "<";
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            text += ' ';
        }
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", token[i]);
        text += digits;
    }
    return text + ">";
}

// Drops every '<', '>' and blank wherever it stands and keeps the rest in order, so "<ab010203
// 04>" becomes "ab01020304".
std::string formatDeviceToken(const std::string& description)
{
    std::string token;
    std::copy_if(description.begin(), description.end(), std::back_inserter(token),
                 [](char c) { return c != '<' && c != '>' && c != ' '; });
    return token;
}

void Tamblin_IPadAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token)
{
    // Saved with the next save of the user data.
    m_coreObj->setDeviceToken(formatDeviceToken(deviceTokenDescription(token)));
}

void Tamblin_IPadAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    platform::log::info("push registration failed: " + error);
}

// Only a payload whose projectID names a known project changes anything. Its position in the ID
// list indexes the status list, which is checked separately because the two lists are distinct
// containers.
void Tamblin_IPadAppDelegate::applicationDidReceiveRemoteNotification(const nlohmann::json& payload)
{
    const std::optional<std::string> projectID = payloadText(payload, "projectID");
    if (!projectID) {
        return;
    }
    storage::CoreObj& store = *m_coreObj;
    const auto& ids = store.projectIDList();
    // With duplicate IDs the first match is the one updated.
    const auto found = std::find(ids.begin(), ids.end(), *projectID);
    if (found == ids.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - ids.begin());
    if (index >= store.projectStatusList().size()) {
        return;
    }
    const std::optional<std::string> status = payloadText(payload, "status");
    // Any status other than "error" in any letter case, or no status at all, marks the project
    // ready to download.
    if (status && equalsIgnoringCase(*status, "error")) {
        store.projectStatusList()[index] = "error";
        showAlert("Project Failed",
                  "One of your projects failed to process. This is often due to image quality, please review the "
                  "image guidelines and try again.",
                  1);
    } else {
        store.projectStatusList()[index] = "to_download";
        showAlert("Project Notification", "One of your projects is finished and can be downloaded.", 1);
    }
    // Saved at once rather than waiting for the next lifecycle save, then the view is told which
    // index changed.
    store.SaveUserData();
    if (m_tamblinView) {
        m_tamblinView->UpdateCurrentProjectStatus(static_cast<int>(index));
    }
}

bool receiveRemoteNotificationText(Tamblin_IPadAppDelegate& delegate, const std::string& payloadJson)
{
    // Parsing with exceptions turned off: bad text yields a discarded value instead of throwing.
    const nlohmann::json payload = nlohmann::json::parse(payloadJson, nullptr, false);
    if (payload.is_discarded()) {
        platform::log::warning("push payload is not JSON; ignored");
        return false;
    }
    delegate.applicationDidReceiveRemoteNotification(payload);
    return true;
}

} // namespace tamblin::app
