/*
 * Tests how TFixtParam reads Touchstone one-port and two-port data and how it interpolates between
 * points. File tests load the shared test data through LoadOnePortFile and LoadTwoPortFile, and
 * text tests pass strings straight to ParseOnePortText and ParseTwoPortText. Every check reads
 * back frequencies in MHz and the four S-parameter lists. The tests rely on each load replacing
 * what was held before, and on a failed read leaving zero points. The interpolation tests trace
 * magnitude, phase and zero values through short point sets.
 */
#include "calibration/FixtParam.h"

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace zorvat {
namespace fixt_param {

// An empty name gives the touchstone folder itself, with a trailing slash, which the folder test
// at the end of EachReadReplacesEverything relies on.
std::string TouchstonePath(const std::string& name) {
    return std::string(ZORVAT_TEST_DATA) + "/touchstone/" + name;
}

// The distance is taken in the complex plane, so the tolerance bounds the size of the whole error
// rather than each part separately.
void ExpectNear(const TComplex& actual, const TComplex& expected, double tol, const std::string& what) {
    EXPECT_LE(std::abs(actual - expected), tol) << what << ": got " << actual << ", expected " << expected;
}

// Frequencies are in MHz because GetFrequencies reports MHz whatever unit the file declares: 1 GHz
// reads as 1000.
const std::vector<double> kOnePortMHz = {1000, 1500, 2000, 3000};
const std::vector<TComplex> kOnePortS11 = {{0.5, -0.25}, {-0.1, 0.6}, {-0.7, -0.2}, {0.05, 0.3}};

// The four files hold the same points written in different formats and units. The 1e-12 tolerance
// absorbs rounding from the polar and dB conversions, while the unloaded lists must be exact zeros
// of the same length.
TEST(FixtParamFiles, OnePortFilesOfEveryFormatAndUnitReadAlike) {
    for (const char* name :
         {"oneport_ri_ghz.s1p", "oneport_ma_mhz.s1p", "oneport_db_khz.s1p", "oneport_ri_hz.s1p"}) {
        SCOPED_TRACE(name);
        TFixtParam p;
        p.LoadOnePortFile(TouchstonePath(name), 11);
        ASSERT_EQ(p.GetFrequencyCount(), 4);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(p.GetFrequencies()[i], kOnePortMHz[i], 1e-9);
            ExpectNear(p.GetS11()[i], kOnePortS11[i], 1e-12, "S11");
            EXPECT_EQ(p.GetS21()[i], TComplex());
            EXPECT_EQ(p.GetS12()[i], TComplex());
            EXPECT_EQ(p.GetS22()[i], TComplex());
        }
    }
}

// Targets 11, 12, 21 and 22 each send the one value per line into that list and leave the other
// three zero-filled; 13 matches none of them, so nothing is kept.
TEST(FixtParamFiles, OnePortTargetPicksTheList) {
    for (int target : {11, 12, 21, 22}) {
        TFixtParam p;
        p.LoadOnePortFile(TouchstonePath("oneport_ri_ghz.s1p"), target);
        ASSERT_EQ(p.GetFrequencyCount(), 4) << target;
        EXPECT_EQ(p.GetS11()[1], target == 11 ? kOnePortS11[1] : TComplex()) << target;
        EXPECT_EQ(p.GetS12()[1], target == 12 ? kOnePortS11[1] : TComplex()) << target;
        EXPECT_EQ(p.GetS21()[1], target == 21 ? kOnePortS11[1] : TComplex()) << target;
        EXPECT_EQ(p.GetS22()[1], target == 22 ? kOnePortS11[1] : TComplex()) << target;
    }
    TFixtParam p;
    p.LoadOnePortFile(TouchstonePath("oneport_ri_ghz.s1p"), 13);
    EXPECT_EQ(p.GetFrequencyCount(), 0);
}

// Each row is one frequency, and its columns follow the file order S11, S21, S12, S22, which is
// why column 1 is compared with S21.
TEST(FixtParamFiles, TwoPortFilesOfEveryFormatReadAlike) {
    const std::vector<std::vector<TComplex>> expected = {
        {{0.1, 0.2}, {0.8, -0.3}, {0.79, -0.31}, {0.05, -0.1}},
        {{-0.2, 0.1}, {0.6, 0.5}, {0.61, 0.49}, {-0.1, 0.02}},
        {{0.3, 0.3}, {-0.4, 0.7}, {-0.41, 0.69}, {0.2, 0.2}},
    };
    // The dB file also has CR LF line ends, an indented comment, trailing comments and noise data.
    for (const char* name : {"twoport_ri_ghz.s2p", "twoport_db_mhz.s2p", "twoport_ma_ghz.s2p"}) {
        SCOPED_TRACE(name);
        TFixtParam p;
        p.LoadTwoPortFile(TouchstonePath(name));
        ASSERT_EQ(p.GetFrequencyCount(), 3);
        EXPECT_EQ(p.GetFrequencies(), (std::vector<double>{500, 1000, 2000}));
        for (std::size_t i = 0; i < 3; ++i) {
            ExpectNear(p.GetS11()[i], expected[i][0], 1e-12, "S11");
            ExpectNear(p.GetS21()[i], expected[i][1], 1e-12, "S21");
            ExpectNear(p.GetS12()[i], expected[i][2], 1e-12, "S12");
            ExpectNear(p.GetS22()[i], expected[i][3], 1e-12, "S22");
        }
    }
}

// A one-port line has three numbers and a two-port line has nine, so each reader finds no data
// lines in the other's file.
TEST(FixtParamFiles, TwoPortReaderIgnoresOnePortLinesAndTheOtherWayRound) {
    TFixtParam p;
    p.LoadTwoPortFile(TouchstonePath("oneport_ri_ghz.s1p"));
    EXPECT_EQ(p.GetFrequencyCount(), 0);
    p.LoadOnePortFile(TouchstonePath("twoport_ri_ghz.s2p"), 11);
    EXPECT_EQ(p.GetFrequencyCount(), 0);
}

TEST(FixtParamFiles, NamesResolveIntoTheFixtureFolderWithS2pByDefault) {
    test::ScopedDataFolder folder;
    std::filesystem::create_directories(folder / "FixtureSim");
    std::filesystem::copy_file(TouchstonePath("twoport_ri_ghz.s2p"), folder / "FixtureSim/adapter.s2p");
    std::filesystem::copy_file(TouchstonePath("oneport_ri_ghz.s1p"), folder / "FixtureSim/cable.s2p");
    TFixtParam p;
    p.LoadTwoPortFile("adapter");
    EXPECT_EQ(p.GetFrequencyCount(), 3);
    p.LoadOnePortFile("cable", 11); // the default extension is ".s2p" for one-port files too
    EXPECT_EQ(p.GetFrequencyCount(), 4);
    p.LoadTwoPortFile("missing");
    EXPECT_EQ(p.GetFrequencyCount(), 0);
}

// Loading into target 22 still sizes S11 to 4 zero entries. Both a missing file and a directory
// end with zero points rather than keeping the previous data.
TEST(FixtParamFiles, EachReadReplacesEverythingAndAMissingFileLeavesNothing) {
    TFixtParam p;
    p.LoadTwoPortFile(TouchstonePath("twoport_ri_ghz.s2p"));
    ASSERT_EQ(p.GetFrequencyCount(), 3);
    p.LoadOnePortFile(TouchstonePath("oneport_ri_ghz.s1p"), 22);
    EXPECT_EQ(p.GetFrequencyCount(), 4);
    EXPECT_EQ(p.GetS11().size(), 4u);
    p.LoadTwoPortFile(TouchstonePath("does-not-exist.s2p"));
    EXPECT_EQ(p.GetFrequencyCount(), 0);
    EXPECT_TRUE(p.GetS22().empty());
    p.LoadOnePortFile(TouchstonePath(""), 11); // the folder itself
    EXPECT_EQ(p.GetFrequencyCount(), 0);
}

// Opening a FIFO for reading can block, so ExpectReturnsOnFifo guards the call. The sparse file
// claims 2^40 bytes. Good data is loaded before each bad read so that the zero count proves it was
// cleared.
TEST(FixtParamFiles, AFifoOrAHugeFileGivesNoDataWithoutWaiting) {
    test::TempDir dir;
    test::MakeFifo(dir / "pipe.s2p");
    test::MakeSparseFile(dir / "huge.s2p", off_t{1} << 40);
    TFixtParam p;
    p.LoadTwoPortFile(TouchstonePath("twoport_ri_ghz.s2p"));
    test::ExpectReturnsOnFifo(dir / "pipe.s2p", [&] { p.LoadTwoPortFile(dir / "pipe.s2p"); });
    EXPECT_EQ(p.GetFrequencyCount(), 0);
    p.LoadTwoPortFile(TouchstonePath("twoport_ri_ghz.s2p"));
    p.LoadOnePortFile(dir / "huge.s2p", 11);
    EXPECT_EQ(p.GetFrequencyCount(), 0);
}

struct TextCase {
    const char* what;
    std::string text;
    std::vector<double> mhz;
};

// Every case uses target 11, and S22's length is checked too, so unused lists must track the
// frequency count.
void ExpectFrequencies(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        TFixtParam p;
        p.ParseOnePortText(c.text, 11);
        EXPECT_EQ(p.GetFrequencies(), c.mhz) << c.what;
        EXPECT_EQ(p.GetS11().size(), c.mhz.size()) << c.what;
        EXPECT_EQ(p.GetS22().size(), c.mhz.size()) << c.what;
    }
}

