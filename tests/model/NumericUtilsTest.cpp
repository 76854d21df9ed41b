#include "model/NumericUtils.h"

#include "instrument/CodedError.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace zorvat {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = std::numbers::pi;

void ExpectComplexNear(const TComplex& actual, const TComplex& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.real(), expected.real(), tol) << "actual " << actual << " expected " << expected;
    EXPECT_NEAR(actual.imag(), expected.imag(), tol) << "actual " << actual << " expected " << expected;
}

void ExpectMatrixNear(const TMatrix2x2& actual, const TMatrix2x2& expected, double tol = 1e-9) {
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        ExpectComplexNear(actual[i], expected[i], tol);
    }
}

// ---- StrToFloatAnySeparator and ParseDoubleList ----

TEST(StrToFloatAnySeparator, ReadsEitherDecimalPointAndPlainForms) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5", 2.5}, {"2,5", 2.5},    {"  -2,5\t", -2.5}, {"+3", 3.0},
        {".5", 0.5},  {"5.", 5.0},     {"1e3", 1000.0},    {"1,5E-3", 1.5e-3},
        {"-0", -0.0}, {"1e-400", 0.0}, {"007.25", 7.25},   {"1.5e+2", 150.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(c.text), c.expected) << "text '" << c.text << "'";
}

TEST(StrToFloatAnySeparator, RejectsWhatIsNotAPlainNumber) {
    for (const char* text : {"", "   ", "1.234,5", "1,234.5", "abc", "1.2.3", "inf", "nan", "0x10", "1e",
                             "e5", "1 2", "--1", "+-1", "1e400", "-", "."}) {
        EXPECT_THROW(StrToFloatAnySeparator(text), EConvertError) << "text '" << text << "'";
    }
}

TEST(StrToFloatAnySeparator, MessageQuotesTheText) {
    test::ExpectErrorThat<EConvertError>(
        [] { StrToFloatAnySeparator("x1"); },
        [](const EConvertError& e) { EXPECT_STREQ(e.what(), "'x1' is not a valid floating point value"); });
}

TEST(StrToFloatAnySeparator, IgnoresTheProcessLocale) {
    // A user interface may switch the C locale to one with a decimal comma.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("1.25"), 1.25);
    EXPECT_EQ(FormatFixedDigits(4, "", 1.25), " 1.25");
    EXPECT_EQ(FormatFloatWithUnit("0.0#", "", 1.25), "1.25");
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(ParseDoubleList, SplitsAtSeparatorsAndStopsAtTheFirstNonNumber) {
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"1.5; 2,5|x|4", {1.5, 2.5}},
        {"   7   ", {7.0}},
        {"", {}},
        {"1\t2:3!4\"5", {1, 2, 3, 4, 5}},
        {"100 -20,5 0.125\r\n", {100, -20.5, 0.125}},
        {"||;;  3", {3}},
        {"abc 1 2", {}},
    };
    for (const auto& c : cases) {
        std::vector<double> list = {99.0}; // the list is emptied first
        ParseDoubleList(c.text, list);
        EXPECT_EQ(list, c.expected) << "text '" << c.text << "'";
    }
}

// ---- Stepping and rounding ----

TEST(StepValueByDecade, StepsByTheDecadeOfTheValue) {
    const struct {
        double value;
        int steps;
        double minStep;
        double expected;
    } cases[] = {
        {345, 1, 0.01, 360},   // step 10: 355 snaps up to 360
        {0, -3, 0.1, -0.3},    // inside +-minStep the step is minStep
        {-345, 1, 1, -330},    // step 10 below zero as well
        {345, -1, 0.01, 340},  // 335 snaps up to 340
        {1000, 1, 0.01, 1100}, // decade 1000 -> step 100
        {999, 1, 0.01, 1010},  // decade 100 -> step 10
        {0.05, 1, 0.1, 0.2},   // 0.15 snaps up to 0.2
        {12.5, 0, 1, 13},      // no steps: snap only, halves up
        {-12.5, 0, 1, -12},    // halves go up, toward +infinity
        {5, 2, 10, 30},        // minStep wins over the decade: 25 snaps up to 30
    };
    for (const auto& c : cases) {
        double v = c.value;
        StepValueByDecade(v, c.steps, c.minStep);
        EXPECT_NEAR(v, c.expected, 1e-9)
            << "value " << c.value << " steps " << c.steps << " min " << c.minStep;
    }
}

