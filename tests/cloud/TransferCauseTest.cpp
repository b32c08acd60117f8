// Why the service could not be used, as the command line and the log say
// it: each refused certificate with its reason, a host not found, a refused
// connection. The servers here present certificates made for the case.
#include "cloud/TamblinAPI.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace tamblin::cloud {
namespace {

constexpr long kDay = 24 * 3600;

// Builds the extension from its text form, with this certificate as both subject and issuer
// context, then adds it. The local extension is freed because X509_add_ext keeps its own copy.
// Returns false if either step fails.
bool addExtension(X509* certificate, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A self-signed certificate for `name`, valid between the two offsets from
// now (seconds), and its key, as PEM files.
bool writeCertificate(const std::string& certificateFile, const std::string& keyFile, const std::string& name, long from,
                      long until)
{
    // The unique_ptrs free the key and the certificate on every return path below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        return false;
    }
    X509* c = certificate.get();
    // A version value of 2 marks an X.509 v3 certificate, which the extensions below require.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    // The validity window runs from now + from to now + until seconds; negative offsets put it in
    // the past, as the expired case uses.
    X509_gmtime_adj(X509_getm_notBefore(c), from);
    X509_gmtime_adj(X509_getm_notAfter(c), until);
    X509_set_pubkey(c, key.get());
    X509_NAME* subject = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    // Issuer equals subject and the certificate is signed with its own key, so it is self-signed.
    // CA:TRUE lets it act as its own authority when given as the CA file.
    X509_set_issuer_name(c, subject);
    // The name also goes into the subject alternative name as a DNS entry, which hostname checks
    // match against.
    if (!addExtension(c, NID_subject_alt_name, "DNS:" + name) || !addExtension(c, NID_basic_constraints, "critical,CA:TRUE")
        || X509_sign(c, key.get(), EVP_sha256()) == 0) {
        return false;
    }
    // Both files are attempted even if the first write fails, and each file that opened is closed.
    FILE* out = std::fopen(certificateFile.c_str(), "w");
    const bool certificateWritten = out != nullptr && PEM_write_X509(out, c) == 1;
    if (out != nullptr) {
        std::fclose(out);
    }
    out = std::fopen(keyFile.c_str(), "w");
    const bool keyWritten = out != nullptr && PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) {
        std::fclose(out);
    }
    return certificateWritten && keyWritten;
}

class TlsServer {
public:
    TlsServer(const std::string& certificate, const std::string& key) : m_server(certificate.c_str(), key.c_str())
    {
        // Every GET gets an empty XML body, so a request that gets through TLS completes; only the
        // handshake outcome differs between cases.
        m_server.Get(".*", [](const httplib::Request&, httplib::Response& response) { response.set_content("", "text/xml"); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The server listens on its own thread; the constructor waits until it is running, so the
        // first request finds it ready.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~TlsServer()
    {
        m_server.stop();
        m_thread.join();
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;
    int port() const { return m_port; }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A port nothing listens on: bound, never listened on, so a connection to
// it is refused and no other program takes it meanwhile.
class RefusingPort {
public:
    RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the system choose the port, and getsockname reads it back. If
        // socket, bind or getsockname fails, the port stays 0, which the test asserts against.
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() { ::close(m_socket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

TEST(TransferCause, EachRefusalSaysItsCause)
{
    test::TempDir folder;
    struct Certificate {
        const char* file;
        const char* name;
        long from;
        long until;
    };
    // One certificate is valid for localhost from a day ago to a day ahead, one has a window that
    // ended a day ago, and one is valid now but for another name.
    for (const Certificate& c :
         {Certificate{"good", "localhost", -kDay, kDay}, Certificate{"expired", "localhost", -2 * kDay, -kDay},
          Certificate{"elsewhere", "elsewhere.example", -kDay, kDay}}) {
        ASSERT_TRUE(writeCertificate(folder.file(std::string(c.file) + ".pem"), folder.file(std::string(c.file) + ".key"), c.name,
                                     c.from, c.until));
    }
    auto serverWith = [&](const char* file) {
        return std::make_unique<TlsServer>(folder.file(std::string(file) + ".pem"), folder.file(std::string(file) + ".key"));
    };
    const auto good = serverWith("good");
    const auto expired = serverWith("expired");
    const auto elsewhere = serverWith("elsewhere");
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    // Requests go to localhost by name, so a certificate made for localhost matches the host.
    auto at = [](int port) { return "https://localhost:" + std::to_string(port) + "/API/2.0/"; };

    struct Case {
        const char* name;
        std::string baseUrl;
        std::string trusted; // CA file; empty: the system's authorities
        const char* cause;
    };
    // An empty trusted file means the system's authorities, which did not sign the self-signed
    // certificate. The .invalid top-level name is reserved, so it does not resolve. The refusing
    // port takes no connection at all.
    const Case cases[] = {
        {"trusted", at(good->port()), folder.file("good.pem"), ""},
        {"no trusted authority", at(good->port()), "", "is not trusted: no trusted authority signed it"},
        {"expired", at(expired->port()), folder.file("expired.pem"), "is not trusted: it has expired"},
        {"made for another name", at(elsewhere->port()), folder.file("elsewhere.pem"),
         "is not trusted: it was made for another name"},
        {"host not found", "https://nowhere.invalid/API/2.0/", "", "the host nowhere.invalid was not found"},
        {"refused", "https://127.0.0.1:" + std::to_string(refusing.port()) + "/API/2.0/", "", "was refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TamblinAPI::Config config;
        config.baseUrl = c.baseUrl;
        config.tls.caFile = c.trusted;
        // Ten seconds bounds each request, so a stuck handshake cannot hold up the test.
        config.answerTimeout = std::chrono::seconds(10);
        TamblinAPI api(config);
        const int result = api.SendApiMessage(nullptr, true, false, "service/status");
        // Only the trusted case completes. Every other case must fail, and its lastFailure must
        // contain the cause text.
        EXPECT_EQ(result == kServiceCompleted, std::string(c.cause).empty());
        const std::string failure = api.lastFailure();
        if (std::string(c.cause).empty()) {
            // A successful request leaves lastFailure empty.
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
        }
    }
}

} // namespace
} // namespace tamblin::cloud