// These cases show that the option line needs six blank-separated parts: '#', unit, upper-case S,
// format, R and impedance. Unit and format ignore case, a quoted impedance counts once, and a
// trailing comment adds parts and rejects the line. Any data line before a valid option line
// leaves no points at all; kHz 10 reads as 0.01 MHz.
TEST(FixtParamText, OptionLineMustHaveSixPartsInItsPlaces) {
    ExpectFrequencies({
        {"standard", "# GHz S MA R 50\n1 0.5 90\n", {1000}},
        {"lower-case unit and format", "# hz S db R 50\n1e6 0 0\n", {1}},
        {"kHz", "# KHZ S RI R 50\n10 1 0\n", {0.01}},
        {"tabs and runs of blanks", "  #\t GHz  S\tRI R   50  \n2 1 0\n", {2000}},
        {"quoted impedance stays one part", "# GHz S RI R \"50 ohm\"\n1 1 0\n", {1000}},
        {"no blank after #", "#GHz S MA R 50\n1 0.5 90\n", {}},
        {"trailing comment", "# GHz S MA R 50 ! comment here\n1 0.5 90\n", {}},
        {"lower-case s", "# GHz s MA R 50\n1 0.5 90\n", {}},
        {"no R part", "# GHz S MA\n1 0.5 90\n", {}},
        {"unknown unit", "# THz S MA R 50\n1 0.5 90\n", {}},
        {"unknown format", "# GHz S XY R 50\n1 0.5 90\n", {}},
        {"Y parameters", "# GHz Y MA R 50\n1 0.5 90\n", {}},
        {"data before the option line", "1 0.5 90\n# GHz S MA R 50\n2 0.5 90\n", {}},
        {"no option line", "1 0.5 90\n2 0.5 90\n", {}},
        {"empty", "", {}},
    });
}

