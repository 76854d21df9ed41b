/*
 * Checks the Touchstone export. FormatTouchstone turns the fixture's sweep and a header into text,
 * which the tests split into CR LF lines and read number by number. WriteTouchstone is checked on
 * disk inside a temporary folder. SetUp builds a three-point sweep at 100, 200 and 300 MHz and a
 * header whose fields form the first comment line. SetS fills S11 and S21 of one point. Other
 * tests cover failed writes, the digits kept for close frequencies, and how LimitTouchstoneOptions
 * brings stored option values into range.
 */
#include "TraceTestSupport.h"

#include "model/TouchstoneWriter.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace zorvat::test {
namespace {

// Pads with spaces to at least 31 characters and leaves longer labels as they are, so "S21: Re/Im"
// (10 characters) gets 21 spaces.
std::string Padded(std::string label) {
    label.resize(std::max<std::size_t>(label.size(), 31), ' ');
    return label;
}

// Splits on CR LF only and drops the terminators. A file ending in a bare LF, or with any text
// after its last CR LF, fails the check, and that tail is not returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t eol; (eol = text.find("\r\n", start)) != std::string::npos; start = eol + 2)
        lines.push_back(text.substr(start, eol - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// The numbers of a data line (frequency first).
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    // Pieces are split on any whitespace, tabs included, and std::stod throws on a piece with no
    // leading number, which ends the test.
    for (std::string piece; in >> piece;)
        v.push_back(std::stod(piece));
    return v;
}

class TouchstoneWriterTest : public TraceFixture {
protected:
    // The header's vendor, model, serial and versions give "! Maker, KT90, 1234, 2/1.5". The first
    // user method "RT" is appended to the S11 column label only, and the empty second one adds
    // nothing to S21.
    void SetUp() override {
        MakeView(100, 300, 3);
        header.VendorName = "Maker";
        header.ModelName = "KT90";
        header.SerialNumber = 1234;
        header.HardwareVersion = "2";
        header.FirmwareVersion = "1.5";
        header.UserMethods = {"RT", ""};
        header.DateText = "2026-12-12 10:20:30";
    }
    // Only S11 and S21 are stored, and the expected files show S12 and S22 as zeros.
    void SetS(std::int32_t i, TComplex s11, TComplex s21) { range().GetPoint(i)->Value = {s11, s21}; }

    TouchstoneHeader header;
    test::TempDir dir;
};

TEST_F(TouchstoneWriterTest, TwoPortRealImaginaryFile) {
    SetS(0, {0.5, -0.25}, {0.125, 0});
    SetS(1, {0, 0}, {-0.0456789012, 1});
    // The negative zero in S21 must come out as " 0.00000000E+00", with a space and not a minus
    // sign.
    SetS(2, {-1, 0}, {0, -0.0});
    const std::string text = FormatTouchstone(range(), {.FileType = kTouchTwoPort}, header);
    const std::string zeros = "\t 0.00000000E+00\t 0.00000000E+00";
    // Frequencies keep 12 significant digits and values 9, fields are tab-separated, and a
    // non-negative value takes a leading space in place of a sign.
    const std::string expected =
        "! Maker, KT90, 1234, 2/1.5\r\n"
        "! Date: 2026-12-12 10:20:30\r\n"
        "! Data: Format [Calibration Info]\r\n"
        "! Frequency\t\t" +
        Padded("S11: Re/Im RT") + "\t" + Padded("S21: Re/Im") + "\t" + Padded("S12: Re/Im") + "\t" +
        Padded("S22: Re/Im") +
        "\r\n"
        "# Hz S RI R 50\r\n"
        "1.00000000000E+08\t 5.00000000E-01\t-2.50000000E-01\t 1.25000000E-01\t 0.00000000E+00" +
        zeros + zeros +
        "\r\n"
        "2.00000000000E+08\t 0.00000000E+00\t 0.00000000E+00\t-4.56789012E-02\t 1.00000000E+00" +
        zeros + zeros +
        "\r\n"
        "3.00000000000E+08\t-1.00000000E+00\t 0.00000000E+00\t 0.00000000E+00\t 0.00000000E+00" +
        zeros + zeros + "\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(TouchstoneWriterTest, OneColumnFilesNameTheirFormatAndParameter) {
    SetS(0, {0.5, 0}, {0, 0.25});
    SetS(1, {0, -0.5}, {0.1, 0});
    SetS(2, {0, 0}, {0, 0});
    header.ReferenceImpedance = 75;
    struct Case {
        TouchstoneOptions options;
        std::string option;
        std::string label;
        std::vector<double> firstLine; // the two values of point 0
        std::vector<double> lastLine;  // of point 2 (a zero value)
    };
    // Point 0's S11 of 0.5 gives 20 log10(0.5), about -6.02 dB, and its S21 of 0.25j gives
    // magnitude 0.25 at 90 degrees. The zero point 2 gives -400 dB.
    const Case cases[] = {
        // The parameter and the format are told apart: DB of S11, not RI of S12.
        {{.FileType = kTouchOnePort, .DataFormat = kTouchDB, .Parameter = kTouchS11},
         "# Hz S DB R 75",
         "S11: dB/Ang RT",
         {20 * std::log10(0.5), 0},
         {-400, 0}},
        {{.FileType = kTouchOnePort, .DataFormat = kTouchMA, .Parameter = kTouchS21},
         "# Hz S MA R 75",
         "S21: Mag/Ang",
         {0.25, 90},
         {0, 0}},
        // Unmeasured parameters are the format's zero: nothing, never 0 dB (total reflection).
        {{.FileType = kTouchOnePort, .DataFormat = kTouchRI, .Parameter = kTouchS12},
         "# Hz S RI R 75",
         "S12: Re/Im",
         {0, 0},
         {0, 0}},
        {{.FileType = kTouchOnePort, .DataFormat = kTouchDB, .Parameter = kTouchS22},
         "# Hz S DB R 75",
         "S22: dB/Ang",
         {-400, 0},
         {-400, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto lines = Lines(FormatTouchstone(range(), c.options, header));
        // Eight lines: four comment lines, the option line and three data lines.
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], "! Frequency\t\t" + Padded(c.label));
        EXPECT_EQ(lines[4], c.option);
        const auto first = Numbers(lines[5]);
        const auto last = Numbers(lines[7]);
        // A one-port line holds the frequency and then two numbers.
        ASSERT_EQ(first.size(), 3u);
        ASSERT_EQ(last.size(), 3u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(first[k + 1], c.firstLine[k], 1e-8);
            EXPECT_NEAR(last[k + 1], c.lastLine[k], 1e-8);
        }
        EXPECT_EQ(lines[5].find("INF"), std::string::npos);
    }
}

TEST_F(TouchstoneWriterTest, WrittenFileHasTheModulesHeaderAndCrLf) {
    SetS(0, {0.5, 0}, {0, 0});
    const std::string path = dir / "dut.s1p";
    WriteTouchstone(range(), path,
                    {.FileType = kTouchOnePort, .DataFormat = kTouchDB, .Parameter = kTouchS11});
    const auto lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 8u);
    // A fixed, locale-independent date form.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(! Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << lines[1];
    EXPECT_EQ(lines[4], "# Hz S DB R 50");
    EXPECT_EQ(lines[5], "1.00000000000E+08\t-6.02059991E+00\t 0.00000000E+00");
    // A successful write leaves no path + ".tmp" file behind.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(TouchstoneWriterTest, FrequenciesOfANarrowSweepAt13GHzStayDistinct) {
    // The 10 kHz span over 1001 points gives 10 Hz steps.
    setup.Step = 1e-6;
    SetLinear(13000, 13000.01, 1001); // 10 Hz steps
    ASSERT_EQ(range().GetPointCount(), 1001);
    const auto lines = Lines(FormatTouchstone(range(), {.FileType = kTouchTwoPort}, header));
    std::set<double> seen;
    // Data lines start after the four comment lines and the option line. At 13 GHz, 12 significant
    // digits resolve 0.1 Hz, so every 10 Hz step must be a distinct frequency.
    for (std::size_t i = 5; i < lines.size(); ++i)
        seen.insert(Numbers(lines[i])[0]);
    EXPECT_EQ(seen.size(), 1001u);
    // All 12 digits are kept, so the 5 Hz and the half hertz are not rounded away.
    EXPECT_EQ(FormatScientific(1000000005, 12), "1.00000000500E+09");
    EXPECT_EQ(FormatScientific(999999999.5, 12), "9.99999999500E+08");
}

TEST_F(TouchstoneWriterTest, AFileThatCannotBeWrittenIsAnErrorAndKeepsTheOldFile) {
    const std::string path = dir / "kept.s2p";
    test::WriteText(path, "earlier file");
    {
        // Inside this scope a file may grow to at most 4 bytes, so the export cannot complete.
        test::ScopedFileSizeLimit full(4); // the disk takes no new file
        test::ExpectErrorThat<EExportError>(
            [&] { WriteTouchstone(range(), path, {.FileType = kTouchTwoPort}); },
            [&](const EExportError& e) {
                // The error must name the file's path and carry the export error code.
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_EQ(e.ToCoded().Code(), EExportError::kCode);
            });
    }
    // The failed write left the earlier contents untouched.
    EXPECT_EQ(ReadText(path), "earlier file");
    // Under a plain file there is no folder to write into.
    EXPECT_THROW(WriteTouchstone(range(), path + "/x.s2p", {}), EExportError);
}

TEST(TouchstoneOptionsTest, SettingsFromStateFilesAreBroughtToWhatTheCallersOffer) {
    struct Case {
        TouchstoneOptions in;
        TouchstoneOptions out;
    };
    // File type 7 and -5 both become 0. Format 3 and parameter 9 drop to 2 and 3, and negative
    // values drop to 0.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}},
        {{0, 0, 0}, {0, 0, 0}},
        {{7, -1, 9}, {0, 0, 3}},
        {{-5, 3, -2}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        const TouchstoneOptions o = LimitTouchstoneOptions(c.in);
        EXPECT_EQ(o.FileType, c.out.FileType);
        EXPECT_EQ(o.DataFormat, c.out.DataFormat);
        EXPECT_EQ(o.Parameter, c.out.Parameter);
    }
    // Out-of-range numbers give an empty format word, label and parameter name.
    EXPECT_EQ(TouchstoneFormatWord(3), "");
    EXPECT_EQ(TouchstoneFormatLabel(-1), "");
    EXPECT_EQ(TouchstoneParamName(4), "");
}

} // namespace
} // namespace zorvat::test
