/*
 * Turns the SMTP settings and one message into a single libcurl SMTP transfer. SendMail first
 * splits the server and recipient texts with ParseSmtpServer and SplitRecipients, and has
 * Objection refuse anything malformed before any network use. Only then does it set the URL, TLS
 * and login options, the envelope, the header lines made by the helpers here, and a MIME body with
 * an optional file part. The stop_token passed in is read by the progress callback while
 * curl_easy_perform runs, and the outcome comes back as a MailSendResult holding either sent or an
 * error text. SendTestMail wraps SendMail with the test's debug-log lines.
 */
#include "alerts/SmtpClient.h"

#include "alerts/AlertTexts.h"
#include "alerts/CurlHandle.h"
#include "support/HarrowUtils.h"
#include "support/SystemInfo.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <random>

namespace qm {

namespace {

// A CR or LF in a value that goes into a header or an SMTP command would end that line early and
// start another, so Objection refuses such values.
bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// An address for the envelope and the headers: no line breaks, no angle brackets, no blanks.
bool IsPlainAddress(std::string_view address)
{
    // An '@' is required somewhere. Any byte at or below 0x20 (control bytes and the space), DEL,
    // an angle bracket, a comma or a semicolon refuses the address, because the address is later
    // wrapped in <...> and commas and semicolons separate recipients. Bytes at 0x80 and above
    // pass. Example: "ops@host" passes, while "ops @host" and "ops" do not.
    if (address.empty() || address.find('@') == std::string_view::npos) return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == 0x7f || c == ',' || c == ';';
    });
}

std::string Base64(std::string_view data)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The test is i + 2 < size rather than i < size - 2, so sizes 0 to 2 cannot wrap the unsigned
    // subtraction. Each pass packs three bytes into 24 bits and emits four 6-bit alphabet indices;
    // an empty input gives an empty string.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    // One or two leftover bytes give two or three characters, padded with '=' to four. Example:
    // "Ma" is 0x4D6100, which gives indices 19, 22 and 4, so the result is "TWE=".
    if (i + 1 == data.size()) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == data.size()) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// A subject with other than printable ASCII goes out as an encoded word.
std::string SubjectHeader(std::string_view subject)
{
    // A subject is plain only if it has no control byte, no DEL and no byte with the high bit set.
    // Any one of those makes the whole subject a single Base64 encoded word declared as UTF-8.
    const bool plain = std::all_of(subject.begin(), subject.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && !(c & 0x80); });
    if (plain) return "Subject: " + std::string(subject);
    return "Subject: =?UTF-8?B?" + Base64(subject) + "?=";
}

// RFC 5322 date in English whatever the locale.
std::string DateHeader()
{
    // Fixed English names are used instead of strftime's %a and %b, which follow the locale.
    // gmtime_r gives UTC, so the offset is always +0000.
    static constexpr std::array kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string MessageIdHeader(std::string_view from)
{
    // Two random 32-bit values, as eight hex digits each, plus the process id make the local part.
    // The domain is whatever follows the first '@' of the sender, which Objection has already
    // required to contain one.
    std::random_device random;
    char id[40];
    std::snprintf(id, sizeof id, "%08x%08x.%ld", random(), random(), static_cast<long>(::getpid()));
    const std::string_view domain = from.substr(from.find('@') + 1);
    return "Message-ID: <" + std::string(id) + "@" + std::string(domain) + ">";
}

// What is wrong with the settings or the message, before anything goes near the network.
std::string Objection(const SmtpSettings& settings, const MailMessage& message,
                      const std::optional<SmtpServerAddress>& server, const std::vector<std::string>& recipients)
{
    // The checks run in this order and only the first failure is reported; an empty string means
    // every check passed.
    if (settings.server.empty()) return "no SMTP server is set";
    // ParseSmtpServer gives no value for a port outside 1 to 65535. Blanks, '/' and '@' are
    // refused so that the host cannot carry a path or a user part into the URL built from it.
    if (!server || server->host.empty() || HasLineBreak(server->host) ||
        server->host.find_first_of(" /@") != std::string::npos)
        return "the SMTP server \"" + SingleLine(settings.server) + "\" is not a host name with an optional port";
    if (!IsPlainAddress(settings.from)) return "the sender address \"" + SingleLine(settings.from) + "\" is not valid";
    if (recipients.empty()) return "no recipient address is set";
    for (const std::string& to : recipients)
        if (!IsPlainAddress(to)) return "the recipient address \"" + SingleLine(to) + "\" is not valid";
    if (HasLineBreak(message.subject)) return "the subject contains a line break";
    // User and password are checked only when authentication is on, since only then are they sent.
    if (settings.authenticate && (HasLineBreak(settings.user) || HasLineBreak(settings.password)))
        return "the SMTP user name or password contains a line break";
    return {};
}

// libcurl's progress callback: non-zero ends the transfer.
int CancelRequested(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // cancel is the address of SendMail's own stop_token parameter, which lives until
    // curl_easy_perform returns. A default-constructed token never reports a stop, so the callback
    // then always returns 0.
    return static_cast<const std::stop_token*>(cancel)->stop_requested() ? 1 : 0;
}

std::string JoinRecipients(const std::vector<std::string>& recipients)
{
    std::string joined;
    // Entries are separated by a comma and a blank, with none before the first. The same text
    // serves the debug log and the To header.
    for (const std::string& to : recipients) joined += (joined.empty() ? "" : ", ") + to;
    return joined;
}

}  // namespace

