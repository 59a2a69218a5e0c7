/*
 * Names each scratch folder from the process id, a counter shared by all instances and the running
 * test's name, which keeps folders from parallel processes or from several objects in one test
 * apart. The file helpers below read, write and examine files under it.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qm::testing {

class ScratchFolder {
public:
    ScratchFolder()
    {
        static std::atomic<unsigned> serial{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "qm-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        if (info != nullptr) name += std::string("-") + info->name();
        // Value-parameterized test names hold a slash, as in Name/0, which would make a nested
        // path, so each slash becomes an underscore.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::path(::testing::TempDir()) / name;
        // Any leftover folder of the same name from an earlier run is cleared first.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        // The error is swallowed because remove_all without one would throw from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

// Permission bits of a file, or -1 when it cannot be examined.
inline int FileMode(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return -1;
    // The 07777 mask keeps the setuid, setgid and sticky bits as well as the permissions, so a
    // private file gives 0600.
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace qm::testing