// In these cases, a one-port line is kept only with exactly three numbers. A word ends the count,
// so "1 x 0.5 0" has one number and fails while "3 0.5 0 x" passes. '|', ';', ':' and '"' separate
// like blanks. A neighbouring repeat, even 1.0000000000001 after 1, is dropped.
TEST(FixtParamText, DataLinesNeedExactlyTheirNumberCount) {
    ExpectFrequencies({
        {"comment of one number makes four", "# GHz S DB R 50\n1.0 -3 45 ! 2 dB\n", {}},
        {"comment of words", "# GHz S DB R 50\n1.0 -3 45 ! note\n", {1000}},
        {"two numbers", "# GHz S RI R 50\n1 0.5\n2 0.5 0\n", {2000}},
        {"a word stops the line", "# GHz S RI R 50\n1 x 0.5 0\n3 0.5 0 x\n", {3000}},
        {"other separators", "# GHz S RI R 50\n1|0.5;0\n2:0.5\"0\n", {1000, 2000}},
        {"blank and indented comment lines",
         "! head\n\n   \n# GHz S RI R 50\n  ! again\n\n1 0.5 0\n",
         {1000}},
        {"no end of line at the end", "# GHz S RI R 50\r\n1 0.5 0\r\n2 0.5 0", {1000, 2000}},
        {"repeated frequency keeps the first",
         "# MHz S RI R 50\n1 1 0\n1 2 0\n1.0000000000001 3 0\n2 1 0\n",
         {1, 2}},
        {"repeats that are not neighbours stay", "# MHz S RI R 50\n1 1 0\n2 2 0\n1 3 0\n", {1, 2, 1}},
    });
    // The survivor of the repeated 1 MHz is the first line's value 1, not the second line's 2.
    TFixtParam p;
    p.ParseOnePortText("# MHz S RI R 50\n1 1 0\n1 2 0\n", 11);
    ASSERT_EQ(p.GetFrequencyCount(), 1);
    EXPECT_EQ(p.GetS11()[0], TComplex(1, 0));
}

