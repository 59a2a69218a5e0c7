/*
 * Turns an AlertEpisode, or a filter match, into the texts of an alert: names, status lines,
 * single-line subjects and the HTML bodies of the e-mails. Both bodies are built from the same
 * page head and tail, status paragraph and identity paragraphs, with times taken from record file
 * names by RecordTimeText. Outside text goes through EscapeHtml before it enters a body, and
 * subjects go through SingleLine.
 */
#include "alerts/AlertTexts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qm {

namespace {

// An ASCII digit test that does not depend on the locale.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The first snprintf only measures the output. The buffer gets one extra byte for the terminator,
// which pop_back then removes. A format error or empty output gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

bool IsBandwidth(AlertKind kind)
{
    return kind != AlertKind::SessionCount;
}

// A cleared episode reports how long it actually lasted (its clock); a raised one reports the
// configured duration.
std::int32_t SecondsShown(const AlertEpisode& episode)
{
    return episode.cleared ? episode.clock : episode.duration;
}

constexpr const char* kPageHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
    "<title>Untitled Document</title>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<font face=\"arial\" size=\"2\">\r\n"
    "<p><u>Quillmarten Alert Notification</u></p>\r\n";

constexpr const char* kPageTail = "</font>\r\n</body>\r\n</html>\r\n";

std::string Bold(std::string_view text)
{
    return "<b>" + EscapeHtml(text) + "</b>";
}

std::string FileLink(std::string_view path)
{
    const std::string escaped = EscapeHtml(path);
    return "<a href=\"file://" + escaped + "\"><b>" + escaped + "</b></a>";
}

std::string StatusParagraph(const AlertBodyFacts& facts, std::string_view statusLabel, std::string_view status,
                            std::string_view startTime, std::string_view endTime)
{
    return "<p>Firewall Name: " + Bold(facts.identity.name) + "<br />\r\n" +
           "Address: " + Bold(facts.identity.address) + "<br />\r\n" + std::string(statusLabel) + Bold(status) +
           "<br />\r\n" + "Alert Start Time/Date: " + Bold(startTime) + "<br />\r\n" +
           "Alert End Time/Date:  " + Bold(endTime) + "<br />\r\n</p>\r\n";
}

// The build is appended to the firmware after a space only when it has text. The "Website: " label
// is always written, and the link only when a site is set.
std::string IdentityParagraphs(const AlertBodyFacts& facts)
{
    std::string firmware = facts.identity.firmware;
    if (!facts.identity.build.empty()) firmware += " " + facts.identity.build;
    std::string text = "<p>Firewall  Model: " + Bold(facts.identity.model) + "<br />\r\n" +
                       "  Firmware:   " + Bold(firmware) + "</p>\r\n";
    text += "<p>Quillmarten  version: " + Bold(facts.versionText) + "<br />\r\nWebsite: ";
    if (!facts.webSite.empty()) {
        const std::string site = EscapeHtml(facts.webSite);
        text += "<a href=\"" + site + "\">" + site + "</a>";
    }
    text += "</p>\r\n";
    return text;
}

}  // namespace

// Gives an empty name for a value outside the three kinds.
const char* AlertName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::InboundBandwidth: return "Inbound bandwidth";
    case AlertKind::OutboundBandwidth: return "Outbound bandwidth";
    case AlertKind::SessionCount: return "Session";
    }
    return "";
}

// The last 13 characters of the file stem must be six digits, a hyphen and six digits. Hours,
// minutes and seconds come from positions 7 to 12, and the day, month and two-digit year from
// positions 0 to 5, with "20" put before the year. Only digits are checked, not ranges.
std::string RecordTimeText(std::string_view recordPath)
{
    const std::string stem = std::filesystem::path(std::string(recordPath)).stem().string();
    // yymmdd-HHMMSS
    constexpr std::size_t kLength = 13;
    if (stem.size() < kLength) return "unknown";
    const std::string_view tail = std::string_view(stem).substr(stem.size() - kLength);
    for (std::size_t i = 0; i < kLength; ++i)
        if (i == 6 ? tail[i] != '-' : !IsDigit(tail[i])) return "unknown";
    const auto part = [&](std::size_t at) { return std::string(tail.substr(at, 2)); };
    return part(7) + ":" + part(9) + ":" + part(11) + " 20" + part(0) + "-" + part(2) + "-" + part(4);
}

// The kind picks the unit (Kbits/s, or a plain count) and cleared picks "exceeded" or "dropped
// below". That gives four formats with the same three arguments.
std::string AlertStatusText(const AlertEpisode& episode)
{
    const char* format = nullptr;
    if (IsBandwidth(episode.kind))
        format = episode.cleared ? "%s dropped below %d Kbits/s after %d seconds"
                                 : "%s exceeded %d Kbits/s for more than %d seconds";
    else
        format = episode.cleared ? "%s count dropped below %d after %d seconds"
                                 : "%s count exceeded %d for more than %d seconds";
    return Format(format, AlertName(episode.kind), episode.threshold, SecondsShown(episode));
}

std::string AlertSubject(std::string_view alertText, std::string_view profileName, const AlertEpisode& episode)
{
    return SingleLine("[" + std::string(alertText) + "] " + std::string(profileName) + " - " +
                      AlertStatusText(episode));
}

std::string FilterMatchSubject(std::string_view alertText, std::string_view profileName)
{
    return SingleLine("[" + std::string(alertText) + "] " + std::string(profileName) + " - Filter Matched");
}

std::string AlertHtmlBody(const AlertEpisode& episode, const AlertBodyFacts& facts)
{
    const bool bandwidth = IsBandwidth(episode.kind);
    const char* statusLabel = bandwidth && !episode.cleared ? "Alert Satus: " : "Alert Status: ";
    const char* pathLabel = bandwidth ? "Bandwidth alert" : "Session alert";
    std::string body = kPageHead;
    // Start and end times come from the file names of the episode's first and last records, and
    // each shows "unknown" when a name lacks the time ending.
    body += StatusParagraph(facts, statusLabel, AlertStatusText(episode), RecordTimeText(episode.startRecord),
                            RecordTimeText(episode.endRecord));
    body += "<p>Quillmarten Replay Files:</p>\r\n";
    body += "<p>" + std::string(pathLabel) + " start QMR path: <br />\r\n" + FileLink(episode.startRecord) +
            "<br /><br />\r\n" + pathLabel + " end QMR path: <br />\r\n" + Bold(episode.endRecord) + "</p>\r\n";
    body += IdentityParagraphs(facts);
    body += kPageTail;
    return body;
}

std::string FilterMatchHtmlBody(std::string_view description, std::string_view recordPath,
                                const AlertBodyFacts& facts)
{
    // A filter match has a single record, so its time is used for both start and end.
    const std::string time = RecordTimeText(recordPath);
    std::string body = kPageHead;
    body += StatusParagraph(facts, "Alert Status: ", "Filter Matched: " + std::string(description), time, time);
    body += "<p>Quillmarten Replay Files:</p>\r\n";
    body += "<p>Filter match QMR path: <br />\r\n" + FileLink(recordPath) + "</p>\r\n";
    body += IdentityParagraphs(facts);
    body += kPageTail;
    return body;
}

// Only these five characters are replaced; every other byte, including non-ASCII, is copied
// unchanged.
std::string EscapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The cast keeps bytes of 0x80 and above, such as UTF-8 sequences, from reading as negative and
// being blanked; only bytes below 0x20 and DEL become spaces.
std::string SingleLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

}  // namespace qm
