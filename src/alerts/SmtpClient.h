#pragma once
// Sends one e-mail over SMTP with libcurl: STARTTLS whenever the server offers it (TLS from
// the start on port 465), authentication only over TLS unless plain text is allowed, bounded
// connect and transfer times, an HTML or plain body and at most one attached file.

#include "alerts/MailMessage.h"
#include "alerts/SmtpSettings.h"

#include <stop_token>
#include <string>

namespace qm {

struct MailSendResult {
    bool sent = false;
    std::string error;  // libcurl's error text or what was wrong with the message
    explicit operator bool() const { return sent; }
};

// Blocks until the server accepted the message, the send failed or cancel was requested
// (within about a second, whatever the send waits for); writes the host, port, sender and
// recipient to the debug log, never the password.
MailSendResult SendMail(const SmtpSettings& settings, const MailMessage& message, std::stop_token cancel = {});

// The settings page's test message: "[<alert text>] Test email from Quillmarten subject".
MailMessage TestMailMessage(std::string_view alertText);

// The mail library's version text, for the start-up line "Library SMTP:%s".
std::string SmtpLibraryVersion();

// Sends the test message with the test's debug-log lines around it.
MailSendResult SendTestMail(const SmtpSettings& settings, std::string_view alertText);

}  // namespace qm
