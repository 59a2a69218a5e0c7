/*
 * Runs one blocking GET per call on a fresh libcurl easy handle. A write callback caps how much of
 * the body is kept, and a progress callback polls the caller's cancel flag. HttpGet sets
 * transferred only once a response arrived. A transfer cut short by the body cap still counts as
 * arrived, with truncated set.
 */
#include "alerts/HttpClient.h"

#include "alerts/CurlHandle.h"

#include <algorithm>

namespace qm {

namespace {

struct BodyReader {
    std::string* body;
    std::size_t limit;
    bool truncated = false;
};

std::size_t ReadBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* reader = static_cast<BodyReader*>(context);
    const std::size_t bytes = size * count;
    // Using min keeps room at zero once the body has reached the limit, instead of wrapping the
    // unsigned subtraction around.
    const std::size_t room = reader->limit - std::min(reader->limit, reader->body->size());
    reader->body->append(data, std::min(bytes, room));
    // For example, with a limit of 65536, 65000 bytes stored and a 1000-byte chunk, 536 bytes are
    // appended and the callback returns 0. libcurl then ends with CURLE_WRITE_ERROR, which HttpGet
    // accepts because truncated is set.
    if (bytes > room) {
        reader->truncated = true;
        return 0;  // ends the transfer: the rest is not wanted
    }
    return bytes;
}

int CheckCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    // A nonzero return makes libcurl abort the transfer. A null flag never cancels.
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

}  // namespace

HttpResponse HttpGet(const std::string& url, const HttpLimits& limits, const std::atomic<bool>* cancel)
{
    HttpResponse response;
    CurlEasy curl = MakeCurlEasy();
    if (!curl) {
        response.error = "libcurl could not start a transfer";
        return response;
    }
    CurlList headers;
    if (!AppendToList(headers, "Accept-Language: en-us")) {
        response.error = "out of memory";
        return response;
    }
    // libcurl writes its detailed message into this buffer during curl_easy_perform, so it has to
    // stay alive until the result is read.
    char errorText[CURL_ERROR_SIZE] = {};
    BodyReader reader{&response.body, limits.maxBodyBytes};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/4.0");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.transferTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, ReadBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reader);
    // Progress reporting has to be switched on, otherwise CheckCancel is never called and the
    // cancel flag has no effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, cancel);

    const CURLcode code = curl_easy_perform(handle);
    response.truncated = reader.truncated;
    // A write error caused by the body cap is treated as a received response. Any other failure
    // leaves transferred false, so WorthRetrying allows another attempt.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && reader.truncated)) {
        response.error = CurlErrorText(code, errorText);
        return response;
    }
    response.transferred = true;
    // A non-2xx status keeps transferred true, so callers can tell a refusal (4xx) from a server
    // failure (5xx).
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    if (!response.Succeeded()) response.error = "HTTP status " + std::to_string(response.status);
    return response;
}

}  // namespace qm
