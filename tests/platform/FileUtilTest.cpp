/*
 * Checks the file helpers. WriteFileAtomic replaces a file whole, creating missing folders and
 * leaving no temporary beside it; on failure it throws EFileError and keeps the old file.
 * ReadFileBytes, ReadFileContent and ReadFileOrThrow read only regular files within a size bound.
 * NormalizePath turns backslashes into slashes. Each rewrite test runs once per kind of temporary
 * file.
 */
#include "platform/FileUtil.h"

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zorvat {
namespace {

using test::TempDir;

// Names in a folder, sorted, so that a stray temporary file shows.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every rewrite test runs through the unnamed temporary file and through the named one.
class FileRewrite : public ::testing::TestWithParam<bool> {
protected:
    // The parameter false installs ScopedNamedTemporaryFiles for the fixture's life; true leaves
    // the unnamed kind.
    FileRewrite() {
        if (!GetParam())
            named.emplace();
    }
    std::optional<ScopedNamedTemporaryFiles> named;
    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileRewrite, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(FileRewrite, ReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = dir / "sub/folder/file.bin";
    WriteFileAtomic(path, "first");
    // The length is given so the zero byte and the x after it are written too.
    WriteFileAtomic(path, std::string_view("second\0x", 8));
    EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd', 0, 'x'}));
    EXPECT_EQ(Listing(dir / "sub/folder"), std::vector<std::string>{"file.bin"});
    // An empty write leaves an empty file, read as an empty vector, not as nothing.
    WriteFileAtomic(path, "");
    EXPECT_EQ(ReadFileBytes(path), std::vector<std::uint8_t>{});
}

TEST_P(FileRewrite, NewFilesGetTheModeOfAPlainCreate) {
    // 0666 masked by 027 gives 0640, the mode the new file must have.
    const mode_t previous = ::umask(027);
    WriteFileAtomic(dir / "a.txt", "x");
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_P(FileRewrite, AnotherWritersTemporaryFileIsNeitherTakenNorRemoved) {
    const std::string path = dir / "keep.txt";
    // This file belongs to another writer: it must not be used as our temporary or deleted.
    test::WriteText(path + ".tmp", "theirs");
    WriteFileAtomic(path, "ours");
    EXPECT_EQ(ReadFileBytes(path), test::Bytes("ours"));
    EXPECT_EQ(ReadFileBytes(path + ".tmp"), test::Bytes("theirs"));
}

TEST_P(FileRewrite, AFailedWriteThrowsKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string path = dir / "keep.txt";
    WriteFileAtomic(path, "old");
    {
        // While in scope, files may hold 2 bytes, so writing 12 fails; the error must name both
        // the path and the reason.
        test::ScopedFileSizeLimit full(2);
        test::ExpectError<EFileError>([&] { WriteFileAtomic(path, "new contents"); },
                                      {"Cannot write file \"" + path + "\"", "File too large"});
    }
    EXPECT_EQ(ReadFileBytes(path), test::Bytes("old"));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"keep.txt"});
}

TEST_P(FileRewrite, TargetThatIsAFolderFailsStaysAFolderAndLeavesNoTemporary) {
    const std::string path = dir / "folder";
    std::filesystem::create_directory(path);
    test::WriteText(path + "/inside.txt", "x");
    // The folder and its content must be left as they were.
    test::ExpectError<EFileError>([&] { WriteFileAtomic(path, "data"); }, "Cannot replace file");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ReadFileBytes(path + "/inside.txt"), test::Bytes("x"));
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"folder"});
}

TEST_P(FileRewrite, TwoWritersOfOneFileEachReplaceItWhole) {
    const std::string path = dir / "shared.cfg";
    const std::string a(4096, 'a'), b(8192, 'b');
    std::atomic<int> failures{0};
    const auto writer = [&](const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            try {
                WriteFileAtomic(path, text);
            } catch (const EFileError&) {
                ++failures;
            }
        }
    };
    {
        // The jthreads join at the closing brace. No write may fail, and the final file must be
        // wholly a or wholly b, never a mix or a cut.
        std::jthread first(writer, a);
        std::jthread second(writer, b);
    }
    EXPECT_EQ(failures.load(), 0);
    const auto last = ReadFileBytes(path);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(*last == test::Bytes(a) || *last == test::Bytes(b)) << last->size() << " bytes";
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"shared.cfg"});
}

