// The data folder follows the XDG rules and never the program's own folder.
#include "platform/DataFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(DataFolder, IsUnderXdgDataHomeOrTheHomesShareFolder) {
    struct Case {
        const char* XdgDataHome;
        const char* Home;
        const char* Folder;
    };
    // Trailing slashes are dropped from both variables. An XDG_DATA_HOME that is empty, unset or
    // relative falls back to HOME plus .local/share.
    const Case cases[] = {
        {"/xdg/data", "/home/u", "/xdg/data/zorvat"},
        {"/xdg/data//", "/home/u", "/xdg/data/zorvat"},
        {"relative/data", "/home/u", "/home/u/.local/share/zorvat"}, // relative: ignored
        {"", "/home/u", "/home/u/.local/share/zorvat"},
        {nullptr, "/home/u/", "/home/u/.local/share/zorvat"},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable, and both variables are restored at the end of each
        // pass, so one case does not leak into the next.
        test::ScopedEnv xdg("XDG_DATA_HOME", c.XdgDataHome);
        test::ScopedEnv home("HOME", c.Home);
        EXPECT_EQ(GetDataFolder(), c.Folder) << (c.XdgDataHome ? c.XdgDataHome : "(unset)");
        // DataPath joins the folder and the relative name with one slash.
        EXPECT_EQ(DataPath("State/Autosave.cfg"), std::string(c.Folder) + "/State/Autosave.cfg");
    }
}

TEST(DataFolder, AnOverrideHoldsUntilItIsEmptiedAgain) {
    test::ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    // The override's trailing slash is dropped, and an empty override hands the choice back to the
    // environment.
    SetDataFolder("/tmp/chosen/");
    EXPECT_EQ(GetDataFolder(), "/tmp/chosen");
    SetDataFolder("");
    EXPECT_EQ(GetDataFolder(), "/xdg/data/zorvat");
}

TEST(DataFolder, StateFolderFollowsTheSameRules) {
    test::ScopedEnv home("HOME", "/home/u");
    {
        test::ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
        EXPECT_EQ(XdgBaseFolder("XDG_STATE_HOME", ".local/state"), "/xdg/state");
    }
    test::ScopedEnv state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(XdgBaseFolder("XDG_STATE_HOME", ".local/state"), "/home/u/.local/state");
}

TEST(DataFolder, NamesResolveByOneRule) {
    SetDataFolder("/data");
    // A kind with no folder and no extension resolves a name unchanged, directly under the data
    // folder.
    const TDataFileKind plain{"", "", false};
    // A bare name gets its kind's folder and extension, and a name that already has an extension
    // keeps it. A relative name with a folder lands under the data folder itself, an absolute path
    // stays where it is, and backslashes become slashes.
    const struct {
        const char* Name;
        const TDataFileKind& Kind;
        const char* Path;
    } cases[] = {
        {"a", kStateFiles, "/data/State/a.cfg"},
        {"a.old", kStateFiles, "/data/State/a.old"},
        {"sub/a", kStateFiles, "/data/sub/a.cfg"},
        {"sub.d/a", kStateFiles, "/data/sub.d/a.cfg"}, // a dot in a folder is no extension
        {"/abs/a", kStateFiles, "/abs/a.cfg"},
        {"..\\up\\a", kStateFiles, "/data/../up/a.cfg"},
        {"a", kLimitFiles, "/data/Limit/a.lim"},
        {"a", kRippleFiles, "/data/Limit/a.rlm"},
        {"a", kSegmentFiles, "/data/Segment/a.seg"},
        {"sub/a", kLimitFiles, "/data/sub/a"}, // tables extend bare names only
        {"/abs/a", kSegmentFiles, "/abs/a"},
        {"a", kImageFiles, "/data/Image/a"},
        {"a", plain, "/data/a"},
        {"sub/", plain, "/data/sub/"},
        {"./a", kCsvFiles, "/data/./a.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDataName(c.Name, c.Kind), c.Path) << c.Name;
    // Clears the override so later tests see the environment rule again.
    SetDataFolder("");
}

} // namespace
} // namespace zorvat
