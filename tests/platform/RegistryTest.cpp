#include "platform/Registry.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/TestTempDir.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zorvat {
namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { SetRegistryPaths(dir / "machine.ini", dir / "user/registry.ini"); }
    void TearDown() override { SetRegistryPaths("", ""); }

    test::TempDir dir;
};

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
    EXPECT_EQ(DecodeText(*bytes), "[\\Software\\zorvat]\r\nLanguage=EN\r\nCalKitNumber=3\r\n\r\n");
    EXPECT_EQ((*bytes)[0], 0xFF);
    user.DeleteValue("\\Software\\zorvat", "Language");
    EXPECT_FALSE(again.ValueExists("\\Software\\zorvat", "Language"));
    EXPECT_TRUE(again.KeyExists("\\Software\\zorvat"));
}

TEST_F(RegistryTest, KeyPathsMatchWithoutCaseAndOuterBackslashes) {
    Registry user(RegistryRoot::CurrentUser);
    user.WriteString("Software\\zorvat\\", "Language", "EN");
    for (const char* key :
         {"\\Software\\zorvat", "\\SOFTWARE\\Zorvat", "Software\\zorvat", "\\\\Software\\zorvat\\"})
        EXPECT_EQ(user.ReadString(key, "language"), "EN") << key;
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

TEST(RegistryPaths, DefaultsFollowTheXdgFolders) {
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
