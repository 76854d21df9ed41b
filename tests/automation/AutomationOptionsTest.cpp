// The start-up words of the automation server and its registration record.
#include "automation/AutomationOptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvat::test {
namespace {

// Per the rows, a switch counts only when a whole argument is the word led by '/' or '-', in any
// letter case, so "/REGSERVERX" and a bare "REGSERVER" set nothing, and a word after a switch such
// as "DemoMode" is ignored.
TEST(AutomationOptionsTest, SwitchesAreWholeParametersInAnyCase) {
    const struct {
        std::vector<std::string> Args;
        bool Register, Unregister, Automation, Embedding, WritesRecord, EndsAtOnce;
    } cases[] = {
        {{}, false, false, false, false, true, false},
        {{"/REGSERVER"}, true, false, false, false, true, true},
        {{"-regserver"}, true, false, false, false, true, true},
        {{"/RegServer"}, true, false, false, false, true, true},
        {{"/REGSERVERX"}, false, false, false, false, true, false},
        {{"REGSERVER"}, false, false, false, false, true, false},
        {{"-UnRegServer"}, false, true, false, false, false, true},
        {{"/Automation"}, false, false, true, false, false, false},
        {{"-EMBEDDING", "DemoMode"}, false, false, false, true, false, false},
        {{"/UNREGSERVER", "/REGSERVER"}, true, true, false, false, true, true},
    };
    // The rows also fix the derived answers: a start with no switch or with /RegServer writes the
    // record, unregistering, /Automation and -Embedding do not, and both registration switches
    // together set both flags, still write and end at once.
    for (const auto& c : cases) {
        const TAutomationSwitches s = ParseAutomationSwitches(c.Args);
        // Failures are labelled with the first argument only, so the empty row shows as "(none)".
        SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args.front());
        EXPECT_EQ(s.RegisterServer, c.Register);
        EXPECT_EQ(s.UnregisterServer, c.Unregister);
        EXPECT_EQ(s.Automation, c.Automation);
        EXPECT_EQ(s.Embedding, c.Embedding);
        EXPECT_EQ(s.WritesRecord(), c.WritesRecord);
        EXPECT_EQ(s.EndsAtOnce(), c.EndsAtOnce);
    }
}

TEST(AutomationOptionsTest, PortOption) {
    const struct {
        std::vector<std::string> Args;
        int Port;
        bool Error;
    } cases[] = {
        {{}, 5025, false},
        {{"/Port=0"}, 0, false},
        {{"--port=6000"}, 6000, false},
        {{"-PORT", "7000"}, 7000, false},
        {{"--port=65536"}, 5025, true},
        {{"--port=-1"}, 5025, true},
        {{"--port=12ab"}, 5025, true},
        {{"--port"}, 5025, false}, // nothing follows: no option
    };
    // Rows: 5025 is the value when no port is given, "=value" and a separate next argument both
    // work, and 0 is accepted; 65536, -1 and "12ab" keep 5025 and set PortError, while a trailing
    // "--port" with nothing after it is no option and no error.
    for (const auto& c : cases) {
        const TAutomationSwitches s = ParseAutomationSwitches(c.Args);
        SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args.front());
        EXPECT_EQ(s.Port, c.Port);
        // A non-empty PortError is the only error signal; its text is streamed so a failing row
        // shows why.
        EXPECT_EQ(!s.PortError.empty(), c.Error) << s.PortError;
    }
}

// The second write replaces the first one entirely: the file afterwards holds only the new path
// and port.
TEST(AutomationOptionsTest, RecordIsWrittenAnewAndRemoved) {
    test::ScopedDataFolder folder;
    std::string error;
    ASSERT_TRUE(WriteAutomationRecord("/opt/old/zorvat", 5025, error)) << error;
    ASSERT_TRUE(WriteAutomationRecord("/opt/new/zorvat", 6001, error)) << error;
    std::ifstream in(AutomationRecordPath());
    std::stringstream text;
    // Reading through the stream buffer takes the whole file, so the comparison covers every byte
    // including the final newline.
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[KT90.Application]\nProgID=KT90.Application\nVersion=1.0\nPath=/opt/new/zorvat\n"
                          "Host=127.0.0.1\nPort=6001\n");
    ASSERT_TRUE(RemoveAutomationRecord(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(AutomationRecordPath()));
    // Removing once the file is gone still returns true.
    EXPECT_TRUE(RemoveAutomationRecord(error)) << "a missing record is no failure";
}

TEST(AutomationOptionsTest, AMissingFolderIsMadeAndAnUnwritableOneIsReportedWithItsPath) {
    test::ScopedDataFolder folder;
    std::string error;
    {
        // A first run: the data folder does not exist yet.
        const test::ScopedDataFolderAt fresh(folder / "missing/deeper");
        // The record's folders are made on the way, here two levels that did not exist.
        EXPECT_TRUE(WriteAutomationRecord("/opt/zorvat", 5025, error)) << error;
        EXPECT_TRUE(std::filesystem::exists(AutomationRecordPath()));
    }
    // A plain file stands where a folder of the chain must go, so the folders cannot be made.
    test::WriteText(folder / "blocked", "a file, not a folder");
    const test::ScopedDataFolderAt unwritable(folder / "blocked/deeper");
    EXPECT_FALSE(WriteAutomationRecord("/opt/zorvat", 5025, error));
    // The error text names the record file, so a user can see where writing failed.
    EXPECT_NE(error.find("KT90.Application.reg"), std::string::npos) << error;
    // A failed write leaves no record behind.
    EXPECT_FALSE(std::filesystem::exists(AutomationRecordPath()));
}

TEST(AutomationOptionsTest, RegistrationSwitchesEndTheProgramWithTheirOutcome) {
    test::ScopedDataFolder folder;
    // A registration switch writes the record and ends with exit code 0.
    TAutomationStartup r = ApplyAutomationSwitches(ParseAutomationSwitches({"/RegServer"}), "/opt/zorvat");
    EXPECT_TRUE(r.EndNow);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(AutomationRecordPath()));

    // Unregistering removes the record, also ending with 0.
    r = ApplyAutomationSwitches(ParseAutomationSwitches({"-UNREGSERVER"}), "/opt/zorvat");
    EXPECT_TRUE(r.EndNow);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(AutomationRecordPath()));

    // A record that cannot be written is reported with a non-zero exit code.
    test::WriteText(folder / "blocked", "a file, not a folder");
    const test::ScopedDataFolderAt unwritable(folder / "blocked/deeper");
    r = ApplyAutomationSwitches(ParseAutomationSwitches({"/REGSERVER"}), "/opt/zorvat");
    EXPECT_TRUE(r.EndNow);
    // A write that fails still ends the program, but with code 1 and a message.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Message.empty());

    // Other starts go on, with a word about a bad port.
    r = ApplyAutomationSwitches(ParseAutomationSwitches({"/Automation", "--port=x"}), "/opt/zorvat");
    // Non-registration starts do not end; a bad port value is quoted in the message, here as "x".
    EXPECT_FALSE(r.EndNow);
    EXPECT_NE(r.Message.find("\"x\""), std::string::npos) << r.Message;
}

} // namespace
} // namespace zorvat::test