TEST(StepValueByDecade, LeavesValuesItCannotStepAlone) {
    for (double start : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        double v = start;
        StepValueByDecade(v, 1, 0.1);
        EXPECT_TRUE(std::isinf(v) || std::isnan(v));
    }
    double zero = 0;
    StepValueByDecade(zero, 1, 0); // no step size at all
    EXPECT_EQ(zero, 0.0);
}

TEST(RoundToMultiple, NearestMultipleWithHalvesUp) {
    EXPECT_DOUBLE_EQ(RoundToMultiple(10, 355), 360);
    EXPECT_DOUBLE_EQ(RoundToMultiple(10, 354.9), 350);
    EXPECT_DOUBLE_EQ(RoundToMultiple(10, -355), -350);
    EXPECT_DOUBLE_EQ(RoundToMultiple(0.25, 0.375), 0.5);
    EXPECT_DOUBLE_EQ(RoundToMultiple(0.25, 0.374), 0.25);
    EXPECT_DOUBLE_EQ(RoundToMultiple(0.5, 2.3), 2.5);
}

TEST(AbsInt, IncludingTheMostNegativeValue) {
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(5), 5);
    EXPECT_EQ(AbsInt(0), 0);
    EXPECT_EQ(AbsInt(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::max());
}

// ---- Complex interpolation ----

TEST(InterpolateComplex, MagnitudeLinearPhaseTheShortWayRound) {
    const auto deg = [](double d) { return d * kPi / 180; };
    // d just below pi is used unchanged: the path goes through +90 degrees.
    ExpectComplexNear(InterpolateComplex({1, 0}, {-1, 0.000001}, 0.5), {0, 1}, 1e-6);
    // 170 to -170 degrees crosses 180, not 0.
    const TComplex mid = InterpolateComplex(std::polar(1.0, deg(170)), std::polar(1.0, deg(-170)), 0.5);
    EXPECT_NEAR(std::abs(std::arg(mid)), kPi, 1e-9);
    EXPECT_NEAR(std::abs(mid), 1.0, 1e-12);
    // And back the other way.
    const TComplex back = InterpolateComplex(std::polar(2.0, deg(-170)), std::polar(4.0, deg(170)), 0.25);
    EXPECT_NEAR(std::arg(back), deg(-175), 1e-9);
    EXPECT_NEAR(std::abs(back), 2.5, 1e-12);
}

TEST(InterpolateComplex, LinearWhenAnEndIsZeroAndExtrapolatesOutsideTheInterval) {
    ExpectComplexNear(InterpolateComplex({0, 0}, {2, 2}, 0.25), {0.5, 0.5});
    ExpectComplexNear(InterpolateComplex({2, 2}, {0, 0}, 0.25), {1.5, 1.5});
    ExpectComplexNear(InterpolateComplex({1, 0}, {2, 0}, 2.0), {3, 0});
    ExpectComplexNear(InterpolateComplex({1, 0}, {0, 2}, 0.0), {1, 0});
    ExpectComplexNear(InterpolateComplex({1, 0}, {0, 2}, 1.0), {0, 2});
}

// ---- Matrices ----

TEST(Matrix2x2, ProductDifferenceAndInverse) {
    const TMatrix2x2 a = {TComplex(1, 2), TComplex(3, -1), TComplex(0, 1), TComplex(2, 0)};
    const TMatrix2x2 b = {TComplex(2, 0), TComplex(1, 1), TComplex(-1, 0), TComplex(0, 3)};
    ExpectMatrixNear(MultiplyMatrix2x2(a, b), {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
                                               a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]});
    ExpectMatrixNear(SubtractMatrix2x2(a, b),
                     {TComplex(-1, 2), TComplex(2, -2), TComplex(1, 1), TComplex(2, -3)});
    const TMatrix2x2 identity = {TComplex(1, 0), TComplex(0, 0), TComplex(0, 0), TComplex(1, 0)};
    ExpectMatrixNear(MultiplyMatrix2x2(a, InvertMatrix2x2(a)), identity);
    ExpectMatrixNear(MultiplyMatrix2x2(InvertMatrix2x2(a), a), identity);
}

