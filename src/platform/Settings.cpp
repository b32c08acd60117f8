/*
 * Keeps the deployment settings as a map from key to text. The map is filled first from the
 * kEntries defaults, then from a JSON settings file, then from environment variables, and each
 * later source overrides the earlier one. Only keys listed in kEntries are taken from the file and
 * the environment. Numbers and booleans are stored as text and parsed on every read by integer()
 * and boolean(). shared() builds one process-wide instance lazily under g_sharedMutex. Each load
 * and each setShared hands the values of entries marked secret to log::addSecret.
 */
#include "platform/Settings.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace tamblin::platform {

namespace {

// The table of every known key, with its default as text (numbers too), whether it is secret, and
// a description. entries() reports it in this order, and findEntry, the constructor, load and
// registerSecrets all walk it.
const std::vector<Settings::Entry> kEntries = {
    {setting::kServiceBaseUrl, "https://localhost:8443/API/2.0/", false, "photo-scene service base URL (ends in API/2.0/)"},
    {setting::kServiceClientIdTablet, "TmbTabletClient0000000000A1", false, "photo-scene client identifier, tablets"},
    {setting::kServiceSecretTablet, "TmbTabletSecret000000000000", true, "photo-scene signing secret, tablets"},
    {setting::kServiceClientIdPhone, "TmbPhoneClient00000000000B2", false, "photo-scene client identifier, phones"},
    {setting::kServiceSecretPhone, "TmbPhoneSecret0000000000000", true, "photo-scene signing secret, phones"},
    {setting::kServiceMaxAnswerBytes, "67108864", false, "most bytes one photo-scene answer may hold in memory"},
    {setting::kObjectStoreHost, "localhost:8444", false, "object store host[:port] for plain reads of result files"},
    {setting::kObjectStoreScheme, "https", false, "object store scheme for photo uploads"},
    {setting::kObjectStoreUploadHost, "localhost:8454", false,
     "object store host[:port] for photo uploads (empty: the read host)"},
    {setting::kGalleryKey, "QWE37K", false, "gallery application key (X-AFC)"},
    {setting::kGalleryDomain, "localhost:8445", false, "gallery web host"},
    {setting::kGalleryPlasticDomain, "localhost:8445", false, "gallery asset host"},
    {setting::kGalleryStagingCookie, "k7m2p9qa", true, "staging site access value"},
    {setting::kGallerySignInDomain, "localhost:8455", false, "gallery sign-in page host (HTTPS)"},
    {setting::kGallerySignInReturnPort, "8457", false, "loopback port the sign-in page's last redirect reaches us on"},
    {setting::kGalleryMaxAnswerBytes, "268435456", false, "most bytes one gallery answer (a downloaded file too) may hold"},
    {setting::kPushRelayUrl, "https://localhost:8443/", false, "push relay base URL (long-poll push/<device token>)"},
    {setting::kReachabilityHost, "localhost", false, "host probed for connectivity"},
    {setting::kReachabilityPort, "8443", false, "port probed for connectivity"},
    {setting::kReachabilityPollMilliseconds, "2000", false, "how often the connectivity probe looks again (ms)"},
    {setting::kTlsCaFile, "", false, "extra CA certificate file trusted for the services"},
    {setting::kDeviceIdiom, "tablet", false, "device class: tablet or phone"},
    {setting::kDeviceSystemVersion, "12.0", false, "reported system version"},
    {setting::kDeviceScreenWidth, "1024", false, "screen width in points (portrait)"},
    {setting::kDeviceScreenHeight, "768", false, "screen height in points (portrait)"},
    {setting::kDeviceOrientation, "", false, "interface orientation code (1-4); empty: 3 on tablets, 1 on phones"},
    {setting::kDeviceNetworkInterface, "", false,
     "interface whose hardware address identifies the device (empty: first one found)"},
    {setting::kCaptureMaxPhotos, "40", false, "most photos one project holds when photos are imported"},
    {setting::kArchiveMaxBytes, "268435456", false, "most bytes one archive extraction may write"},
    {setting::kArchiveMaxEntries, "100000", false, "most entries one archive extraction may hold"},
    {setting::kArchiveMaxInflatedBytes, "268435456", false, "most bytes one gzip file may inflate to"},
    {setting::kLogFile, "", false, "file that also receives the log"},
    {setting::kAnalyticsUploadUrl, "", false, "address the usage events are sent to (empty: they stay on this machine)"},
    {setting::kXmlMaxDepth, "256", false, "deepest nesting of elements an XML document may have"},
    {setting::kMailEnabled, "true", false, "whether scenes may be mailed at all (false: \"cannot send email\")"},
    {setting::kMailHandOff, "true", false, "hand a written mail to the desktop's mail program (xdg-email) when there is one"},
    {setting::kMailFrom, "Tamblin <tamblin@localhost>", false, "sender of mails written to the outbox"},
};

// A linear scan that returns nullptr for a key not in the table. load uses it to reject unknown
// keys, and integer and isSecret use it to find a key's default and secret flag.
const Settings::Entry* findEntry(const std::string& key)
{
    for (const Settings::Entry& entry : kEntries) {
        if (key == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

std::mutex g_sharedMutex;
std::unique_ptr<Settings> g_shared;

// Passes the current value of each secret entry to the log, so it must run again whenever those
// values change. load and setShared both call it.
void registerSecrets(const Settings& settings)
{
    for (const Settings::Entry& entry : kEntries) {
        if (entry.secret) {
            log::addSecret(settings.text(entry.key));
        }
    }
}

} // namespace

// Every known key starts with its default, so text() of a known key finds a stored value even when
// no file or environment sets it.
Settings::Settings()
{
    for (const Entry& entry : kEntries) {
        m_values[entry.key] = entry.defaultValue;
    }
}

const std::vector<Settings::Entry>& Settings::entries() { return kEntries; }

// A dot becomes an underscore, and an uppercase letter not right after a dot gets an underscore
// before it. Example: "service.baseUrl" gives TAMBLIN_ + SERVICE + _ + B (after the dot, no extra
// underscore) + ASE + _URL = TAMBLIN_SERVICE_BASE_URL. "reachability.pollMilliseconds" gives
// TAMBLIN_REACHABILITY_POLL_MILLISECONDS.
std::string Settings::environmentName(const std::string& key)
{
    std::string name = "TAMBLIN_";
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '.') {
            name += '_';
        } else if (std::isupper(static_cast<unsigned char>(c)) && i > 0 && key[i - 1] != '.') {
            name += '_';
            name += c;
        } else {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

Settings::EnvLookup Settings::processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

// A file that cannot be opened is skipped without a message. Parsing does not throw, and a syntax
// error yields a discarded value, which is reported as not being an object.
Settings Settings::load(const std::string& filePath, const EnvLookup& env)
{
    Settings settings;
    std::ifstream in(filePath);
    if (in) {
        nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
        if (document.is_discarded() || !document.is_object()) {
            log::error("settings file " + filePath + " is not a JSON object; using defaults");
        } else {
            for (const auto& [key, value] : document.items()) {
                if (findEntry(key) == nullptr) {
                    log::warning("settings file " + filePath + ": unknown key " + key);
                    continue;
                }
                if (value.is_string()) {
                    settings.set(key, value.get<std::string>());
                } else if (value.is_number_integer() || value.is_boolean()) {
                    // Integers and booleans are kept as their JSON text: 8443 becomes "8443" and
                    // true becomes "true", which integer() and boolean() accept. Floats, null,
                    // arrays and objects are refused with a warning and keep the earlier value.
                    settings.set(key, value.dump());
                } else {
                    log::warning("settings file " + filePath + ": " + key + " must be a text, integer or boolean");
                }
            }
        }
    }
    // The environment is read after the file, so a variable wins over the file. Only the names
    // derived from known keys are looked up. An empty EnvLookup skips this step, which lets tests
    // load a file alone.
    if (env) {
        for (const Entry& entry : kEntries) {
            if (std::optional<std::string> value = env(environmentName(entry.key))) {
                settings.set(entry.key, *value);
            }
        }
    }
    registerSecrets(settings);
    return settings;
}

// Loads on the first call only, under the lock, and returns a copy. Later changes to the
// environment or the file are not seen until setShared replaces the instance.
Settings Settings::shared()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        g_shared = std::make_unique<Settings>(load(paths::settingsFile(), processEnvironment()));
    }
    return *g_shared;
}

void Settings::setShared(Settings settings)
{
    // The secrets are registered before the instance becomes visible to shared().
    registerSecrets(settings);
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::make_unique<Settings>(std::move(settings));
}

std::string Settings::text(const std::string& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

// Parsing is base 10. Trailing text is rejected: for "8443x" end points at 'x', and an empty value
// is rejected too. In both cases a warning is logged, with a secret's value redacted, and the
// entry's default is parsed instead. An unknown key gives 0, and so does an entry whose default is
// empty.
std::int64_t Settings::integer(const std::string& key) const
{
    const std::string value = text(key);
    char* end = nullptr;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || end == nullptr || *end != '\0') {
        const Entry* entry = findEntry(key);
        log::warning("setting " + key + " is not an integer: " + (entry != nullptr && entry->secret ? "[redacted]" : value));
        return entry != nullptr ? std::strtoll(entry->defaultValue, nullptr, 10) : 0;
    }
    return number;
}

// The match is exact and case-sensitive: "TRUE", "Yes" or an empty value all read as false.
bool Settings::boolean(const std::string& key) const
{
    const std::string value = text(key);
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

// The key is not checked against the table. load filters unknown keys before calling, but a direct
// caller can add any key.
void Settings::set(const std::string& key, std::string value) { m_values[key] = std::move(value); }

bool Settings::isSecret(const std::string& key) const
{
    const Entry* entry = findEntry(key);
    return entry != nullptr && entry->secret;
}

// Looks each key up in the table to decide on redaction. Keys added through set that are not in
// the table are shown as they are.
std::map<std::string, std::string> Settings::describe() const
{
    std::map<std::string, std::string> shown;
    for (const auto& [key, value] : m_values) {
        shown[key] = isSecret(key) ? "[redacted]" : value;
    }
    return shown;
}

} // namespace tamblin::platform
