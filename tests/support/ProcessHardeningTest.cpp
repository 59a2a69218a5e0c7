/*
 * Checks the hardening call in a forked child. The child hardens itself, then checks the core-size
 * limit, the dumpable flag and the modes of a newly made file and folder. It folds each failed
 * check into one bit of its exit status, which the parent expects to be 0. A second test checks
 * which folder modes the read check reports.
 */
#include "support/ProcessHardening.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace qm {
namespace {

// Hardening changes the whole process for good: it runs in a child, which reports what it
// found through its exit status (0 when all held).
TEST(ProcessHardeningTest, NoCoreNoDumpAndPrivateFiles)
{
    testing::ScratchFolder folder;
    const std::filesystem::path file = folder / "created";
    const std::filesystem::path subfolder = folder / "made";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const HardeningResult hardened = HardenProcess();
        int failures = hardened.ok ? 0 : 1;
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        // Both the soft and the hard core limit must be zero.
        if (core.rlim_cur != 0 || core.rlim_max != 0) failures |= 2;
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) failures |= 4;
        // The file and folder are made with default modes, so their permission bits show the umask
        // left by hardening: 0600 and 0700 give group and others nothing.
        std::ofstream(file) << "x";
        std::filesystem::create_directory(subfolder);
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600) failures |= 8;
        if (::stat(subfolder.c_str(), &info) != 0 || (info.st_mode & 0777) != 0700) failures |= 16;
        ::_exit(failures);
    }
    // Each bit of the status names one failed check, so 12, for example, means still dumpable (4)
    // plus a wrong file mode (8).
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so that case stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not hardened, 2 core size, 4 dumpable, 8 file mode, 16 folder mode";
}

TEST(ProcessHardeningTest, AFolderOthersCanReadIsTold)
{
    testing::ScratchFolder folder;
    std::filesystem::create_directory(folder / "private");
    ::chmod((folder / "private").c_str(), 0700);
    std::filesystem::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 0755);
    EXPECT_FALSE(OthersCanReadFolder(folder / "private"));
    EXPECT_TRUE(OthersCanReadFolder(folder / "shared"));
    // A folder that does not exist does not count as readable by others.
    EXPECT_FALSE(OthersCanReadFolder(folder / "absent"));
}

}  // namespace
}  // namespace qm
