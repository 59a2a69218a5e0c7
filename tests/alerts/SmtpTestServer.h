#pragma once
// A real SMTP server on loopback for the mail tests (Debian's python3-aiosmtpd), optionally
// with STARTTLS on a throw-away certificate and with authentication.

#include "AlertTestSupport.h"
#include "testsupport/ProcessRunner.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qm::testing {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

struct SmtpServerOptions {
    bool tls = false;
    std::string user;  // empty: no authentication offered
    std::string password;
};

class SmtpTestServer {
public:
    // Any early return leaves child_ null and port_ at 0, with error_ saying why.
    SmtpTestServer(const std::filesystem::path& folder, const SmtpServerOptions& options) : folder_(folder)
    {
        std::filesystem::create_directories(MailFolder());
        std::vector<std::string> arguments{kSystemPython,
                                           std::string(QM_SOURCE_DIR) + "/tests/alerts/smtp_sink.py",
                                           MailFolder().string()};
        if (options.tls) {
            const ProcessResult made = RunProgram(
                "/usr/bin/openssl",
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (folder_ / "key.pem").string(), "-out",
                 CertificateFile().string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1"});
            if (made.exitCode != 0) {
                error_ = "openssl could not make a certificate: " + made.err;
                return;
            }
            // The script is given both the certificate and the private key that openssl just wrote
            // into folder_.
            arguments.insert(arguments.end(), {"--tls", CertificateFile().string(), (folder_ / "key.pem").string()});
        }
        if (!options.user.empty()) arguments.insert(arguments.end(), {"--auth", options.user, options.password});
        // The child's output goes to server.log, which the start-up error quotes.
        child_ = std::make_unique<ChildProcess>(arguments, folder_ / "server.log");
        if (!WaitForFile(MailFolder() / "port", *child_)) {
            error_ = "the SMTP server did not start (is python3-aiosmtpd installed? scripts/install-deps.sh): " +
                     ReadWholeFile(folder_ / "server.log");
            return;
        }
        // The port is read from the file the script wrote; std::stoi throws if its text is not a
        // number.
        port_ = std::stoi(ReadWholeFile(MailFolder() / "port"));
    }

    // Empty when the server runs.
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path CertificateFile() const { return folder_ / "cert.pem"; }
    std::filesystem::path MailFolder() const { return folder_ / "received"; }
    // The saved parts of message n (from 1), or no value when it did not arrive.
    std::optional<std::filesystem::path> Mail(int n) const
    {
        // Messages are numbered from 1, so the first message saved is received/mail-1.
        const auto path = MailFolder() / ("mail-" + std::to_string(n));
        if (!std::filesystem::exists(path)) return std::nullopt;
        return path;
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> child_;
    std::string error_;
    int port_ = 0;
};

}  // namespace qm::testing
