/*
 * Checks how a trace writes its settings to an ini section and reads them back, and how it saves
 * and loads its limit and ripple tables as files. Each test gets a fresh trace from
 * list().Reset(), so a loaded trace starts from defaults and not from the one that was saved.
 * Round trips save from one trace, load into a new one and compare the getters. The reader tests
 * feed one stored key at a time and check that the value is clamped or falls back to a default.
 * Files go in a temporary folder owned by the fixture.
 */
#include "TraceTestSupport.h"

#include "platform/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace zorvat::test {
namespace {

class TraceFiles : public TraceFixture {
protected:
    // The analysis and memory units are installed before the list is reset, so the trace that
    // Reset makes gets marker, limit, ripple and memory lists; a trace made before the units exist
    // has none.
    void SetUp() override {
        InstallAnalysis();
        InstallMemories();
        MakeView(100, 300, 201);
        list().Reset();
    }

    // Joins a file name to the temporary folder, so every file a test writes stays inside it.
    std::string PathOf(const char* name) const { return (root / name).string(); }

    // dir must be declared before root: members are initialised in declaration order, and root
    // reads dir.Path().
    test::TempDir dir;
    const fs::path root{dir.Path()};
};

TEST_F(TraceFiles, StateSectionRoundTrip) {
    TMeasurement& t = trace();
    t.SetFormat(kFormatPhase);
    t.SetPhaseOffset(12.5);
    t.SetElectricalDelay(-2.5e-9);
    t.SetSmoothingAperture(3.25);
    t.SetSmoothing(true);
    t.SetConversionType(kConvInverse);
    // Each format gets its own position, scale and reference value, so a mix-up between formats on
    // reload shows up; for example n = 3 gives position 3 and scale 3.5, with the reference value
    // capped at the format's maximum.
    for (std::int32_t n = 0; n < kFormatCount; ++n) {
        TFormat& f = *t.GetFormats().GetFormat(n);
        f.RefPosition = n % 10;
        f.ScaleDiv = 0.5 + n;
        f.RefValue = std::min(f.MaxValue, f.MinValue + 0.25 * (n + 1));
    }
    t.SetLimitTest(true);
    t.SetShowRippleFailSign(true);
    Limit(t).Table = {1.5, -2.5};
    Ripple(t).Table = {0.125};
    Markers(t).Text = "three markers";
    Memory(t).Filled = true;
    IniFile ini;
    t.SaveToIni(ini, "S");
    // The memory's own sections, the data math of a memory trace and the keys in the written order.
    ini.WriteInteger("S", "DataMath", kDataMathSubtract);
    const auto keys = ini.ReadSection("S");
    // At least eleven keys must exist before keys[10] is read, so a short section fails here
    // rather than reading out of range.
    ASSERT_GE(keys.size(), 11u);
    EXPECT_EQ(keys[0], "Offset");
    EXPECT_EQ(keys[1], "TraceFormat");
    EXPECT_EQ(keys[10], "RefPosition0");

    // From here on only u, the fresh trace, is used; everything it has must come from the ini
    // section.
    list().Reset();
    TMeasurement& u = trace();
    u.LoadFromIni(ini, "S");
    EXPECT_EQ(u.GetTraceFormat(), kFormatPhase);
    EXPECT_EQ(u.GetPhaseOffset(), 12.5);
    EXPECT_EQ(u.GetElectricalDelay(), -2.5e-9);
    EXPECT_EQ(u.GetSmoAperture(), 3.25);
    EXPECT_TRUE(u.GetSmoothing());
    EXPECT_EQ(u.GetConversionType(), kConvInverse);
    EXPECT_EQ(u.GetDataMath(), kDataMathSubtract);
    for (std::int32_t n = 0; n < kFormatCount; ++n) {
        const TFormat& f = *u.GetFormats().GetFormat(n);
        EXPECT_EQ(f.RefPosition, n % 10) << n;
        EXPECT_EQ(f.ScaleDiv, 0.5 + n) << n;
        EXPECT_EQ(f.RefValue, std::min(f.MaxValue, f.MinValue + 0.25 * (n + 1))) << n;
    }
    EXPECT_TRUE(u.GetLimitTest());
    EXPECT_TRUE(u.GetShowRippleFailSign());
    EXPECT_EQ(Limit(u).Table, (std::vector<double>{1.5, -2.5}));
    EXPECT_EQ(Ripple(u).Table, (std::vector<double>{0.125}));
    EXPECT_EQ(Markers(u).Text, "three markers");
    EXPECT_TRUE(Memory(u).Filled);
}

// Only mode, port and format are stored: Abs B reads receiver B's index instead of the stored port
// 7, and every other key takes its default.
TEST_F(TraceFiles, MissingKeysTakeTheirDefaults) {
    IniFile ini;
    ini.WriteInteger("S", "MeasMode", kModeAbsB);
    ini.WriteInteger("S", "Port", 7);
    ini.WriteInteger("S", "TraceFormat", kFormatLinMag);
    TMeasurement& t = trace();
    t.LoadFromIni(ini, "S");
    EXPECT_EQ(t.GetPort(), ReceiverIndexB());
    EXPECT_EQ(t.GetSmoAperture(), 1.0);
    EXPECT_EQ(t.GetDataMath(), kDataMathOff);
    for (std::int32_t n = 0; n < kFormatCount; ++n) {
        EXPECT_EQ(t.GetFormats().GetFormat(n)->ScaleDiv, 10.0) << n; // SWR and Smith too
        EXPECT_EQ(t.GetFormats().GetFormat(n)->RefPosition, 5) << n;
    }
}

TEST_F(TraceFiles, ReaderKeepsValuesWithinTheSettersLimits) {
    struct Case {
        const char* Key;
        const char* Value;
        std::function<void(TMeasurement&)> Check;
    };
    // Values are written as strings, so text such as "nan" and "inf" goes through the reader's
    // number parsing; each out-of-range value ends at a setter limit or at the default.
    const std::vector<Case> cases = {
        {"TraceFormat", "99", [](TMeasurement& t) { EXPECT_EQ(t.GetTraceFormat(), kFormatReturnLoss); }},
        {"TraceFormat", "-1", [](TMeasurement& t) { EXPECT_EQ(t.GetTraceFormat(), kFormatReturnLoss); }},
        {"SmoAperture", "50", [](TMeasurement& t) { EXPECT_EQ(t.GetSmoAperture(), 20); }},
        {"SmoAperture", "0", [](TMeasurement& t) { EXPECT_EQ(t.GetSmoAperture(), 0.01); }},
        {"SmoAperture", "nan", [](TMeasurement& t) { EXPECT_EQ(t.GetSmoAperture(), 1.0); }},
        {"PhaseOffset", "999", [](TMeasurement& t) { EXPECT_EQ(t.GetPhaseOffset(), 360); }},
        {"ElectricalDelay", "-1e6", [](TMeasurement& t) { EXPECT_EQ(t.GetElectricalDelay(), -10); }},
        {"ElectricalDelay", "inf", [](TMeasurement& t) { EXPECT_EQ(t.GetElectricalDelay(), 0); }},
        // The largest scale and the lowest position any number of divisions allows.
        {"ScaleDiv0", "1e9", [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(0)->ScaleDiv, 500); }},
        {"ScaleDiv4", "-3", [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(4)->ScaleDiv, 0.001); }},
        {"RefValue4", "0.5", [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(4)->RefValue, 1); }},
        {"RefValue3", "-5", [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(3)->RefValue, 0); }},
        {"RefPosition1", "99",
         [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(1)->RefPosition, 20); }},
        {"RefPosition1", "-1",
         [](TMeasurement& t) { EXPECT_EQ(t.GetFormats().GetFormat(1)->RefPosition, 0); }},
        {"DataMath", "9", [](TMeasurement& t) { EXPECT_EQ(t.GetDataMath(), kDataMathOff); }},
        {"MeasMode", "77", [](TMeasurement& t) { EXPECT_EQ(t.GetMeasMode(), kModeS11); }},
    };
    // SCOPED_TRACE labels any failure with its key and value, and the reset below gives each case
    // a trace with no values left from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        IniFile ini;
        ini.WriteString("S", c.Key, c.Value);
        list().Reset();
        trace().LoadFromIni(ini, "S");
        c.Check(trace());
        // Processing with the values that were read must not fail, even where they were clamped.
        trace().Recalculate(); // and the trace can be processed with what was read
    }
}

