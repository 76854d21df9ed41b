// The program's diagnostics handler: which notes it keeps, the line it writes, the bound on its file.
#include "platform/DiagLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace zorvat {
namespace {

std::string Text(const std::string& path) {
    const auto bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// What the console stream received.
std::string Contents(std::FILE* f) {
    // Flushing first puts buffered console output into the file, and rewinding reads it from the
    // start, so the result is everything written so far.
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    return out;
}

TEST(DiagLog, WarningsAndErrorsGoToTheConsoleAndTheFileOneLineEach) {
    test::TempDir dir;
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    // The path sits two folders deep below the temporary folder, and none of those folders exist
    // yet.
    const std::string path = dir / "state/zorvat/zorvat.log"; // the folders are made at the first note
    {
        TDiagLog log(path, TDiagLog::kDefaultMaxBytes, console);
        ScopedDiagHandler installed(log.Handler());
        // Debug and Info notes are dropped: nothing has been written, so the file does not exist
        // yet.
        Diag("usb", DiagLevel::Debug, "retry 2");
        Diag("scanner", DiagLevel::Info, "resynchronised");
        EXPECT_FALSE(std::filesystem::exists(path));
        Diag("files", DiagLevel::Warning, "The state's calibration data was refused");
        // The newline inside the message comes out as a space, keeping one line per note.
        Diag("scanner", DiagLevel::Error, "reply dropped\nsecond line");
    }
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
    EXPECT_TRUE(std::regex_match(
        Text(path), std::regex(stamp + "warning files: The state's calibration data was refused\n" + stamp +
                               "error scanner: reply dropped second line\n")))
        << Text(path);
    // The console copy carries the program prefix and no time stamp.
    EXPECT_EQ(Contents(console), "zorvat: warning files: The state's calibration data was refused\n"
                                 "zorvat: error scanner: reply dropped second line\n");
    std::fclose(console);

    // A later run appends.
    TDiagLog again(path, TDiagLog::kDefaultMaxBytes, nullptr);
    // A null console means the note goes to the file only. The two earlier lines survive, so the
    // file is appended to rather than truncated.
    again.Write("files", DiagLevel::Error, "third");
    const std::string all = Text(path);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
}

TEST(DiagLog, AFullFileMovesAsideSoTheLogStaysBounded) {
    test::TempDir dir;
    const std::string path = dir / "zorvat.log";
    const std::size_t bound = 1000;
    // The file already holds 991 bytes, so the first note pushes it past the 1000-byte bound.
    test::WriteText(path, std::string(990, 'x') + "\n"); // left large by an earlier run
    TDiagLog log(path, bound, nullptr);
    for (int i = 0; i < 100; ++i)
        log.Write("files", DiagLevel::Warning, "note " + std::to_string(i));
    const auto size = [](const std::string& p) { return std::filesystem::file_size(p); };
    // Both the current file and the moved-aside .1 stay within the bound, and the newest note is
    // in the current file.
    EXPECT_LE(size(path), bound);
    EXPECT_LE(size(path + ".1"), bound);
    EXPECT_NE(Text(path).find("note 99\n"), std::string::npos);
    EXPECT_EQ(Text(path + ".1").find("xxx"), std::string::npos) << "the oldest lines go first";
}

TEST(DiagLog, AnUnwritableLogStillReachesTheConsoleAndNotesFromThreadsStayWhole) {
    test::TempDir dir;
    test::WriteText(dir / "file", "x");
    std::FILE* console = std::tmpfile();
    {
        // Its folder cannot be created, yet Write neither throws nor loses the console copy.
        TDiagLog log(dir / "file/zorvat.log", TDiagLog::kDefaultMaxBytes, console); // its folder is a file
        EXPECT_NO_THROW(log.Write("files", DiagLevel::Error, "cannot log"));
    }
    EXPECT_EQ(Contents(console), "zorvat: error files: cannot log\n");
    std::fclose(console);

    const std::string path = dir / "threads.log";
    TDiagLog log(path, TDiagLog::kDefaultMaxBytes, nullptr);
    {
        // Each jthread joins when the vector goes out of scope, so all 800 writes have finished
        // before the file is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 200; ++i)
                    log.Write("usb", DiagLevel::Warning,
                              "thread " + std::to_string(t) + " note " + std::to_string(i));
            });
    }
    const std::string text = Text(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 800);
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d warning usb: thread \d note \d+)");
    std::size_t start = 0;
    // Every line must match the whole pattern, so a note split by another thread's text would
    // fail.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        ASSERT_TRUE(std::regex_match(text.substr(start, end - start), line))
            << text.substr(start, end - start);
}

TEST(DiagLog, DefaultPathIsUnderXdgStateHome) {
    test::ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
    EXPECT_EQ(DefaultDiagLogPath(), "/xdg/state/zorvat/zorvat.log");
    // HOME only matters once XDG_STATE_HOME is unset.
    test::ScopedEnv home("HOME", "/home/u");
    test::ScopedEnv unset("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(DefaultDiagLogPath(), "/home/u/.local/state/zorvat/zorvat.log");
}

} // namespace
} // namespace zorvat