TEST(Matrix2x2, SingularInputsStayFinite) {
    const TMatrix2x2 zero{};
    ExpectMatrixNear(InvertMatrix2x2(zero), zero);
    const TMatrix2x2 open = {TComplex(1, 0), TComplex(0, 0), TComplex(0, 0), TComplex(1, 0)}; // S21 = 0
    const TMatrix2x2 t = SParamsToTParams(open);
    EXPECT_NEAR(t[kM11].real(), 1e9, 1e-3);
    for (const TComplex& z : t)
        EXPECT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
    for (const TComplex& z : TParamsToSParams(zero))
        EXPECT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
}

TEST(Matrix2x2, STConversionsInvertEachOtherAndCascadeInSignalOrder) {
    const TMatrix2x2 a = {TComplex(0.1, 0.2), TComplex(0.7, -0.1), TComplex(0.6, 0.3), TComplex(-0.2, 0.05)};
    const TMatrix2x2 b = {TComplex(0.3, -0.1), TComplex(0.5, 0.5), TComplex(0.4, -0.4), TComplex(0.1, 0.1)};
    ExpectMatrixNear(TParamsToSParams(SParamsToTParams(a)), a, 1e-12);
    ExpectMatrixNear(SParamsToTParams(TParamsToSParams(a)), a, 1e-12);

    // a followed by b, from the signal-flow formulas of two cascaded two-ports.
    const TComplex loop = 1.0 - a[kM22] * b[kM11];
    const TMatrix2x2 expected = {a[kM11] + a[kM12] * a[kM21] * b[kM11] / loop, a[kM12] * b[kM12] / loop,
                                 a[kM21] * b[kM21] / loop, b[kM22] + b[kM21] * b[kM12] * a[kM22] / loop};
    ExpectMatrixNear(TParamsToSParams(MultiplyMatrix2x2(SParamsToTParams(a), SParamsToTParams(b))), expected,
                     1e-12);

    // A thru is the identity of the cascade.
    const TMatrix2x2 thru = {TComplex(0, 0), TComplex(1, 0), TComplex(1, 0), TComplex(0, 0)};
    ExpectMatrixNear(SParamsToTParams(thru),
                     {TComplex(1, 0), TComplex(0, 0), TComplex(0, 0), TComplex(1, 0)});
}

// ---- Files and folders ----

TEST(SetDefaultExtension, OnlyABareFilePartGetsTheExtension) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"fixture", "fixture.s2p"},
        {"fixture.s1p", "fixture.s1p"},
        {"dir/fixture", "dir/fixture.s2p"},
        {"dir.v2/fixture", "dir.v2/fixture.s2p"},
        {"dir\\fixture", "dir\\fixture.s2p"},
        {"dir.v2\\fixture", "dir.v2\\fixture.s2p"},
        {"dir/", "dir/"},
        {"dir\\", "dir\\"},
        {"", ""},
        {"a.b/c.d", "a.b/c.d"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(SetDefaultExtension(name, ".s2p"), c.expected) << "name '" << c.name << "'";
        EXPECT_EQ(name, c.expected);
    }
}

class FixtureFolderTest : public ::testing::Test {
protected:
    test::ScopedDataFolder data;
    const fs::path root{data.Path()};
};

TEST_F(FixtureFolderTest, ProgramAndFixtureFoldersEndInASeparator) {
    EXPECT_EQ(GetProgramFolder(), root.string() + "/");
    EXPECT_EQ(GetFixtureFolder(false), root.string() + "/FixtureSim/");
    EXPECT_FALSE(fs::exists(root / "FixtureSim"));
    EXPECT_EQ(GetFixtureFolder(true), root.string() + "/FixtureSim/");
    EXPECT_TRUE(fs::is_directory(root / "FixtureSim"));
}

