#pragma once

#include <string>
#include <vector>

namespace tamblin::platform {

// A mail as the composer is handed it: the user adds recipients in their own
// mail program, so none are needed here.
struct MailMessage {
    struct Attachment {
        std::string fileName;
        std::string mimeType;
        std::string bytes;
    };
    std::vector<std::string> to;
    std::string subject;
    std::string htmlBody;
    std::vector<Attachment> attachments;
};

// The mail composer. canSendMail() is asked before a mail is prepared; send()
// answers whether the mail left our hands, with the reason when it did not.
class Mail {
public:
    virtual ~Mail() = default;
    virtual bool canSendMail() const = 0;
    virtual bool send(const MailMessage& message, std::string* error = nullptr) = 0;

    // The process's composer: an OutboxMail over the settings unless the
    // application or a test set another.
    static Mail& shared();
    static void setShared(Mail* mail);
};

// Writes each mail as a complete RFC 5322 message (MIME, attachments in
// base64) into the outbox folder, atomically, and then, when allowed and
// installed, hands it to the desktop's mail program through xdg-email.
class OutboxMail final : public Mail {
public:
    struct Options {
        std::string outbox;
        std::string from = "Tamblin <tamblin@localhost>";
        bool enabled = true;
        bool handOff = false;
    };
    // From the settings ("mail.*") and Paths' outbox.
    static Options optionsFromSettings();

    explicit OutboxMail(Options options) : m_options(std::move(options)) { }

    // No when mail is switched off or the outbox cannot be made or written.
    bool canSendMail() const override;
    bool send(const MailMessage& message, std::string* error = nullptr) override;
    // The file the last successful send wrote.
    const std::string& lastWritten() const { return m_lastWritten; }

private:
    void handOff(const MailMessage& message, const std::string& written) const;

    Options m_options;
    std::string m_lastWritten;
};

// Keeps every mail for tests; can be told that mail cannot be sent, or that
// sending fails.
class RecordingMail final : public Mail {
public:
    bool canSend = true;
    bool sendSucceeds = true;
    std::vector<MailMessage> sent;

    bool canSendMail() const override { return canSend; }
    bool send(const MailMessage& message, std::string* error = nullptr) override;
};

// The RFC 5322 text of a mail (CRLF line ends, MIME multipart/mixed with an
// HTML part and base64 attachments). Header values are kept to one line, so
// no user text can add a header; a non-ASCII subject becomes encoded words of
// at most 75 characters on folded lines, and a non-ASCII attachment name the
// extended (percent-encoded UTF-8) parameter form.
std::string formatRfc5322(const MailMessage& message, const std::string& from, const std::string& date,
                          const std::string& messageId, const std::string& boundary);

} // namespace tamblin::platform
