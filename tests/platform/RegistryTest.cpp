/*
 * Tests Registry, which keeps the keys and values of two roots in ini files. The local machine
 * file is only read, and writes go to the current user file, keeping values that other Registry
 * objects wrote. Key paths match without case and without outer backslashes, integers are read as
 * decimal or 0x hexadecimal, and a failed write throws EFileError. Reads parse the file again only
 * when it has changed on disk. The fixture points both roots into a temporary directory.
 */
#include "platform/Registry.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include "platform/Diagnostics.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvat {
namespace {

class RegistryTest : public testing::Test {
protected:
    // The user file sits in a subfolder that does not exist yet, so the first write must create
    // it; FailedWriteThrows blocks that folder with a plain file.
    void SetUp() override { SetRegistryPaths(dir / "machine.ini", dir / "user/registry.ini"); }
    void TearDown() override { SetRegistryPaths("", ""); }

    test::TempDir dir;
};

// When nothing exists yet, lookups give empty results rather than errors.
TEST_F(RegistryTest, MissingFilesKeysAndValuesGiveNothing) {
    const Registry user(RegistryRoot::CurrentUser);
    EXPECT_FALSE(user.KeyExists("\\Software\\zorvat"));
    EXPECT_FALSE(user.ReadString("\\Software\\zorvat", "Language").has_value());
    EXPECT_FALSE(user.ReadInteger("\\Software\\zorvat", "CalKitNumber").has_value());
}

TEST_F(RegistryTest, WritesTheUserFileAndReadsItBack) {
    Registry user(RegistryRoot::CurrentUser);
    user.WriteString("\\Software\\zorvat", "Language", "EN");
    user.WriteInteger("\\Software\\zorvat", "CalKitNumber", 3);
    EXPECT_EQ(user.ReadString("\\Software\\zorvat", "Language"), "EN");
    EXPECT_EQ(user.ReadInteger("\\Software\\zorvat", "CalKitNumber"), 3);
    // A later object sees the file.
    const Registry again(RegistryRoot::CurrentUser);
    EXPECT_EQ(again.ReadInteger("\\Software\\zorvat", "CalKitNumber"), 3);
    // The file is an ini file of ours: UTF-16LE with a mark, the key path as section.
    const auto bytes = ReadFileBytes(dir / "user/registry.ini");
    ASSERT_TRUE(bytes.has_value());
    // Values are kept in the order they were first written, and the section ends with an empty
    // line.
    EXPECT_EQ(DecodeText(*bytes), "[\\Software\\zorvat]\r\nLanguage=EN\r\nCalKitNumber=3\r\n\r\n");
    EXPECT_EQ((*bytes)[0], 0xFF);
    // Reads through again see the deletion made through user; the key still exists because
    // CalKitNumber remains in it.
    user.DeleteValue("\\Software\\zorvat", "Language");
    EXPECT_FALSE(again.ValueExists("\\Software\\zorvat", "Language"));
    EXPECT_TRUE(again.KeyExists("\\Software\\zorvat"));
}

TEST_F(RegistryTest, KeyPathsMatchWithoutCaseAndOuterBackslashes) {
    Registry user(RegistryRoot::CurrentUser);
    // The key is written with no leading backslash and with a trailing one. NormalizeKey stores it
    // with one leading backslash and no trailing one, and value names also match without case.
    user.WriteString("Software\\zorvat\\", "Language", "EN");
    for (const char* key :
         {"\\Software\\zorvat", "\\SOFTWARE\\Zorvat", "Software\\zorvat", "\\\\Software\\zorvat\\"})
        EXPECT_EQ(user.ReadString(key, "language"), "EN") << key;
    // A parent key does not match the values of its child.
    EXPECT_FALSE(user.ReadString("\\Software", "Language").has_value());
    EXPECT_EQ(Registry::NormalizeKey("Software\\zorvat\\"), "\\Software\\zorvat");
}

TEST_F(RegistryTest, WritesKeepValuesWrittenByOthers) {
    Registry first(RegistryRoot::CurrentUser);
    Registry second(RegistryRoot::CurrentUser);
    first.WriteString("\\Software\\zorvat", "Language", "EN");
    second.WriteInteger("\\Software\\zorvat", "CalKitNumber", 2);
    EXPECT_EQ(first.ReadString("\\Software\\zorvat", "Language"), "EN");
    EXPECT_EQ(first.ReadInteger("\\Software\\zorvat", "CalKitNumber"), 2);
}

TEST_F(RegistryTest, LocalMachineIsReadOnly) {
    IniFile machine;
    // The machine file is built with a plain IniFile because Registry refuses to write that root;
    // the refused write leaves the value unchanged.
    machine.WriteString("\\Software\\zorvat", "Language", "EN");
    machine.SaveToFile(dir / "machine.ini");
    Registry root(RegistryRoot::LocalMachine);
    EXPECT_EQ(root.ReadString("\\Software\\zorvat", "Language"), "EN");
    EXPECT_THROW(root.WriteString("\\Software\\zorvat", "Language", "RU"), EFileError);
    EXPECT_EQ(root.ReadString("\\Software\\zorvat", "Language"), "EN");
    // The roots are separate files.
    EXPECT_FALSE(
        Registry(RegistryRoot::CurrentUser).ReadString("\\Software\\zorvat", "Language").has_value());
}

TEST_F(RegistryTest, IntegersAreDecimalOrHexadecimal) {
    Registry user(RegistryRoot::CurrentUser);
    const struct {
        std::string text;
        std::optional<std::int32_t> expected;
    } cases[] = {{"12", 12}, {"0x10", 16}, {"-1", -1}, {"abc", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        user.WriteString("\\Software\\zorvat", "CalKitNumber", c.text);
        EXPECT_EQ(user.ReadInteger("\\Software\\zorvat", "CalKitNumber"), c.expected) << c.text;
    }
}

TEST_F(RegistryTest, FailedWriteThrows) {
    test::WriteText(dir / "user", "a file where the folder should be");
    Registry user(RegistryRoot::CurrentUser);
    EXPECT_THROW(user.WriteInteger("\\Software\\zorvat", "CalKitNumber", 1), EFileError);
}

// Runs write as a user that cannot read the registry file: as root (the file left root-owned by one sudo
// run), in a child process that has become "nobody"; otherwise with the file's read right taken away.
// Returns what write reported: empty when it did not throw.
std::string WriteWithoutReadRight(const test::TempDir& dir, const std::string& file,
                                  const std::function<void()>& write) {
    const auto run = [&]() -> std::string {
        try {
            write();
        } catch (const EFileError& e) {
            return e.what();
        }
        return {};
    };
    // Without root, removing all permission bits is enough to stop the owner from reading. Root
    // bypasses permission bits, so that case needs a child process.
    if (::geteuid() != 0) {
        std::filesystem::permissions(file, std::filesystem::perms::none);
        return run();
    }
    // Opening the temporary folder and the file's folder to everyone lets the unprivileged child
    // reach the file.
    for (const std::string& folder : {dir.Path(), std::filesystem::path(file).parent_path().string()})
        std::filesystem::permissions(folder, std::filesystem::perms::all);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is changed before the user, since once setuid has dropped root the process can
        // no longer change its group.
        std::string result = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? run() : "setuid failed";
        // A separate marker for success lets the parent tell a write that did not throw apart from
        // a child that wrote nothing.
        if (result.empty())
            result = "(no error)";
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0); // no destructors: the parent owns the folder
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    // Reads until end of file, which comes when the child's end of the pipe closes at its exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result == "(no error)" ? std::string() : result;
}

TEST_F(RegistryTest, WriteIsRefusedWhenTheFileExistsButCannotBeRead) {
    const std::string file = dir / "user/registry.ini";
    Registry user(RegistryRoot::CurrentUser);
    user.WriteString("\\Software\\zorvat", "Language", "EN");
    user.WriteInteger("\\Software\\zorvat", "UsbVendorId", 0x1209);
    // Owner-only rights, so the reader that write runs as cannot open the file.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The bytes are saved to show that the refused write leaves the file untouched. Rewriting it
    // without being able to read it first would lose Language and UsbVendorId.
    const auto before = ReadFileBytes(file);
    const std::string error = WriteWithoutReadRight(dir, file, [&] {
        Registry(RegistryRoot::CurrentUser).WriteInteger("\\Software\\zorvat", "CalKitNumber", 3);
    });
    EXPECT_EQ(error, "Cannot read registry file \"" + file + "\": Permission denied");
    // Read rights are put back so the comparison below can read the file.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(RegistryTest, TheFileIsParsedOncePerChange) {
    int parses = 0;
    // Parses are counted through the diagnostic that each parse emits.
    ScopedDiagHandler handler([&](std::string_view, DiagLevel, std::string_view text) {
        if (text.starts_with("Reading registry file"))
            ++parses;
    });
    Registry user(RegistryRoot::CurrentUser);
    user.WriteString("\\Software\\zorvat", "Language", "EN");
    // Parses caused by the write are not counted; the hundred reads that follow must cause exactly
    // one parse between them.
    parses = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(user.ReadString("\\Software\\zorvat", "Language"), "EN");
    EXPECT_EQ(parses, 1);
    // A change by another program is seen at the next read, and parsed once.
    IniFile edited;
    edited.WriteString("\\Software\\zorvat", "Language", "RU");
    // Saving through a separate IniFile changes the file on disk, which the next read detects and
    // parses once.
    edited.SaveToFile(dir / "user/registry.ini");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(user.ReadString("\\Software\\zorvat", "Language"), "RU");
    EXPECT_EQ(parses, 2);
    // Once the file is removed, reads give no value instead of the cached one.
    std::filesystem::remove(dir / "user/registry.ini");
    EXPECT_FALSE(user.ReadString("\\Software\\zorvat", "Language").has_value());
}

TEST(RegistryPaths, DefaultsFollowTheXdgFolders) {
    // The machine path is fixed under /etc, and the user path is taken from XDG_CONFIG_HOME, else
    // from HOME/.config. Explicit paths override both, and empty paths bring the defaults back.
    SetRegistryPaths("", "");
    EXPECT_EQ(GetRegistryPath(RegistryRoot::LocalMachine), "/etc/zorvat/registry.ini");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg != nullptr ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(GetRegistryPath(RegistryRoot::CurrentUser), "/xdg/config/zorvat/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(GetRegistryPath(RegistryRoot::CurrentUser),
                  std::string(home) + "/.config/zorvat/registry.ini");
    }
    if (oldXdg != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    SetRegistryPaths("/m.ini", "/u.ini");
    EXPECT_EQ(GetRegistryPath(RegistryRoot::LocalMachine), "/m.ini");
    EXPECT_EQ(GetRegistryPath(RegistryRoot::CurrentUser), "/u.ini");
    SetRegistryPaths("", "");
}

} // namespace
} // namespace zorvat
