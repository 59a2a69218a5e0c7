#pragma once
// A web site on loopback for the event report and update check tests (python3's
// http.server running http_sink.py), recording the path of every request.

#include "AlertTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

class HttpTestServer {
public:
    explicit HttpTestServer(const std::filesystem::path& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/alerts/http_sink.py",
                                     folder_.string()},
            folder_ / "server.log");
        if (!WaitForFile(folder_ / "port", *child_)) {
            error_ = "the web server did not start: " + ReadWholeFile(folder_ / "server.log");
            return;
        }
        port_ = std::stoi(ReadWholeFile(folder_ / "port"));
    }

    // Empty when the server runs.
    const std::string& Error() const { return error_; }
    std::string Site() const { return "127.0.0.1:" + std::to_string(port_); }

    void SetVersionPage(const std::string& page) const
    {
        std::ofstream(folder_ / "VersionCheck.htm", std::ios::binary) << page;
    }

    // Paths of the requests received so far, in order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> paths;
        std::ifstream in(folder_ / "requests");
        for (std::string line; std::getline(in, line);) paths.push_back(line);
        return paths;
    }

    // Waits (bounded) until at least count requests arrived.
    bool WaitForRequests(std::size_t count) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Requests().size() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> child_;
    std::string error_;
    int port_ = 0;
};

}  // namespace qm::testing