MailSendResult SendMail(const SmtpSettings& settings, const MailMessage& message, std::stop_token cancel)
{
    MailSendResult result;
    const auto server = ParseSmtpServer(settings.server);
    const std::vector<std::string> recipients = SplitRecipients(settings.to);
    // Nothing is logged or connected when the settings are refused. From here on server holds a
    // value, because Objection refuses an empty optional.
    if (std::string objection = Objection(settings, message, server, recipients); !objection.empty()) {
        result.error = std::move(objection);
        return result;
    }

    WriteDebug(LOG_GENERAL, "Hostname: %s", server->host.c_str());
    WriteDebug(LOG_GENERAL, "TCP Port: %d", server->port);
    WriteDebug(LOG_GENERAL, "Mail from (sender/MAIL FROM): %s", settings.from.c_str());
    WriteDebug(LOG_GENERAL, "Mail to (MailTo/RCPT TO): %s", JoinRecipients(recipients).c_str());

    CurlEasy curl = MakeCurlEasy();
    if (!curl) {
        result.error = "libcurl could not be initialised";
        return result;
    }
    CURL* handle = curl.get();
    const bool implicitTls = server->port == kImplicitTlsSmtpPort;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + server->host + ":" + std::to_string(server->port);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when the send does
    // not run on the main thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.transferTimeout.count()));
    // STARTTLS whenever offered; required whenever a password would otherwise go in clear.
    const bool requireTls = settings.authenticate && !settings.allowPlainText;
    // With CURLUSESSL_ALL, libcurl fails with CURLE_USE_SSL_FAILED when the server offers no
    // STARTTLS; CURLUSESSL_TRY carries on in clear instead. So a login goes in clear only when
    // allowPlainText is on.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, requireTls ? static_cast<long>(CURLUSESSL_ALL)
                                                         : static_cast<long>(CURLUSESSL_TRY));
    // Without a CA file, libcurl uses its default certificate store.
    if (!settings.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    if (settings.authenticate) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    }
    // Envelope addresses go in angle brackets; IsPlainAddress has already ensured the address
    // holds none itself.
    const std::string mailFrom = "<" + settings.from + ">";
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.c_str());
    // The recipient and header lists are handed to libcurl as pointers, so they stay alive as
    // locals until curl_easy_perform has returned.
    CurlList rcpt;
    for (const std::string& to : recipients)
        if (!AppendToList(rcpt, "<" + to + ">")) return {false, "out of memory"};
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt.get());

    CurlList headers;
    // The lines are Date, From, To, Subject and Message-ID, in that order. When a MIME body is
    // posted, libcurl sends the CURLOPT_HTTPHEADER lines as the mail headers.
    for (const std::string& line : {DateHeader(), "From: <" + settings.from + ">", "To: " + JoinRecipients(recipients),
                                    SubjectHeader(message.subject), MessageIdHeader(settings.from)})
        if (!AppendToList(headers, line)) return {false, "out of memory"};
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    CurlMime mime(curl_mime_init(handle));
    curl_mimepart* body = curl_mime_addpart(mime.get());
    // A non-empty HTML body wins, and the plain body is then not sent at all. Either body travels
    // quoted-printable, declared as UTF-8.
    const bool html = !message.htmlBody.empty();
    const std::string& bodyText = html ? message.htmlBody : message.plainBody;
    curl_mime_data(body, bodyText.data(), bodyText.size());
    curl_mime_type(body, html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
    curl_mime_encoder(body, "quoted-printable");
    if (!message.attachment.empty()) {
        std::error_code error;
        // The error_code overload turns a missing or unreadable path into a false result rather
        // than an exception. Directories and other non-regular files are left out as well.
        if (std::filesystem::is_regular_file(message.attachment, error)) {
            curl_mimepart* file = curl_mime_addpart(mime.get());
            curl_mime_filedata(file, message.attachment.c_str());
            // Only the last component of the path reaches the recipient as the file name.
            curl_mime_filename(file, SingleLine(message.attachment.filename().string()).c_str());
            curl_mime_type(file, "application/octet-stream");
            curl_mime_encoder(file, "base64");
        } else {
            // The alert still matters without its record.
            WriteDebug(LOG_GENERAL, "Email attachment not found, sent without it: %s", message.attachment.c_str());
        }
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());

    // libcurl asks about once a second, also while it connects or waits for the server.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // The callback runs only because CURLOPT_NOPROGRESS was set to 0 just above; CancelRequested
    // receives the address of cancel.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CancelRequested);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancel);

    // The buffer is zero-filled, so the text passed to CurlErrorText is empty when libcurl writes
    // no detail.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(handle);
    // Outcomes are checked from most to least specific: a requested stop first, then missing TLS
    // when it was demanded, then any other failure.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = "the send was abandoned";
        return result;
    }
    // The explanation about clear-text passwords is given only when TLS was demanded for the
    // login; otherwise the generic libcurl text is used.
    if (code == CURLE_USE_SSL_FAILED && requireTls) {
        result.error = "the SMTP server offers no TLS (STARTTLS), so the password would be sent in clear text; "
                       "use a server with TLS or allow plain text authentication (SMTPAllowPlainText)";
        return result;
    }
    if (code != CURLE_OK) {
        result.error = CurlErrorText(code, detail);
        return result;
    }
    char* localIp = nullptr;
    // The local address is only logged, after a successful send; a failed lookup leaves the result
    // unchanged.
    if (curl_easy_getinfo(handle, CURLINFO_LOCAL_IP, &localIp) == CURLE_OK && localIp != nullptr)
        WriteDebug(LOG_GENERAL, "Local IP: %s", localIp);
    result.sent = true;
    return result;
}

