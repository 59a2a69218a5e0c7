#pragma once
// Plain GET requests to the product web site over libcurl: HTTP or HTTPS only, bounded
// connect and transfer times, a bounded response read, no redirects, and a flag that lets
// the caller abandon a transfer at shutdown.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace qm {

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds transferTimeout{20000};
    std::size_t maxBodyBytes = 64 * 1024;  // the rest of a longer body is not read
};

struct HttpResponse {
    bool transferred = false;  // a response arrived (whatever its status)
    long status = 0;
    std::string body;
    bool truncated = false;  // the body was longer than the limit
    std::string error;       // libcurl's error text or the status line's code

    bool Succeeded() const { return transferred && status >= 200 && status < 300; }
    // No answer or a server-side failure may pass; a refusal (4xx) will not.
    bool WorthRetrying() const { return !transferred || status >= 500; }
};

// Blocks until the response was read or the request failed. cancel may be null; when it
// becomes true the transfer is abandoned within a fraction of a second.
HttpResponse HttpGet(const std::string& url, const HttpLimits& limits, const std::atomic<bool>* cancel = nullptr);

}  // namespace qm
