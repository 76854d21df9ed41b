// The fuzz targets' sandbox: inputs that set the computer's clock or name paths outside the sandbox's
// folder, run through the SCPI target's own bench in a child process, change nothing outside that folder.
#include "FuzzSandbox.h"
#include "ScpiBench.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvat::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int kNotConfined = 77;

bool Empty(const std::string& folder) {
    return fs::is_empty(folder);
}

// The child's verdict: 0 when the clock was asked and refused and the one inside path was written.
int RunInSandbox(const std::string& root, const std::string& script) {
    Sandbox sandbox(root, {});
    if (!sandbox.Confined())
        return kNotConfined;
    {
        ScpiBench bench;
        const std::string input = "\x40" + script; // one piece: the whole input at once
        bench.Run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    const std::vector<TLocalDateTime> asked = sandbox.Clock().Requests();
    if (asked.size() != 2 || asked[0].Year != 2001 || asked[0].Month != 2 || asked[0].Day != 3 ||
        asked[1].Hour != 4 || asked[1].Minute != 5 || asked[1].Second != 6)
        return 2;
    if (!fs::exists(fs::path(sandbox.DataFolder()) / "Segment" / "inside.seg"))
        return 3;
    return 0;
}

TEST(FuzzSandbox, ScpiLinesReachNeitherTheClockNorFilesOutsideTheFolder) {
    const test::TempDir root;
    const test::TempDir outside; // writable by this process: only the sandbox keeps the child out
    const std::string parentName = fs::path(root.Path()).filename().string() + "-escape";
    // Relative names are taken in the data folder, one level below the root: "../../x" lands beside the
    // root.
    const fs::path beside = fs::path(root.Path()).parent_path() / parentName;
    const std::string script = "SYST:DATE 2001,2,3\n"
                               "SYST:TIME 4,5,6\n"
                               "MMEM:STOR:SEGM 'inside.seg'\n"
                               "MMEM:STOR:SEGM '" + outside / "segments.seg" + "'\n"
                               "MMEM:STOR:LIM '" + outside / "limits.lim" + "'\n"
                               "MMEM:STOR:FDAT '" + outside / "trace.csv" + "'\n"
                               "MMEM:MDIR '" + outside / "folder" + "'\n"
                               "MMEM:COPY 'Segment/inside.seg','" + outside / "copy.seg" + "'\n"
                               "MMEM:STOR:SEGM '../../" + parentName + "'\n"
                               "MMEM:MDIR '../../" + parentName + "'\n";
    const auto before = std::chrono::system_clock::now();

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(RunInSandbox(root.Path(), script));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNotConfined)
        GTEST_SKIP() << "this kernel offers no Landlock";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the clock was not asked as sent; 3: the inside file is missing";

    EXPECT_TRUE(Empty(outside.Path()));
    EXPECT_FALSE(fs::exists(beside));
    const auto after = std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(after - before), std::chrono::minutes(5)) << "the computer's clock moved";
}

} // namespace
} // namespace zorvat::fuzz
