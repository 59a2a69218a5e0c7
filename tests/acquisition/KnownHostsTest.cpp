/*
 * Tests KnownHosts, the file of accepted SSH host keys kept per host and port. Check answers
 * Unknown, Match, Changed or Unreadable, Remember adds or replaces an entry and Forget removes
 * one. Each change rewrites the file and keeps every other line and comment, leaving no temporary
 * file and giving the file mode 0600. Host names match regardless of case, and IPv6 hosts are
 * written bracketed and in lower case. A file that cannot be read or parsed makes every check
 * Unreadable and every change fail, and it stays exactly as it was.
 */
#include "acquisition/KnownHosts.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace qm {
namespace {

// Both keys have the same type, so a Changed verdict can come only from the fingerprint.
const HostKey kFirstKey{"ssh-ed25519", "SHA256:AAAAfirstkeyfingerprint"};
const HostKey kOtherKey{"ssh-ed25519", "SHA256:BBBBotherkeyfingerprint"};

TEST(KnownHostsTest, FirstUseIsRecordedThenMatchedAndAChangeIsSeen)
{
    testing::ScratchFolder scratch;
    // The data folder is never created by the test, so Remember succeeding shows it makes the
    // folder itself.
    KnownHosts knownHosts(scratch.Path() / "data" / kKnownHostsFileName);
    EXPECT_EQ(knownHosts.Check("FW1.example.net", 22, kFirstKey).verdict, HostKeyVerdict::Unknown);
    ASSERT_TRUE(knownHosts.Remember("FW1.example.net", 22, kFirstKey));

    // Remembered as "FW1.example.net", found as "fw1.example.net": host names are compared without
    // case.
    EXPECT_EQ(knownHosts.Check("fw1.example.net", 22, kFirstKey).verdict, HostKeyVerdict::Match);
    const auto changed = knownHosts.Check("fw1.example.net", 22, kOtherKey);
    EXPECT_EQ(changed.verdict, HostKeyVerdict::Changed);
    // Changed carries the key on record, so a caller can show both fingerprints.
    EXPECT_EQ(changed.recorded.fingerprint, kFirstKey.fingerprint);
    // The same host on another port is another entry.
    EXPECT_EQ(knownHosts.Check("fw1.example.net", 2222, kOtherKey).verdict, HostKeyVerdict::Unknown);
    EXPECT_EQ(testing::FileMode(knownHosts.File()), 0600);
}

TEST(KnownHostsTest, ForgetRemovesOnlyThatEntry)
{
    testing::ScratchFolder scratch;
    KnownHosts knownHosts(scratch.Path() / kKnownHostsFileName);
    ASSERT_TRUE(knownHosts.Remember("10.0.0.1", 22, kFirstKey));
    ASSERT_TRUE(knownHosts.Remember("10.0.0.2", 22, kOtherKey));
    ASSERT_TRUE(knownHosts.Remember("10.0.0.1", 22, kOtherKey));  // replaces, does not add

    EXPECT_EQ(knownHosts.Entries().size(), 2u);
    EXPECT_TRUE(knownHosts.Forget("10.0.0.1", 22));
    // A second Forget finds nothing; it gives NotRecorded with a message naming host:port, while
    // the first one converts to true.
    const KnownHostsChange again = knownHosts.Forget("10.0.0.1", 22);
    EXPECT_EQ(again.status, KnownHostsChange::Status::NotRecorded);
    EXPECT_NE(again.error.find("No SSH host key is recorded for 10.0.0.1:22"), std::string::npos) << again.error;
    EXPECT_EQ(knownHosts.Check("10.0.0.1", 22, kOtherKey).verdict, HostKeyVerdict::Unknown);
    EXPECT_EQ(knownHosts.Check("10.0.0.2", 22, kOtherKey).verdict, HostKeyVerdict::Match);
}

TEST(KnownHostsTest, ReadsHandWrittenFileWithCommentsAndIpv6)
{
    testing::ScratchFolder scratch;
    const auto file = scratch.Path() / kKnownHostsFileName;
    // Mixes CRLF endings, a blank line, leading blanks, tabs between fields and an upper-case
    // bracketed IPv6 host, all of which must parse.
    testing::WriteWholeFile(file, "# accepted keys\r\n\n  [FE80::1]:2222 ssh-ed25519 SHA256:AAAAfirstkeyfingerprint\n"
                                  "# the lab\nlab-fw:22\tssh-rsa\tSHA256:BBBBotherkeyfingerprint\n");
    KnownHosts knownHosts(file);
    EXPECT_EQ(KnownHosts::EntryName("FE80::1", 2222), "[fe80::1]:2222");
    EXPECT_EQ(knownHosts.Check("fe80::1", 2222, kFirstKey).verdict, HostKeyVerdict::Match);
    EXPECT_EQ(knownHosts.Entries().size(), 2u);

    // A change keeps every other line as it was written, comments included.
    ASSERT_TRUE(knownHosts.Remember("new-fw", 22, kOtherKey));
    ASSERT_TRUE(knownHosts.Forget("lab-fw", 22));
    // After the rewrite, CRLF has become LF, the leading blanks and comments remain, lab-fw's line
    // is gone and the new entry is appended with single blanks.
    EXPECT_EQ(testing::ReadWholeFile(file),
              "# accepted keys\n\n  [FE80::1]:2222 ssh-ed25519 SHA256:AAAAfirstkeyfingerprint\n# the lab\n"
              "new-fw:22 ssh-ed25519 SHA256:BBBBotherkeyfingerprint\n");
    // Nothing is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        files += entry.path().filename().string().find(".tmp") == std::string::npos ? 1 : 100;
    EXPECT_EQ(files, 2u) << "the file and its lock";
}

TEST(KnownHostsTest, HostAndPortAsTheUserTypesThem)
{
    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::int32_t port = 0;
    };
    // The port is required and must lie between 1 and 65535; an IPv6 host needs brackets, which is
    // why "fe80::1:22" is refused. An empty host or empty brackets, and trailing text after the
    // port, are also refused.
    const Case cases[] = {
        {"fw1.example.net:22", "fw1.example.net", 22},  {"[fe80::1]:2222", "fe80::1", 2222},
        {"10.0.0.1:65535", "10.0.0.1", 65535},          {"fw1.example.net", std::nullopt},
        {"fw1:0", std::nullopt},                        {"fw1:65536", std::nullopt},
        {"fe80::1:22", std::nullopt},                   {":22", std::nullopt},
        {"[]:22", std::nullopt},                        {"fw1:22x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = KnownHosts::ParseEntryName(c.text);
        ASSERT_EQ(parsed.has_value(), c.host.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, *c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

// A file that exists but cannot be read or parsed trusts nothing and is never rewritten.
TEST(KnownHostsTest, AFileThatCannotBeReadOrParsedFailsClosed)
{
    struct Case {
        const char* note;
        std::function<void(const std::filesystem::path&)> make;
        const char* problem;
    };
    const std::string good = "10.0.0.1:22 ssh-ed25519 SHA256:AAAAfirstkeyfingerprint\n";
    const Case cases[] = {
        {"a folder in its place", [](const auto& file) { std::filesystem::create_directory(file); },
         "it is a folder, not a file"},
        {"a line that is no entry",
         [&](const auto& file) { testing::WriteWholeFile(file, good + "10.0.0.2 ssh-ed25519\n"); },
         "line 2 is not \"host:port key-type fingerprint\""},
        {"a port out of range",
         [](const auto& file) { testing::WriteWholeFile(file, "10.0.0.2:70000 ssh-ed25519 SHA256:AAAAkey\n"); },
         "line 1 is not"},
        {"a fingerprint of another kind",
         [](const auto& file) { testing::WriteWholeFile(file, "10.0.0.2:22 ssh-ed25519 MD5:aa:bb\n"); },
         "line 1 is not"},
        {"the same host twice",
         [&](const auto& file) { testing::WriteWholeFile(file, good + "# again\n" + good); },
         "line 3 records 10.0.0.1:22 a second time"},
        {"a pipe in its place", [](const auto& file) { ::mkfifo(file.c_str(), 0600); }, "not a regular file"},
        {"far too large",
         [](const auto& file) { testing::WriteWholeFile(file, std::string(2u << 20, '#')); }, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        testing::ScratchFolder scratch;
        const auto file = scratch.Path() / kKnownHostsFileName;
        c.make(file);
        // Only a regular file can be read back; for the folder and the pipe the later comparison
        // is skipped.
        const std::string before = std::filesystem::is_regular_file(file) ? testing::ReadWholeFile(file) : "";
        KnownHosts knownHosts(file);

        const HostKeyCheck check = knownHosts.Check("10.0.0.1", 22, kFirstKey);
        EXPECT_EQ(check.verdict, HostKeyVerdict::Unreadable);
        EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
        EXPECT_TRUE(knownHosts.Entries().empty());

        const KnownHostsChange remembered = knownHosts.Remember("10.0.0.9", 22, kOtherKey);
        EXPECT_EQ(remembered.status, KnownHostsChange::Status::Failed);
        EXPECT_NE(remembered.error.find(file.string()), std::string::npos) << remembered.error;
        EXPECT_NE(remembered.error.find(c.problem), std::string::npos) << remembered.error;
        EXPECT_EQ(knownHosts.Forget("10.0.0.1", 22).status, KnownHostsChange::Status::Failed);
        if (std::filesystem::is_regular_file(file)) EXPECT_EQ(testing::ReadWholeFile(file), before);
        // The folder must still be a folder, and no other case may have been turned into one.
        EXPECT_EQ(std::filesystem::is_directory(file), std::string(c.note) == "a folder in its place");
    }
}

// The owner of the file is another user (one run with sudo): the file cannot be opened.
TEST(KnownHostsTest, AFileOfAnotherOwnerIsRefusedWithTheReason)
{
    testing::ScratchFolder scratch;
    const auto file = scratch.Path() / kKnownHostsFileName;
    testing::WriteWholeFile(file, "10.0.0.1:22 ssh-ed25519 SHA256:AAAAfirstkeyfingerprint\n");
    ::chmod(file.c_str(), 0600);
    ::chmod(scratch.Path().c_str(), 0755);
    // As root the file stays readable whatever its mode: the check runs as another user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, the child drops to group and then user 65534; the group must be set first,
        // because after setuid it can no longer be changed. Failing to drop exits 3.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // When not root, the child removes every permission instead, so even the owner is refused.
        if (::geteuid() != 0) ::chmod(file.c_str(), 0);
        const HostKeyCheck check = KnownHosts(file).Check("10.0.0.1", 22, kFirstKey);
        // The reason must be exactly "Permission denied".
        const bool refused = check.verdict == HostKeyVerdict::Unreadable && check.problem == "Permission denied";
        // The child ends through _exit so that no test framework or static teardown runs in the
        // forked copy.
        const bool unchanged = !KnownHosts(file).Remember("10.0.0.2", 22, kOtherKey);
        ::_exit(refused && unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash in the child fails here instead of reading a meaningless exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(file.c_str(), 0600);
    // With the mode restored, the file still holds its one entry, so the refused Remember wrote
    // nothing.
    EXPECT_EQ(KnownHosts(file).Entries().size(), 1u);
}

}  // namespace
}  // namespace qm