TEST_F(FixtureFolderTest, ReadersOnlyGetDefaultExtensionAndFolder) {
    const std::string folder = root.string() + "/FixtureSim/";
    EXPECT_EQ(MakeFixtureFileName("dut", false), folder + "dut.s2p");
    EXPECT_EQ(MakeFixtureFileName("dut.s1p", false), folder + "dut.s1p");
    EXPECT_EQ(MakeFixtureFileName("/elsewhere/dut", false), "/elsewhere/dut.s2p");
    // Under the data folder, never the working folder.
    EXPECT_EQ(MakeFixtureFileName("sub\\dut", false), root.string() + "/sub/dut.s2p");
    EXPECT_FALSE(fs::exists(root / "FixtureSim"));
}

TEST_F(FixtureFolderTest, WritersGetTheFolderMadeAndTheOldFileRemoved) {
    fs::create_directories(root / "FixtureSim");
    std::ofstream(root / "FixtureSim" / "old.s2p") << "x";
    EXPECT_EQ(MakeFixtureFileName("old", true), (root / "FixtureSim" / "old.s2p").string());
    EXPECT_FALSE(fs::exists(root / "FixtureSim" / "old.s2p"));

    const std::string nested = (root / "a" / "b" / "net").string();
    EXPECT_EQ(MakeFixtureFileName(nested, true), nested + ".s2p");
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
}

TEST_F(FixtureFolderTest, AFolderThatCannotBeMadeIsReported) {
    std::ofstream(root / "blocker") << "a file where a folder should go";
    EXPECT_THROW(MakeFixtureFileName((root / "blocker" / "net").string(), true), EFileError);
    SetDataFolder((root / "blocker").string());
    EXPECT_THROW(GetFixtureFolder(true), EFileError);
}

// ---- Readouts ----

