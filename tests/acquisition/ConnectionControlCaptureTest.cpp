// Capture files: private mode, rotation of the session listing, NUL bytes, progress texts.

#include "acquisition/CaptureFileWriter.h"
#include "session/FirewallPoll.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace qm {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

TEST(CaptureFileWriterTest, FilesArePrivateAndDropNulBytes)
{
    ScratchFolder folder;
    const CaptureLocation location{folder.Path(), "123"};
    // An existing file readable by others becomes private too.
    std::ofstream(location.PathOf(kUnitSystemFile)) << "old";
    ::chmod(location.PathOf(kUnitSystemFile).c_str(), 0644);
    CaptureFileWriter writer(location);
    ASSERT_TRUE(writer.Open(kUnitSystemFile));
    writer.Write(std::string_view("a\0b\r\n\0", 6));
    EXPECT_TRUE(writer.Close());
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
    EXPECT_FALSE(std::filesystem::exists(location.PathOf("PIXConfigLast.txt")));

    RemoveCaptureFiles(location, FirewallKind::FortiGate);
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitSessionFile)));
    EXPECT_FALSE(std::filesystem::exists(location.PathOf(kUnitSessionLastFile)));
    EXPECT_TRUE(std::filesystem::exists(location.PathOf(kPixConfigFile)));
}

TEST(CaptureFileWriterTest, FailedOpenDropsOutput)
{
    ScratchFolder folder;
    CaptureFileWriter writer(CaptureLocation{folder.Path() / "missing", "1"});
    EXPECT_FALSE(writer.Open(kUnitTtlFile));
    writer.Write("lost");
    EXPECT_FALSE(writer.Close());
}

TEST(CaptureFileWriterTest, ProgressCountsBlocksThenPercentOfThePreviousDownload)
{
    ScratchFolder folder;
    CaptureFileWriter writer(CaptureLocation{folder.Path(), "1"});
    writer.StartDownload();
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  0");
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  1");
    writer.FinishDownload();  // two blocks
    writer.StartDownload();
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 0%");
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 50%");
    EXPECT_EQ(writer.NextBlockProgress(), " Downloading: 100%");
    EXPECT_EQ(writer.NextBlockProgress(), "");  // beyond the previous download: not shown
    writer.ResetProgress();
    writer.StartDownload();
    EXPECT_EQ(writer.NextBlockProgress(), " Dnl Blk:  0");
}

}  // namespace
}  // namespace qm
