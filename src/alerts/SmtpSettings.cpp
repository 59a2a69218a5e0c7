/*
 * Turns the settings' text fields into what SendMail works with: a host and a port, a list of
 * recipients, and an SmtpSettings copied from the global settings.
 */
#include "alerts/SmtpSettings.h"

#include "config/GlobalSettings.h"
#include "support/Numbers.h"

namespace qm {

std::optional<SmtpServerAddress> ParseSmtpServer(std::string_view text)
{
    SmtpServerAddress address;
    const std::size_t colon = text.find(':');
    // With no colon, or a colon in first place, the whole trimmed text becomes the host and the
    // port stays 25.
    if (colon == std::string_view::npos || colon == 0) {
        address.host = std::string(TrimBlanks(text));
        return address;
    }
    address.host = std::string(TrimBlanks(text.substr(0, colon)));
    const std::int32_t port = LeadingInt32(text.substr(colon + 1));
    // A port that reads as 0 keeps 25, and one outside 0 to 65535 gives no value. Example:
    // "smtp.host:587" gives port 587, while "smtp.host:70000" gives no value.
    if (port == 0) return address;
    if (port < 0 || port > 65535) return std::nullopt;
    address.port = port;
    return address;
}

std::vector<std::string> SplitRecipients(std::string_view text)
{
    std::vector<std::string> recipients;
    std::size_t start = 0;
    // The <= lets a text ending in a separator take one more, empty, piece, which is dropped like
    // any blank piece. Example: "a@x, ;b@y;" gives "a@x" and "b@y".
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(",;", start);
        const std::string_view piece =
            TrimBlanks(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!piece.empty()) recipients.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return recipients;
}

SmtpSettings SmtpSettingsFrom(const GlobalSettings& global)
{
    // caFile and both timeouts keep their defaults.
    SmtpSettings settings;
    settings.server = global.smtpServer;
    settings.from = global.smtpEmailFrom;
    settings.to = global.smtpEmailTo;
    settings.authenticate = global.smtpServerAuth;
    settings.user = global.smtpUser;
    settings.password = global.smtpPassword;
    settings.allowPlainText = global.smtpAllowPlainText;
    return settings;
}

}  // namespace qm