TEST(FormatFixedDigits, CutsThePrintfFormToTheDigitCount) {
    const struct {
        int digits;
        const char* unit;
        double value;
        const char* expected;
    } cases[] = {
        {6, "MHz", 12.3456789, " 12.3456 MHz"},
        {4, "", -0.5, "-0.500"},
        {3, "dB", 0.0, " 0.00 dB"},
        {6, "", 1.23456789999, " 1.23456"}, // cut, not rounded (after nine decimals)
        {1, "", 123.0, " 12"},              // too many integer digits are cut as well
        {12, "s", 1.5, " 1.500000000 s"},   // never longer than the formatted number
        {-3, "x", 1.0, " x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixedDigits(c.digits, c.unit, c.value), c.expected) << "value " << c.value;
}

TEST(FormatFloatWithUnit, RipplePatternRoundsHalfAwayFromZero) {
    const char* pattern = "####0.0#####";
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0.0"},
        {1, "1.0"},
        {-1.5, "-1.5"},
        {12345.678, "12345.678"},
        {0.1234565, "0.123457"},
        {-0.1234565, "-0.123457"},
        {0.12345649, "0.123456"},
        {2.675, "2.675"},
        {0.00000004, "0.0"},
        {-0.00000004, "0.0"},
        {9.9999996, "10.0"},
        {1e-7, "0.0"},
        {123456789, "123456789.0"},
        {0.0000005, "0.000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatWithUnit(pattern, "", c.value), c.expected) << "value " << c.value;
    EXPECT_EQ(FormatFloatWithUnit(pattern, "dB", -3.25), "-3.25 dB");
}

TEST(FormatFloatWithUnit, OtherPatternShapes) {
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"0.00", 2.675, "2.68"}, {"000.0", 5.25, "005.3"},    {"#.##", 0.5, ".5"},     {"0", 2.5, "3"},
        {"0", -2.5, "-3"},       {"###0.######", 12.0, "12"}, {"0.0#", 0.125, "0.13"}, {"", 0.1, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatWithUnit(c.pattern, "", c.value), c.expected) << "pattern " << c.pattern;
    EXPECT_EQ(FormatFloatWithUnit("0.0", "", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloatWithUnit("0.0", "V", -std::numeric_limits<double>::infinity()), "-INF V");
}

TEST(FormatFloatWithUnit, LiteralsSectionsAndThousands) {
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"###0.0### ", 2.5, "2.5 "},            // a trailing blank stays
        {"0.0 '%'", 12.34, "12.3 %"},           // quoted text after the number
        {"\"x = \"0.00", -1.5, "-x = 1.50"},    // the sign leads the whole text
        {"#,##0.0", 1234567.25, "1,234,567.3"}, // grouping by three
        {"#,##0", 999, "999"},                  // no separator below a thousand
        {"#,##0", -1000, "-1,000"},             //
        {"0.00;(0.00)", -2.5, "(2.50)"},        // the negative section carries its own sign
        {"0.00;(0.00)", 2.5, "2.50"},           //
        {"0.00;(0.00);'zero'", 0.001, "zero"},  // rounds to zero in the first section
        {"0.00;;'zero'", -3, "-3.00"},          // an empty negative section means the first
        {"'a;b' 0", 7, "a;b 7"},                // a quoted ';' splits nothing
        {"0.0,#", 1.25, "1.25"},                // a ',' after the point groups nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloatWithUnit(c.pattern, "", c.value), c.expected) << "pattern " << c.pattern;
    EXPECT_EQ(FormatFloatWithUnit("0.0 '%'", "dB", 1), "1.0 % dB");
}

TEST(FormatGeneral, SignificantDigitsAndNotation) {
    const struct {
        double value;
        int digits;
        const char* expected;
    } cases[] = {
        {0, 6, "0"},
        {20, 6, "20"},
        {0.01, 6, "0.01"},
        {1.0 / 3, 6, "0.333333"},
        {2.5, 6, "2.5"},
        {-0.005, 6, "-0.005"},
        {123456.7, 6, "123457"},
        {999999.5, 6, "1E6"},
        {1234567, 6, "1.23457E6"},
        {0.00001, 6, "0.00001"},
        {1.5e-7, 6, "1.5E-7"},
        {319.995, 6, "319.995"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.expected) << "value " << c.value;
}

// ---- Colours ----

TEST(Colors, ChannelArithmetic) {
    const TColor c = MakeColor(200, 100, 0);
    EXPECT_EQ(c, 200u + 256u * 100u);
    EXPECT_EQ(GetRedValue(c), 200);
    EXPECT_EQ(GetGreenValue(c), 100);
    EXPECT_EQ(GetBlueValue(c), 0);
    EXPECT_EQ(ScaleColor(c, 1.5), MakeColor(255, 150, 0));
    EXPECT_EQ(ScaleColor(MakeColor(10, 11, 3), 0.5), MakeColor(5, 5, 1));
    EXPECT_EQ(ScaleColor(c, -2.0), MakeColor(0, 0, 0));
    EXPECT_EQ(GrayColor(MakeColor(255, 0, 1)), MakeColor(85, 85, 85));
    EXPECT_EQ(InvertColor(MakeColor(255, 0, 1)), MakeColor(0, 255, 254));
}

TEST(Colors, StepColorMovesTowardTheMiddleAndStaysInRange) {
    EXPECT_EQ(StepColor(MakeColor(200, 100, 128), 2), MakeColor(190, 110, 138));
    EXPECT_EQ(StepColor(MakeColor(255, 0, 129), 25), MakeColor(130, 125, 4));
    EXPECT_EQ(StepColor(MakeColor(255, 0, 129), 0), MakeColor(255, 0, 129));
    // Beyond 25 steps a channel would leave its byte; it stops at the limit instead.
    EXPECT_EQ(StepColor(MakeColor(255, 0, 129), 60), MakeColor(0, 255, 0));
}

TEST(Colors, SystemColorsResolveBeforeTheChannelsAreRead) {
    const TColor windowText = kSystemColorFlag | 8;
    const TColor window = kSystemColorFlag | 5;
    EXPECT_EQ(ColorToRGB(windowText), MakeColor(0, 0, 0));
    EXPECT_EQ(GetRedValue(window), 255);
    EXPECT_EQ(InvertColor(window), MakeColor(0, 0, 0));
    EXPECT_EQ(ColorToRGB(kSystemColorFlag | 200), 0u); // unknown index
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
}

} // namespace
} // namespace zorvat