// The setters limit a position and a scale by the divisions of the moment, and fewer or more divisions
// later keep both as they are: a recalled state gives back what the user set.
TEST_F(TraceFiles, PositionAndScaleSetUnderOtherDivisionsComeBack) {
    // The reference position is set while there are 10 divisions, and the scale is set to the
    // whole span of the format over 4 divisions.
    TMeasurement& t = trace();
    const std::int32_t format = t.GetTraceFormat();
    t.SetRefPosition(9); // of 10 divisions
    view->Divisions = 4;
    const double most = (t.GetFormatMaxValue() - t.GetFormatMinValue()) / 4;
    t.SetScaleDiv(most);
    // Switching to 8 divisions must keep both values as set, and the saved RefPosition key for the
    // current format must hold 9.
    view->Divisions = 8;
    ASSERT_EQ(t.GetRefPosition(), 9);
    ASSERT_EQ(t.GetScaleDiv(), most);
    IniFile ini;
    t.SaveToIni(ini, "S");
    ASSERT_EQ(ini.ReadInteger("S", "RefPosition" + std::to_string(format), 0), 9);

    list().Reset();
    TMeasurement& u = trace();
    u.LoadFromIni(ini, "S");
    ASSERT_EQ(u.GetTraceFormat(), format);
    EXPECT_EQ(u.GetRefPosition(), 9);
    EXPECT_EQ(u.GetScaleDiv(), most);
}

