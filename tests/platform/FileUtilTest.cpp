#include "platform/FileUtil.h"

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace zorvat {
namespace {

using test::TempDir;

TEST(FileUtil, RewriteReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "sub/folder/file.bin";
    WriteFileAtomic(path, "first");
    WriteFileAtomic(path, std::string_view("second\0x", 8));
    EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd', 0, 'x'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub/folder"), {}), 1);
    WriteFileAtomic(path, "");
    EXPECT_EQ(ReadFileBytes(path), std::vector<std::uint8_t>{});
}

TEST(FileUtil, FailedRewriteThrowsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "keep.txt";
    WriteFileAtomic(path, "old");
    std::filesystem::create_directory(path + ".tmp"); // the temporary file cannot be made
    EXPECT_THROW(WriteFileAtomic(path, "new"), EFileError);
    EXPECT_EQ(ReadFileBytes(path), test::Bytes("old"));
}

TEST(FileUtil, TargetThatIsAFolderFailsAndStaysAFolder) {
    TempDir dir;
    const std::string path = dir / "folder";
    std::filesystem::create_directory(path);
    test::WriteText(path + "/inside.txt", "x");
    EXPECT_THROW(WriteFileAtomic(path, "data"), EFileError);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ReadFileBytes(path + "/inside.txt"), test::Bytes("x"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(FileUtil, ParentThatIsAFileFails) {
    TempDir dir;
    test::WriteText(dir / "plain", "x");
    EXPECT_THROW(WriteFileAtomic(dir / "plain/child.txt", "data"), EFileError);
    EXPECT_EQ(ReadFileBytes(dir / "plain"), test::Bytes("x"));
}

TEST(FileUtil, FolderWithoutWriteRightsFails) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const std::string folder = dir / "locked";
    std::filesystem::create_directory(folder);
    WriteFileAtomic(folder + "/file.txt", "old");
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
    test::ExpectErrorThat<EFileError>([&] { ReadFileOrThrow(missing, "segment file", kMaxTableFileSize); },
                                      [&](const EFileError& e) {
                                          EXPECT_EQ(std::string(e.what()),
                                                    "Cannot read segment file \"" + missing +
                                                        "\": No such file or directory");
                                      });
    test::WriteText(dir / "big", "0123456789");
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
    EXPECT_EQ(NormalizePath("C:\\a/b\\c"), "C:/a/b/c");
    EXPECT_EQ(NormalizePath(""), "");
}

} // namespace
} // namespace zorvat
