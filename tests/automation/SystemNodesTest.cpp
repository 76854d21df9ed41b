// SYSTem over the wire: the remote switch and the preset reach the main window, and the error queue's
// SYSTem:ERRor still answers beside them.
#include "AutomationTestSupport.h"

#include <algorithm>

namespace zorvat::test {
namespace {

// Each test gets a fresh session beside the fixture's main window, which records its calls.
class SystemNodesTest : public AutomationFixture {
protected:
    RecordingSession s;
};

TEST_F(SystemNodesTest, RemoteLocalAndPresetReachTheMainWindowInTheirForms) {
    const struct {
        const char* Line;
        const char* Call;
    } cases[] = {
        {"SYST:REM", "SetRemoteMode 1"}, {":SYSTEM:RWLOCK", "SetRemoteMode 2"},
        {"syst:loc", "SetRemoteMode 0"}, {"SYSTem:REMote", "SetRemoteMode 1"},
        {"SYST:PRES", "Preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // The call log is cleared so the count below sees only this line's calls.
        main.Calls.clear();
        EXPECT_EQ(s.Run(c.Line), "");
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
        // Each form must lead to exactly one matching call, whether short, long or mixed case.
        EXPECT_EQ(std::count(main.Calls.begin(), main.Calls.end(), c.Call), 1);
    }
}

TEST_F(SystemNodesTest, TheErrorQueueAndUnknownSystemWordsStillAnswerAsBefore) {
    // SYST:REM has no query form and SYST:FOO is unknown, so both queue -113, giving a count of 2.
    s.Run("SYST:REM?");
    s.Run("SYST:FOO");
    EXPECT_EQ(s.Run("SYST:ERR:COUN?"), "2");
    EXPECT_EQ(s.Run("SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(s.Run("SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(s.Run("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(SystemNodesTest, WithoutAMainWindowTheSwitchIsAnErrorNotASilentSuccess) {
    {
        // The window stays null only inside this scope; the queued error is read after it is
        // restored.
        test::ScopedValue<IMainServices*> noWindow(MainServices, nullptr);
        s.Run("SYST:REM");
    }
    EXPECT_EQ(s.NextError(), "-300,\"Device-specific error;The main window is not available\"");
}

} // namespace
} // namespace zorvat::test