TEST_F(TraceFiles, ReaderAppliesTheModesFormatRule) {
    struct Case {
        std::int32_t Mode;
        std::int32_t Format;
        bool Conversion;
        std::int32_t WantFormat;
        bool WantConversion;
    };
    // The mode's rule is applied after the stored format: Abs A always ends on Log Mag without
    // conversion, an S11 Smith chart with conversion ends on Lin Mag, and S11 Log Mag without
    // conversion becomes Return Loss.
    const Case cases[] = {
        {kModeAbsA, 99, false, kFormatLogMag, false}, // unknown format: default 16, then Abs A's rule
        {kModeAbsA, kFormatSmith, true, kFormatLogMag, false},
        {kModeAbsR, kFormatLinMag, true, kFormatLinMag, true},
        {kModeS11, kFormatSmith, true, kFormatLinMag, true},
        {kModeS11, kFormatLogMag, false, kFormatReturnLoss, false},
        {kModeS11, kFormatDtfSwr, false, kFormatDtfSwr, false},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteInteger("S", "MeasMode", c.Mode);
        ini.WriteInteger("S", "TraceFormat", c.Format);
        ini.WriteBool("S", "ConversionOn", c.Conversion);
        list().Reset();
        trace().LoadFromIni(ini, "S");
        EXPECT_EQ(trace().GetTraceFormat(), c.WantFormat) << c.Mode << "/" << c.Format;
        EXPECT_EQ(trace().GetConversionOn(), c.WantConversion) << c.Mode << "/" << c.Format;
    }
}

