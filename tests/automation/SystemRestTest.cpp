// SYSTem's date and time through the fake clock, the distance unit, the system correction, the cable
// table with its files, the beepers, and hiding the window.
#include "InstrumentTestSupport.h"

#include "instrument/ScannerDM.h"

namespace zorvat::test {
namespace {

using SystemRestTest = InstrumentAutomationFixture;

TEST_F(SystemRestTest, DateAndTimeAreCheckedBeforeTheClockIsAsked) {
    // The fake clock starts at a fixed date and time, which both queries report.
    EXPECT_EQ(s.Run("SYST:DATE?;TIME?"), "2026,3,14;15,9,26");
    s.Run("SYST:DATE 2024,2,29");
    // Setting the date sends exactly one request to the clock.
    ASSERT_EQ(localClock.Requests.size(), 1u);
    const TLocalDateTime d = localClock.Requests.back();
    EXPECT_EQ(std::make_tuple(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second),
              std::make_tuple(2024, 2, 29, 15, 9, 26));
    EXPECT_EQ(s.Run("SYST:DATE?"), "2024,2,29");
    s.Run("SYST:TIME 13,45,30");
    const TLocalDateTime t = localClock.Requests.back();
    // Setting the time keeps the year set before and zeroes the milliseconds.
    EXPECT_EQ(std::make_tuple(t.Year, t.Hour, t.Minute, t.Second, t.Millisecond),
              std::make_tuple(2024, 13, 45, 30, 0));
    EXPECT_EQ(s.NextError(), "0,\"No error\"");

    const struct {
        const char* Line;
        const char* Error;
    } refused[] = {
        {"SYST:DATE 2023,2,29", "222,\"Data out of range\""},
        {"SYST:DATE 2024,13,1", "222,\"Data out of range\""},
        {"SYST:DATE 2024,4,31", "222,\"Data out of range\""},
        {"SYST:DATE 2024,1,0", "222,\"Data out of range\""},
        {"SYST:DATE 2024,1.5,1", "222,\"Data out of range\""},
        {"SYST:TIME 24,0,0", "222,\"Data out of range\""},
        {"SYST:TIME 1,60,0", "222,\"Data out of range\""},
        {"SYST:TIME -1,0,0", "222,\"Data out of range\""},
        {"SYST:DATE 2024,2", "220,\"Parameter error\""},
        {"SYST:TIME 1,2,3,4", "220,\"Parameter error\""},
        {"SYST:TIME 1,a,3", "-104,\"Data type error\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Line);
        s.Run(c.Line);
        EXPECT_EQ(s.NextError(), c.Error);
    }
    // Still two requests: no refused value reached the clock.
    EXPECT_EQ(localClock.Requests.size(), 2u);

    // A clock that refuses the change turns a valid time into a 200 execution error.
    localClock.Refuse = true;
    s.Run("SYST:TIME 1,2,3");
    EXPECT_EQ(s.NextError(), "200,\"Execution error\"");
}

TEST_F(SystemRestTest, DistanceUnitCorrectionBeepersAndWindow) {
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
        const char* Error;
    } cases[] = {
        {"SYST:DTFU ft", "SYST:DTFU?", "FT", nullptr},
        {"SYST:DTFU metres", "SYST:DTFU?", "METR", nullptr},
        {"SYST:DTFU SEC", "SYST:DTFU?", "SEC", nullptr},
        {"SYST:DTFU meters", "SYST:DTFU?", "SEC", "224,\"Illegal parameter value\""},
        {"SYST:DTFU M", "SYST:DTFU?", "SEC", "224,\"Illegal parameter value\""},
        {"SYST:CORR:STAT 0", "SYST:CORR:STAT?", "0", nullptr},
        {"SYST:CORR:STAT 2", "SYST:CORR:STAT?", "1", nullptr},
        {"SYST:BEEP:COMP:STAT 1", "SYST:BEEP:COMP:STAT?", "0", nullptr},
        {"SYST:BEEP:WARN:IMM", "SYST:BEEP:WARN:STAT?", "0", nullptr},
        {"SYST:BEEP:COMP", "SYST:BEEP:COMP:STAT?", "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
        EXPECT_EQ(s.Run(c.Query), c.Answer);
    }
    s.Run("SYST:CORR:STAT 0");
    EXPECT_TRUE(calibrator->SystemCorrectionOff);
    // HID and SHOW reach the fixture's file services as their Shown flag.
    s.Run("SYST:HID");
    EXPECT_FALSE(files.Shown);
    s.Run("SYST:SHOW");
    EXPECT_TRUE(files.Shown);
}

TEST_F(SystemRestTest, TheCableTableSelectsOnlyRowsThatExist) {
    TScannerModule& scanners = *module;
    const std::int32_t count = scanners.CableStdsCount();
    // More than two rows are needed so that row 2 is selectable and differs from the out-of-range
    // value count.
    ASSERT_GT(count, 2);
    EXPECT_EQ(s.Run("SYST:CABL:COUN?"), std::to_string(count));
    s.Run("SYST:CABL:ACT 2");
    EXPECT_EQ(s.Run("SYST:CABL:ACT?"), "2");
    // Selecting a row copies its velocity into the module, clamped into [0.001, 1].
    EXPECT_DOUBLE_EQ(scanners.VelocityFactor, std::clamp(scanners.CableStdsItem(2).Velocity, 0.001, 1.0));
    const std::string name = scanners.CableStdsItem(2).Name;
    EXPECT_EQ(s.Run("SYST:CABL:NAME?"), FormatScpiValue(TScpiType::Word, name));
    // Valid rows run from 0 to count-1, so both -1 and count are refused and row 2 stays selected.
    for (const std::string& value : {std::string("-1"), std::to_string(count)}) {
        s.Run("SYST:CABL:ACT " + value);
        EXPECT_EQ(s.NextError(), "222,\"Data out of range\"");
        EXPECT_EQ(s.Run("SYST:CABL:ACT?"), "2");
    }
    s.Run("SYST:CABL:VEL 2");
    // VEL 2 reads back as 1, and after it the active row reads 0.
    EXPECT_EQ(s.Run("SYST:CABL:VEL?;ACT?"), "1;0");
    s.Run("SYST:CABL:CLOS 5;CSTA 1");
    EXPECT_EQ(s.Run("SYST:CABL:CLOS?;CSTA?"), "5;1");

    // The list through a file, and a file that is not there.
    s.Run("SYST:CABL:SAVE 'mine'");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    scanners.CableStdsDelete(1);
    // Loading the saved file restores the row deleted just before.
    s.Run("SYST:CABL:LOAD 'mine'");
    EXPECT_EQ(scanners.CableStdsCount(), count);
    s.Run("SYST:CABL:LOAD 'nothing'");
    // A missing file gives a -300 device-specific error, and the table keeps its row count.
    EXPECT_EQ(s.Run("SYST:ERR?").substr(0, 5), "-300,");
    EXPECT_EQ(scanners.CableStdsCount(), count);

    // An empty table: no name to read, no row to select.
    scanners.CableStds.clear();
    // With no rows the name is the empty string "\"\"", the count is 0, and selecting row 0 is out
    // of range.
    EXPECT_EQ(s.Run("SYST:CABL:NAME?;COUN?"), "\"\";0");
    s.Run("SYST:CABL:ACT 0");
    EXPECT_EQ(s.NextError(), "222,\"Data out of range\"");
}

} // namespace
} // namespace zorvat::test