// In MA, 0.5 at 90 degrees is 0.5j. In DB, -6.0206 dB is magnitude 0.5, which at 180 degrees is
// -0.5. In MA, 2 at -45 degrees is sqrt(2) - j sqrt(2). "0,2" reads as 0.2.
TEST(FixtParamText, ValuesByFormatAndCommaDecimals) {
    struct Case {
        const char* text;
        TComplex value;
    };
    const std::vector<Case> cases = {
        {"# GHz S MA R 50\n1 0.5 90\n", {0.0, 0.5}},
        {"# GHz S DB R 50\n1 -6.020599913279624 180\n", {-0.5, 0.0}},
        {"# GHz S RI R 50\n1,5 0,2 10\n", {0.2, 10}},
        {"# GHz S MA R 50\n1 2 -45\n", {std::sqrt(2.0), -std::sqrt(2.0)}},
    };
    for (const Case& c : cases) {
        TFixtParam p;
        p.ParseOnePortText(c.text, 11);
        ASSERT_EQ(p.GetFrequencyCount(), 1) << c.text;
        ExpectNear(p.GetS11()[0], c.value, 1e-12, c.text);
    }
    // The comma in "1,5" gives 1.5 GHz, which is 1500 MHz, showing the frequency takes comma
    // decimals as well.
    TFixtParam comma;
    comma.ParseOnePortText("# GHz S RI R 50\n1,5 0,2 10\n", 11);
    EXPECT_EQ(comma.GetFrequencies()[0], 1500.0);
}

TEST(FixtParamText, TwoPortDataMustStandOnOneLine) {
    // Touchstone 1 lets long lines continue; these readers take whole lines of nine numbers only.
    TFixtParam p;
    // The first record is split into eight numbers and then one, and both lines fail the
    // nine-number count, so only the 2 GHz point remains.
    p.ParseTwoPortText("# GHz S RI R 50\n"
                       "1 0.1 0 0.9 0 0.9 0 0.1\n"
                       "0\n"
                       "2 0.1 0 0.9 0 0.9 0 0.1 0\n");
    ASSERT_EQ(p.GetFrequencyCount(), 1);
    EXPECT_EQ(p.GetFrequencies()[0], 2000.0);
    EXPECT_EQ(p.GetS21()[0], TComplex(0.9, 0));
}