// The limit file is read back as an ini with a LimitLineData section; the ripple file is checked
// only for its first two bytes, FF FE.
TEST_F(TraceFiles, LimitAndRippleFilesRoundTrip) {
    TMeasurement& t = trace();
    t.SetLimitTest(true);
    t.SetShowFailSign(true);
    Limit(t).Table = {-3, 4.5};
    t.SetShowRippleFailSign(true);
    Ripple(t).Table = {0.25, 0.5, 1};
    t.SaveLimitLineFile(PathOf("a.lim"));
    t.SaveRippleLineFile(PathOf("a.rlm"));

    IniFile written(PathOf("a.lim"));
    EXPECT_TRUE(written.ReadBool("LimitLineData", "LimitTest", false));
    EXPECT_EQ(written.ReadInteger("LimitLineData", "LimitCount", 0), 2);
    const auto bytes = ReadFileBytes(PathOf("a.rlm"));
    ASSERT_TRUE(bytes && bytes->size() > 2);
    EXPECT_EQ((*bytes)[0], 0xFF); // UTF-16LE with its byte-order mark
    EXPECT_EQ((*bytes)[1], 0xFE);

    // Before loading, the change list is cleared and the test count is noted, so the load's own
    // effects can be measured.
    list().Reset();
    TMeasurement& u = trace();
    const auto limitTests = Limit(u).Tests;
    view->Changes.clear();
    u.LoadLimitLineFile(PathOf("a.lim"));
    u.LoadRippleLineFile(PathOf("a.rlm"));
    EXPECT_TRUE(u.GetLimitTest());
    // The show-limit switch was never set on the saved trace, so it must come back off.
    EXPECT_FALSE(u.GetShowLimit());
    EXPECT_TRUE(u.GetShowFailSign());
    EXPECT_EQ(Limit(u).Table, (std::vector<double>{-3, 4.5}));
    EXPECT_EQ(Limit(u).Tests, limitTests); // runs at the next processing, not during the load
    EXPECT_FALSE(u.GetRippleTest());
    EXPECT_TRUE(u.GetShowRippleFailSign());
    EXPECT_EQ(Ripple(u).Table, (std::vector<double>{0.25, 0.5, 1}));
    // One change notice is expected for each of the two files loaded.
    EXPECT_EQ(view->Changes, (std::vector<TObject*>{&u, &u}));
}

// A missing file and a folder both throw EFileError before anything is applied, so the tables and
// switches set here must stay as they are.
TEST_F(TraceFiles, AMissingOrBadTableFileChangesNothing) {
    TMeasurement& t = trace();
    t.SetLimitTest(true);
    t.SetShowLimit(true);
    Limit(t).Table = {7};
    t.SetRippleTest(true);
    Ripple(t).Table = {8};
    EXPECT_THROW(t.LoadLimitLineFile(PathOf("missing.lim")), EFileError);
    EXPECT_THROW(t.LoadRippleLineFile(root.string()), EFileError); // a folder cannot be read as a file
    EXPECT_TRUE(t.GetLimitTest());
    EXPECT_TRUE(t.GetShowLimit());
    EXPECT_EQ(Limit(t).Table, std::vector<double>{7});
    EXPECT_TRUE(t.GetRippleTest());
    EXPECT_EQ(Ripple(t).Table, std::vector<double>{8});

    // A table its reader refuses leaves the switches too.
    IniFile other;
    other.WriteBool("LimitLineData", "LimitTest", false);
    other.SaveToFile(PathOf("bad.lim"));
    // FailLoad makes the analysis unit's table reader throw, which lets the test check that a read
    // that fails part-way leaves the limit switch on.
    analysis.FailLoad = true;
    EXPECT_THROW(t.LoadLimitLineFile(PathOf("bad.lim")), std::runtime_error);
    EXPECT_TRUE(t.GetLimitTest());
    analysis.FailLoad = false;

    // An empty file is no limit file: it would switch the test off and empty the table, and so pass.
    WriteFileAtomic(PathOf("empty.lim"), std::string_view(""));
    // The empty file must throw EFileError and leave the test switch, the show switch and the
    // table as they were.
    EXPECT_THROW(t.LoadLimitLineFile(PathOf("empty.lim")), EFileError);
    EXPECT_TRUE(t.GetLimitTest());
    EXPECT_TRUE(t.GetShowLimit());
    EXPECT_EQ(Limit(t).Table, std::vector<double>{7});
}

// The second save over the same path must win, with no .tmp file left beside it.
TEST_F(TraceFiles, SavingReplacesTheOldFileOnlyWhenTheNewOneIsComplete) {
    TMeasurement& t = trace();
    Limit(t).Table = {1};
    t.SaveLimitLineFile(PathOf("b.lim"));
    Limit(t).Table = {1, 2};
    t.SaveLimitLineFile(PathOf("b.lim"));
    EXPECT_EQ(IniFile(PathOf("b.lim")).ReadInteger("LimitLineData", "LimitCount", 0), 2);
    EXPECT_FALSE(fs::exists(PathOf("b.lim.tmp")));
    // A folder at the target path cannot be replaced by a file, so the save must throw EFileError.
    fs::create_directories(root / "c.lim"); // a folder in the way
    EXPECT_THROW(t.SaveLimitLineFile(PathOf("c.lim")), EFileError);
}

} // namespace
} // namespace zorvat::test
