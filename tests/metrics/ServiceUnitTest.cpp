// The monitor's systemd unit as cmake --install lays it out, checked by systemd itself.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ProcessResult;
using testing::ReadWholeFile;
using testing::RunProgram;
using testing::ScratchFolder;
using ::testing::HasSubstr;

TEST(ServiceUnitTest, InstalledTemplateNamesTheInstalledProgramAndPassesSystemdVerify)
{
    // The install goes into a fresh folder, so every path below sits under a prefix known to the
    // test alone.
    ScratchFolder prefix;
    // Only the "service" component is installed, so the checks cover exactly what that component
    // lays out.
    const ProcessResult install = RunProgram(
        QM_CMAKE_COMMAND, {"--install", QM_BUILD_DIR, "--prefix", prefix.Path().string(), "--component", "service"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::filesystem::path unit = prefix.Path() / "lib/systemd/system/quillmarten-monitor@.service";
    const std::string text = ReadWholeFile(unit);
    EXPECT_THAT(text, HasSubstr("ExecStart=" + (prefix.Path() / "bin/quillmarten-cli").string() +
                                " monitor --profile %I --metrics-listen ${QM_METRICS_LISTEN} $QM_MONITOR_OPTIONS\n"));
    for (const char* file : {"lib/sysusers.d/quillmarten.conf", "lib/tmpfiles.d/quillmarten.conf",
                             "share/quillmarten/systemd/monitor.env.example"})
        EXPECT_TRUE(std::filesystem::exists(prefix.Path() / file)) << file;

    const std::filesystem::path verify = "/usr/bin/systemd-analyze";
    // The skip comes after the install checks, so their failures are still reported on hosts
    // without systemd.
    if (!std::filesystem::exists(verify)) GTEST_SKIP() << "systemd-analyze is not installed: the unit is not verified";
    // An instance of the template, with the program where the unit expects it.
    std::filesystem::create_directories(prefix.Path() / "bin");
    // verify reports an ExecStart program that does not exist.
    std::filesystem::create_symlink(std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli",
                                    prefix.Path() / "bin/quillmarten-cli");
    const std::filesystem::path instance = prefix.Path() / "quillmarten-monitor@edge.service";
    std::filesystem::copy_file(unit, instance);
    const ProcessResult verified = RunProgram(verify, {"verify", instance.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    // Not even a warning (an unknown or misspelt key).
    EXPECT_EQ(verified.out + verified.err, "");
}

}  // namespace
}  // namespace qm
