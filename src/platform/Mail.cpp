#include "platform/Mail.h"

#include "platform/AtomicFile.h"
#include "platform/Digest.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace tamblin::platform {

namespace {

std::atomic<Mail*> g_shared{nullptr};

bool isPlainAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// One header line whatever the text holds: line ends would start a header of
// the sender's choosing.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return line;
}

// An attachment's name as a file beside the message: its own characters
// (UTF-8 included) but no folder separator, control character or leading
// dot, so that it names a file in that folder and nowhere else.
std::string attachmentFileName(const std::string& name)
{
    std::string safe;
    for (const unsigned char c : name) {
        safe += (c < 0x20 || c == 0x7f || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    }
    if (!safe.empty() && safe.front() == '.') {
        safe.front() = '_';
    }
    return safe.empty() ? "attachment" : safe;
}

// Bytes of one encoded word's text: 39 bytes make 52 base64 characters, so
// that "Subject: " and the word stay within a 78-character line and each
// word within the 75 characters an encoded word may have.
constexpr std::size_t kEncodedWordBytes = 39;

// The header text as encoded words, one per folded line, each cut at a
// character boundary (an encoded word must hold whole characters).
std::string encodedWords(const std::string& text)
{
    const std::string line = oneLine(text);
    if (isPlainAscii(line)) {
        return line;
    }
    std::string words;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = std::min(line.size(), at + kEncodedWordBytes);
        while (end < line.size() && end > at + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
            --end;
        }
        words += (words.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") + digest::base64Encode(line.substr(at, end - at))
            + "?=";
        at = end;
    }
    return words;
}

// A MIME parameter (`name="value"`): plain when the value is printable
// ASCII without quotes, otherwise in the extended form `name*=UTF-8''...`
// with every other byte percent-encoded, so that "Schloß.3dp" arrives as
// itself.
std::string mimeParameter(const std::string& name, const std::string& value)
{
    const std::string text = value.empty() ? "attachment" : oneLine(value);
    if (isPlainAscii(text) && text.find_first_of("\"\\") == std::string::npos) {
        return name + "=\"" + text + "\"";
    }
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return name + "*=UTF-8''" + encoded;
}

std::string base64Lines(const std::string& bytes)
{
    const std::string text = digest::base64Encode(bytes);
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 76) {
        lines += text.substr(at, 76) + "\r\n";
    }
    return lines;
}

std::string rfc5322Date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

bool folderWritable(const std::string& folder) { return paths::ensureFolder(folder) && ::access(folder.c_str(), W_OK) == 0; }

} // namespace

Mail& Mail::shared()
{
    if (Mail* mail = g_shared.load()) {
        return *mail;
    }
    static OutboxMail outbox(OutboxMail::optionsFromSettings());
    return outbox;
}

void Mail::setShared(Mail* mail) { g_shared.store(mail); }

std::string formatRfc5322(const MailMessage& message, const std::string& from, const std::string& date,
                          const std::string& messageId, const std::string& boundary)
{
    std::string text;
    text += "From: " + oneLine(from) + "\r\n";
    if (!message.to.empty()) {
        std::string to;
        for (const std::string& address : message.to) {
            to += (to.empty() ? "" : ", ") + oneLine(address);
        }
        text += "To: " + to + "\r\n";
    }
    text += "Date: " + date + "\r\n";
    text += "Message-ID: <" + messageId + ">\r\n";
    text += "Subject: " + encodedWords(message.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "This is a message in MIME format.\r\n";
    text += "--" + boundary + "\r\n";
    text += "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    text += base64Lines(message.htmlBody);
    for (const MailMessage::Attachment& attachment : message.attachments) {
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + oneLine(attachment.mimeType) + "; " + mimeParameter("name", attachment.fileName) + "\r\n";
        text += "Content-Disposition: attachment; " + mimeParameter("filename", attachment.fileName) + "\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += base64Lines(attachment.bytes);
    }
    text += "--" + boundary + "--\r\n";
    return text;
}

OutboxMail::Options OutboxMail::optionsFromSettings()
{
    const Settings& settings = Settings::shared();
    Options options;
    options.outbox = paths::outbox();
    options.from = settings.text(setting::kMailFrom);
    options.enabled = settings.boolean(setting::kMailEnabled);
    options.handOff = settings.boolean(setting::kMailHandOff);
    return options;
}

bool OutboxMail::canSendMail() const { return m_options.enabled && folderWritable(m_options.outbox); }

bool OutboxMail::send(const MailMessage& message, std::string* error)
{
    if (!canSendMail()) {
        if (error) {
            *error = "mail is switched off or the outbox " + m_options.outbox + " cannot be written";
        }
        return false;
    }
    const std::string id = uuid::generate();
    const std::string host = "tamblin.localhost";
    const std::string text = formatRfc5322(message, m_options.from, rfc5322Date(), id + "@" + host, "=_tamblin_" + id);
    const auto stamp
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string path = paths::join(m_options.outbox, std::to_string(stamp) + "-" + id + ".eml");
    if (!atomic_file::write(path, text, 0600, error)) {
        return false;
    }
    m_lastWritten = path;
    log::info("Mail : written to " + path);
    if (m_options.handOff) {
        handOff(message, path);
    }
    return true;
}

// xdg-email takes attachments as files: they go beside the message, and the
// program is started without a shell, so no name or subject is ever parsed
// as a command.
void OutboxMail::handOff(const MailMessage& message, const std::string& written) const
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return;
    }
    std::vector<std::string> arguments{"xdg-email", "--utf8", "--subject", oneLine(message.subject)};
    const std::string folder = written.substr(0, written.size() - 4);
    for (const MailMessage::Attachment& attachment : message.attachments) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string file = paths::join(folder, attachmentFileName(attachment.fileName));
        if (!atomic_file::write(file, attachment.bytes, 0600)) {
            return;
        }
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0) {
        log::info("Mail : no desktop mail program (xdg-email); the mail stays in the outbox");
        return;
    }
    // Some mail programs keep xdg-email waiting until their window closes: it
    // is reaped aside so the screen never waits for it.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

bool RecordingMail::send(const MailMessage& message, std::string* error)
{
    if (!canSend || !sendSucceeds) {
        if (error) {
            *error = "recorded failure";
        }
        return false;
    }
    sent.push_back(message);
    return true;
}

} // namespace tamblin::platform
