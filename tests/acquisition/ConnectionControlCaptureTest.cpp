// Capture files: private mode, rotation of the session listing, NUL bytes, progress texts.

#include "acquisition/CaptureFileWriter.h"
#include "session/FirewallPoll.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace qm {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

// The file exists as 0644 before Open, and the test expects 0600 afterwards; a umask alone would
// not do this, because it acts only when a file is created.
TEST(CaptureFileWriterTest, FilesArePrivateAndDropNulBytes)
{
    ScratchFolder folder;
    const CaptureLocation location{folder.Path(), "123"};
    // An existing file readable by others becomes private too.
    std::ofstream(location.PathOf(kUnitSystemFile)) << "old";
    ::chmod(location.PathOf(kUnitSystemFile).c_str(), 0644);
    CaptureFileWriter writer(location);
    ASSERT_TRUE(writer.Open(kUnitSystemFile));
    // Six bytes with two NULs; the explicit length is needed because a plain literal would end at
    // the first NUL. Only the NULs are dropped, leaving "ab\r\n".
    writer.Write(std::string_view("a\0b\r\n\0", 6));
    EXPECT_TRUE(writer.Close());
    // A second Close on a writer that is already closed reports false.
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(ReadWholeFile(location.PathOf(kUnitSystemFile)), "ab\r\n");
    struct stat info{};
    ASSERT_EQ(::stat(location.PathOf(kUnitSystemFile).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CaptureFileWriterTest, SessionFilesRotateToLastOthersDoNot)
{
    ScratchFolder folder;
    const CaptureLocation location{folder.Path(), "7"};
    CaptureFileWriter writer(location);
    // Three opens of the session file, and each Open moves the previous content to the Last file.
    // After "three" is written, the Last file holds "two" and "one" is gone.
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_TRUE(writer.Open(kUnitSessionFile));
        writer.Write(text);
        writer.Close();
    }
    EXPECT_EQ(ReadWholeFile(location.PathOf(kUnitSessionFile)), "three");
    EXPECT_EQ(ReadWholeFile(location.PathOf(kUnitSessionLastFile)), "two");
    ASSERT_TRUE(writer.Open(kPixConfigFile));
    writer.Close();
    ASSERT_TRUE(writer.Open(kPixConfigFile));
    writer.Close();
    // The PIX config capture is not rotated, so reopening it makes no Last copy.
    EXPECT_FALSE(std::filesystem::exists(location.PathOf("PIXConfigLast.txt")));

    // Removing a FortiGate's captures deletes both session files but leaves the PIX config capture
    // in place.
    RemoveCaptureFiles(location, FirewallKind::FortiGate);
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitSessionFile)));
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitSessionLastFile)));
    EXPECT_TRUE(std::filesystem::exists(location.PathOf(kPixConfigFile)));
}

TEST(CaptureFileWriterTest, FailedOpenDropsOutput)
{
    ScratchFolder folder;
    // The folder does not exist, so Open fails. Write afterwards must do nothing, and Close
    // reports false because nothing was open.
    CaptureFileWriter writer(CaptureLocation{folder.Path() / "missing", "1"});
    EXPECT_FALSE(writer.Open(kUnitTtlFile));
    writer.Write("lost");
    EXPECT_FALSE(writer.Close());
}

TEST(CaptureFileWriterTest, ProgressCountsBlocksThenPercentOfThePreviousDownload)
{
    ScratchFolder folder;
    CaptureFileWriter writer(CaptureLocation{folder.Path(), "1"});
    // With no earlier download to compare against, progress is shown as a block counter.
    writer.StartDownload();
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  0");
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  1");
    // Finishing stores the block count, here two, as the size used for the next download's
    // percentages.
    writer.FinishDownload();  // two blocks
    writer.StartDownload();
    // Percentages are of the two stored blocks: block 0 gives 0%, block 1 gives 50%, block 2 gives
    // 100%.
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 0%");
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 50%");
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 100%");
    EXPECT_EQ(writer.NextBlockProgress(), "");  // beyond the previous download: not shown
    // ResetProgress forgets the stored size, so counting goes back to blocks.
    writer.ResetProgress();
    writer.StartDownload();
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  0");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(CaptureBoundsTest, AFilePastItsLimitIsAbandonedAndRemoved)
{
    ScratchFolder folder;
    const CaptureLocation location{folder.Path(), "9"};
    // A cap of 10 bytes with no disk reserve makes the byte count the only bound.
    CaptureFileWriter writer(location, CaptureLimits{.maxBytes = 10, .diskReserve = 0});
    ASSERT_TRUE(writer.Open(kUnitSessionFile));
    writer.Write("0123456789");  // exactly the limit
    EXPECT_FALSE(writer.Overflowed());
    // The eleventh byte passes the limit. The writer closes and deletes the file instead of
    // keeping a truncated capture.
    writer.Write("x");
    EXPECT_TRUE(writer.Overflowed());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitSessionFile)));
    // The message names the capture by its full name, the process prefix "9" followed by the file
    // name.
    EXPECT_EQ(writer.OverflowText(),
              "The firewall's output passed the capture limit of 10 bytes; the capture 9UnitSession.txt was "
              "abandoned.");
    // Until the next exchange nothing more is captured.
    EXPECT_FALSE(writer.Open(kUnitTtlFile));
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitTtlFile)));

    writer.ResetOverflow();
    EXPECT_FALSE(writer.Overflowed());
    ASSERT_TRUE(writer.Open(kUnitTtlFile));
    writer.Write("0123456789");
    writer.Abandon();  // the exchange was given up: incomplete output goes
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitTtlFile)));
}

TEST(CaptureBoundsTest, TheFreeDiskSpaceLessTheReserveBoundsACapture)
{
    ScratchFolder folder;
    const CaptureLocation location{folder.Path(), "9"};
    // No disk has this much free beyond the reserve: nothing may be captured.
    CaptureFileWriter writer(location, CaptureLimits{.maxBytes = 1u << 20, .diskReserve = 1ull << 62});
    ASSERT_TRUE(writer.Open(kPixConnectionFile));
    writer.Write("a");
    EXPECT_TRUE(writer.Overflowed());
    EXPECT_NE(writer.OverflowText().find("capture limit of 0 bytes (the free disk space less a reserve)"),
              std::string::npos)
        << writer.OverflowText();
}

TEST(CaptureBoundsTest, CapturesOfEndedProcessesAreRemovedAtTheNextStart)
{
    ScratchFolder folder;
    // A process that has ended: its id is free.
    const pid_t ended = ::fork();
    // The child exits at once and is reaped, so its pid no longer names a running process.
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    // Two files carry the dead pid with a capture name. The live pid's file, the file with no
    // prefix and the dead pid's non-capture file must survive, so exactly 2 are removed.
    for (const std::string& name : {dead + "UnitSession.txt", dead + "PIXConnectionLast.txt", alive + "UnitSession.txt",
                                    std::string("UnitSession.txt"), dead + "notes.txt"})
        std::ofstream(folder / name) << "x";

    EXPECT_EQ(RemoveOrphanedCaptureFiles(folder.Path()), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / (dead + "UnitSession.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder / (dead + "PIXConnectionLast.txt")));
    // A running process's captures, offline data (no id) and other files stay.
    EXPECT_TRUE(std::filesystem::exists(folder / (alive + "UnitSession.txt")));
    EXPECT_TRUE(std::filesystem::exists(folder / "UnitSession.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / (dead + "notes.txt")));
}

}  // namespace
}  // namespace qm
