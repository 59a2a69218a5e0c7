#pragma once
// libcurl set-up shared by the mail and web clients: one process-wide initialisation and
// easy handles that clean up after themselves.

#include <memory>
#include <string>

#include <curl/curl.h>

namespace qm {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct CurlMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// An easy handle after the one global initialisation; null when libcurl cannot provide one.
CurlEasy MakeCurlEasy();

// Appends a line to a header or recipient list; false when libcurl is out of memory.
bool AppendToList(CurlList& list, const std::string& line);

// libcurl's error text for a failed transfer: the detailed buffer when it has one.
std::string CurlErrorText(CURLcode code, const char* detail);

}  // namespace qm
