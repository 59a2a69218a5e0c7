/*
 * Sets up libcurl once for the whole process, hands out easy handles, extends owned string lists,
 * and picks the error text for a failed transfer.
 */
#include "alerts/CurlHandle.h"

#include <mutex>

namespace qm {

CurlEasy MakeCurlEasy()
{
    static std::once_flag initialised;
    // call_once runs curl_global_init exactly once, however many threads ask for handles at the
    // same time.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

bool AppendToList(CurlList& list, const std::string& line)
{
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) return false;
    // libcurl returns the same head for a non-empty list. Releasing first keeps reset from freeing
    // the nodes that are now part of the extended list. On failure, list still owns what it had.
    list.release();
    list.reset(extended);
    return true;
}

std::string CurlErrorText(CURLcode code, const char* detail)
{
    if (detail != nullptr && detail[0] != '\0') {
        std::string text(detail);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    return curl_easy_strerror(code);
}

}  // namespace qm