MailMessage TestMailMessage(std::string_view alertText)
{
    MailMessage message;
    // Example: the alert text "Disk" gives the subject "[Disk] Test email from Quillmarten
    // subject".
    message.subject = SingleLine("[" + std::string(alertText) + "] Test email from Quillmarten subject");
    // There is no HTML body and no attachment, so SendMail sends this plain text alone.
    message.plainBody = "Test message body from Quillmarten body";
    message.purpose = MailPurpose::Test;
    return message;
}

// curl_version's text is copied into the returned string.
std::string SmtpLibraryVersion() { return curl_version(); }

MailSendResult SendTestMail(const SmtpSettings& settings, std::string_view alertText)
{
    WriteDebug(LOG_GENERAL, "Test email settings start");
    WriteDebug(LOG_GENERAL, "-------------------------");
    WriteDebug(LOG_GENERAL, "DNS server(s): %s", DnsServersText(DnsServers()).c_str());
    // No stop_token is passed, so the test runs until it succeeds, fails or times out.
    const MailSendResult result = SendMail(settings, TestMailMessage(alertText));
    // %.1023s prints at most 1023 characters of the error.
    if (!result) WriteDebug(LOG_GENERAL, "SendSimple: %.1023s", result.error.c_str());
    WriteDebug(LOG_GENERAL, "-----------------------");
    WriteDebug(LOG_GENERAL, "Test email settings end");
    return result;
}

}  // namespace qm
