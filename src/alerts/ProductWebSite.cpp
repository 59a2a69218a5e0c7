/*
 * Builds the product web site addresses with libcurl's URL parser. WebSiteBase checks and
 * normalises the setting, and the address builders append to that base, passing each variable part
 * through PercentEncode.
 */
#include "alerts/ProductWebSite.h"

#include <curl/curl.h>

#include <memory>

namespace qm {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Returns null when the part is absent or cannot be read, so callers test for a part's presence by
// truthiness. The text is released with curl_free.
CurlText UrlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
    return CurlText(text);
}

bool HasControlOrBlank(std::string_view text)
{
    // Rejects every byte up to 0x20, the blank included, and DEL; bytes above 0x7f pass.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

std::optional<std::string> WebSiteBase(std::string_view productWebSite, std::string* error)
{
    auto fail = [error](const char* why) -> std::optional<std::string> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    if (productWebSite.empty()) return fail("no product web site is set");
    if (HasControlOrBlank(productWebSite)) return fail("the web site address contains blanks or control characters");
    std::string text(productWebSite);
    // The prefix lets "host:8080/folder" parse as a host and a port, rather than as a URL whose
    // scheme is "host".
    if (text.find("://") == std::string::npos) text = "http://" + text;

    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return fail("out of memory");
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return fail("the web site address cannot be read");
    const CurlText scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const std::string schemeText = scheme ? scheme.get() : "";
    if (schemeText != "http" && schemeText != "https") return fail("the web site address must use http or https");
    // Any user, query or fragment part is refused, so the base ends at the host, port and folder.
    if (UrlPart(url.get(), CURLUPART_USER) || UrlPart(url.get(), CURLUPART_QUERY) ||
        UrlPart(url.get(), CURLUPART_FRAGMENT))
        return fail("the web site address may name only a host, a port and a folder");
    const CurlText whole = UrlPart(url.get(), CURLUPART_URL);
    if (!whole) return fail("the web site address cannot be read");
    std::string base = whole.get();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '/' and '?' are encoded, so an event cannot add path segments or a query. '=' is kept,
        // so "unknown=ASA 5520" becomes "unknown=ASA%205520".
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '=';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

std::string EventReportAddress(const std::string& base, const EventReportOrigin& origin, std::string_view event)
{
    // For example, number "5.2", build "123", status "live", process id "7" and event "X" give
    // base + "/version=5.2b123/live/PID7/X".
    return base + "/version=" + PercentEncode(origin.version.number) + "b" + PercentEncode(origin.version.build) +
           "/" + PercentEncode(origin.status) + "/PID" + PercentEncode(origin.processIdText) + "/" +
           PercentEncode(event);
}

std::string VersionPageAddress(const std::string& base)
{
    return base + "/" + kVersionCheckEvent;
}

std::string VersionCheckBrowserAddress(std::string_view productWebSite, const ProgramVersion& version)
{
    const std::optional<std::string> base = WebSiteBase(productWebSite, nullptr);
    // An unusable site address yields an empty string, the same result as no site at all.
    if (!base) return {};
    return *base + "/Quillmarten_Version_Check.php?version=" + PercentEncode(version.number) +
           "&build=" + PercentEncode(version.build);
}

}  // namespace qm