TEST(FixtParamText, OverlongLinesAreSkippedAndReadingGoesOn) {
    // This line is 708 characters but starts as a valid "1 0.5 0" record, so its absence shows
    // that overlong lines are dropped, not cut short and read.
    const std::string longComment = "1 0.5 0 " + std::string(700, ' ') + "\n";
    // 7 characters plus 632 blanks make 639 before the newline, the longest line still read; the
    // next one, at 640, is skipped.
    const std::string exactly639 = "3 0.5 0" + std::string(639 - 7, ' ') + "\n";
    const std::string just640 = "4 0.5 0" + std::string(640 - 7, ' ') + "\n";
    TFixtParam p;
    p.ParseOnePortText("# GHz S RI R 50\n" + longComment + "2 0.5 0\n" + exactly639 + just640 + "5 0.5 0\n",
                       11);
    EXPECT_EQ(p.GetFrequencies(), (std::vector<double>{2000, 3000, 5000}));
    // An overlong line before the option line is skipped too.
    p.ParseOnePortText(
        "!" + std::string(1000, 'x') + "\n" + std::string(1000, 'y') + "\n# GHz S RI R 50\n6 1 0\n", 11);
    EXPECT_EQ(p.GetFrequencies(), (std::vector<double>{6000}));
}

// The empty object and the single-point object both give zero, so interpolation needs at least two
// points.
TEST(FixtParamInterpolate, BracketsExtrapolatesAndWrapsPhase) {
    TFixtParam p;
    TComplex s11, s21, s12, s22;
    p.Interpolate(1000, s11, s21, s12, s22);
    EXPECT_EQ(s11, TComplex());

    p.ParseOnePortText("# MHz S MA R 50\n1000 1 0\n", 11);
    p.Interpolate(1000, s11, s21, s12, s22);
    EXPECT_EQ(s11, TComplex()) << "one point is not enough";

    // Target 21 fills only S21. The points are 1 at 0 degrees, 2 at 90 degrees, 1 at 170 degrees
    // and 1 at -170 degrees, at 1000, 2000, 4000 and 5000 MHz.
    p.ParseOnePortText("# MHz S MA R 50\n1000 1 0\n2000 2 90\n4000 1 170\n5000 1 -170\n", 21);
    struct Case {
        double f;
        double mag;
        double deg;
    };
    // Worked values for these cases. At 500 MHz, t = -0.5 gives magnitude 1 - 0.5 = 0.5 and phase
    // -45 degrees. At 3000 MHz, the midpoint gives magnitude 1.5 and phase 130 degrees. At 5500
    // MHz, t = 1.5 on the last interval gives 170 + 1.5 * 20 = 200 degrees, which is -160 degrees.
    const std::vector<Case> cases = {
        {500, 0.5, -45},                                                   // t = -0.5 on the first interval
        {1000, 1, 0},    {1500, 1.5, 45}, {2000, 2, 90}, {3000, 1.5, 130}, // second interval
        {4500, 1, 180},  // 170 -> -170 goes through 180, not 0
        {5500, 1, -160}, // beyond the last point
    };
    for (const Case& c : cases) {
        p.Interpolate(c.f, s11, s21, s12, s22);
        const TComplex expected = std::polar(c.mag, c.deg * std::numbers::pi / 180);
        ExpectNear(s21, expected, 1e-12, "S21 at " + std::to_string(c.f));
        EXPECT_EQ(s11, TComplex());
    }
}

// The 9+9j line repeats its neighbour's 200 MHz and is dropped, so 250 MHz lies halfway between
// 2+2j and 4+4j.
TEST(FixtParamInterpolate, ZeroValuesInterpolateLinearlyAndDuplicatesStayFinite) {
    TFixtParam p;
    p.ParseOnePortText("# MHz S RI R 50\n100 0 0\n200 2 2\n200 9 9\n300 4 4\n", 11);
    TComplex s11, s21, s12, s22;
    p.Interpolate(125, s11, s21, s12, s22);
    // 125 MHz is a quarter of the way from 0 to 2+2j, giving 0.5+0.5j even though the start has no
    // phase.
    ExpectNear(s11, TComplex(0.5, 0.5), 1e-12, "linear from zero");
    for (double f : {199.999, 200.0, 200.001, 250.0}) {
        p.Interpolate(f, s11, s21, s12, s22);
        EXPECT_TRUE(std::isfinite(s11.real()) && std::isfinite(s11.imag())) << f;
    }
    p.Interpolate(250, s11, s21, s12, s22);
    ExpectNear(s11, TComplex(3, 3), 1e-12, "after the repeated frequency");
}

} // namespace
} // namespace zorvat
