#include "acquisition/KnownHosts.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

const HostKey kFirstKey{"ssh-ed25519", "SHA256:AAAAfirstkeyfingerprint"};
const HostKey kOtherKey{"ssh-ed25519", "SHA256:BBBBotherkeyfingerprint"};

TEST(KnownHostsTest, FirstUseIsRecordedThenMatchedAndAChangeIsSeen)
{
    testing::ScratchFolder scratch;
    KnownHosts knownHosts(scratch.Path() / "data" / kKnownHostsFileName);
    EXPECT_EQ(knownHosts.Check("FW1.example.net", 22, kFirstKey).verdict, HostKeyVerdict::Unknown);
    ASSERT_TRUE(knownHosts.Remember("FW1.example.net", 22, kFirstKey));

    EXPECT_EQ(knownHosts.Check("fw1.example.net", 22, kFirstKey).verdict, HostKeyVerdict::Match);
    const auto changed = knownHosts.Check("fw1.example.net", 22, kOtherKey);
    EXPECT_EQ(changed.verdict, HostKeyVerdict::Changed);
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
    EXPECT_FALSE(knownHosts.Forget("10.0.0.1", 22));
    EXPECT_EQ(knownHosts.Check("10.0.0.1", 22, kOtherKey).verdict, HostKeyVerdict::Unknown);
    EXPECT_EQ(knownHosts.Check("10.0.0.2", 22, kOtherKey).verdict, HostKeyVerdict::Match);
}

TEST(KnownHostsTest, ReadsHandWrittenFileWithCommentsAndIpv6)
{
    testing::ScratchFolder scratch;
    const auto file = scratch.Path() / kKnownHostsFileName;
    testing::WriteWholeFile(file, "# accepted keys\n\n[fe80::1]:2222 ssh-ed25519 SHA256:AAAAfirstkeyfingerprint\nbroken-line\n");
    KnownHosts knownHosts(file);
    EXPECT_EQ(KnownHosts::EntryName("FE80::1", 2222), "[fe80::1]:2222");
    EXPECT_EQ(knownHosts.Check("fe80::1", 2222, kFirstKey).verdict, HostKeyVerdict::Match);
    EXPECT_EQ(knownHosts.Entries().size(), 1u);
}

}  // namespace
}  // namespace qm