TEST(FileUtil, ParentThatIsAFileFails) {
    TempDir dir;
    test::WriteText(dir / "plain", "x");
    // A path through a regular file cannot become a folder, so the write throws and the file
    // stays.
    EXPECT_THROW(WriteFileAtomic(dir / "plain/child.txt", "data"), EFileError);
    EXPECT_EQ(ReadFileBytes(dir / "plain"), test::Bytes("x"));
}

TEST(FileUtil, FolderWithoutWriteRightsFails) {
    // root ignores the missing write right, so the write would not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const std::string folder = dir / "locked";
    std::filesystem::create_directory(folder);
    WriteFileAtomic(folder + "/file.txt", "old");
    // Read and search only: no new entry, such as a temporary, can be made inside.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomic(folder + "/file.txt", "new"), EFileError);
    EXPECT_EQ(ReadFileBytes(folder + "/file.txt"), test::Bytes("old"));
}

TEST(FileUtil, ReadOfMissingOrFolderGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(ReadFileBytes(dir / "missing").has_value());
    EXPECT_FALSE(ReadFileBytes(dir.Path()).has_value());
}

TEST(FileUtil, ReadRefusesAFifoWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    test::MakeFifo(fifo);
    // The reads must return instead of waiting for a writer; the content converts to false and
    // names its reason.
    test::ExpectReturnsOnFifo(fifo, [&] {
        const FileContent content = ReadFileContent(fifo, kMaxTableFileSize);
        EXPECT_FALSE(content);
        EXPECT_EQ(content.Reason, "not a regular file");
        EXPECT_FALSE(ReadFileBytes(fifo).has_value());
    });
}

TEST(FileUtil, ReadHoldsTheFileToItsSizeBound) {
    TempDir dir;
    test::WriteText(dir / "ten", "0123456789");
    // A bound equal to the size is allowed; one byte less gives EFBIG and no bytes.
    EXPECT_EQ(ReadFileContent(dir / "ten", 10).Bytes.size(), 10u);
    const FileContent over = ReadFileContent(dir / "ten", 9);
    EXPECT_EQ(over.Error, EFBIG);
    EXPECT_TRUE(over.Bytes.empty());
    // Far beyond any memory: refused from its size alone, nothing allocated for it.
    test::MakeSparseFile(dir / "huge", off_t{1} << 40);
    EXPECT_EQ(ReadFileContent(dir / "huge", kMaxTableFileSize).Error, EFBIG);
    EXPECT_FALSE(ReadFileBytes(dir / "huge").has_value());
}

TEST(FileUtil, ReadErrorsNameWhatTheQuotedFileAndTheReason) {
    TempDir dir;
    const std::string missing = dir / "a.seg";
    // The message joins the caller's description, the quoted path and the system's reason.
    test::ExpectErrorThat<EFileError>([&] { ReadFileOrThrow(missing, "segment file", kMaxTableFileSize); },
                                      [&](const EFileError& e) {
                                          EXPECT_EQ(std::string(e.what()),
                                                    "Cannot read segment file \"" + missing +
                                                        "\": No such file or directory");
                                      });
    test::WriteText(dir / "big", "0123456789");
    // Over the bound, the reason gives the actual size and the bound.
    test::ExpectErrorThat<EFileError>([&] { ReadFileOrThrow(dir / "big", "limit table file", 4); },
                                      [&](const EFileError& e) {
                                          EXPECT_EQ(std::string(e.what()),
                                                    "Cannot read limit table file \"" + dir / "big" +
                                                        "\": file too large (10 bytes, at most 4)");
                                      });
    EXPECT_EQ(ReadFileOrThrow(dir / "big", "file", 10), test::Bytes("0123456789"));
}

TEST(FileUtil, NormalizePathTurnsBackslashes) {
    EXPECT_EQ(NormalizePath("State\\Autosave.cfg"), "State/Autosave.cfg");
    // Only backslashes change; drive letters and forward slashes stay.
    EXPECT_EQ(NormalizePath("C:\\a/b\\c"), "C:/a/b/c");
    EXPECT_EQ(NormalizePath(""), "");
}

} // namespace
} // namespace zorvat
