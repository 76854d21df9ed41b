/*
 * Exercises a trace's CSV export inside a scoped temporary data folder. It checks how file names
 * get their folder and extension, the exact text of each line for several display formats, the
 * one-point group delay and a failed write. SetUp builds a three-point view from 100 to 300 MHz
 * with one S11 log-magnitude trace, and tests rebuild the view when they need other points.
 */
#include "TraceTestSupport.h"

#include "model/TouchstoneWriter.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;

namespace zorvat::test {
namespace {

// Returns line n (counting from 0) of CRLF text without its terminator; the text must hold at
// least n CRLF terminators, for example n = 1 on three lines gives the second line.
std::string LineOf(const std::string& text, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < n; ++k)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

class CsvExportTest : public TraceFixture {
protected:
    void SetUp() override {
        MakeView(100, 300, 3);
        list().AddTrace(kModeS11, kFormatLogMag);
    }

    test::ScopedDataFolder data;
};

// A bare name goes into the CSV subfolder of the data folder with ".csv" added; a given folder is
// kept, and an existing extension such as ".txt" is left alone.
TEST_F(CsvExportTest, FileNamesGetTheCsvFolderAndExtension) {
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    trace().SaveCsvFile("trace1");
    EXPECT_TRUE(fs::is_regular_file(data / "CSV/trace1.csv"));
    fs::create_directories(data / "out");
    trace().SaveCsvFile(data / "out/plain");
    EXPECT_TRUE(fs::is_regular_file(data / "out/plain.csv"));
    trace().SaveCsvFile(data / "out/data.txt");
    EXPECT_TRUE(fs::is_regular_file(data / "out/data.txt"));
    // Names stored on the original platform separate folders with '\'.
    trace().SaveCsvFile(data.Path() + "\\out\\back");
    EXPECT_TRUE(fs::is_regular_file(data / "out/back.csv"));
}

TEST_F(CsvExportTest, LinesHoldTheDisplayedValuesInAutomationUnits) {
    // Point i is 0.1 turned by -90 degrees per point, so the magnitude is always 0.1.
    SetAllPoints([](std::int32_t i) { return std::polar(0.1, -std::numbers::pi / 2 * i); });
    const std::string path = data / "t.csv";
    trace().SaveCsvFile(path);
    std::string text = ReadText(path);
    // Log Mag: -20 dB and a zero imaginary part, each with its leading space where not negative.
    EXPECT_EQ(text, "1.00000000000E+08, -2.00000000E+01,  0.00000000E+00\r\n"
                    "2.00000000000E+08, -2.00000000E+01,  0.00000000E+00\r\n"
                    "3.00000000000E+08, -2.00000000E+01,  0.00000000E+00\r\n");

    trace().SetFormat(kFormatSmith);
    trace().SaveCsvFile(path);
    text = ReadText(path);
    // Point 1 is 0.1 at -90 degrees, i.e. (cos(-pi/2) * 0.1, -0.1); the tiny real part 6.12e-18 is
    // the rounding of that cosine.
    EXPECT_EQ(LineOf(text, 1), "2.00000000000E+08,  6.12323400E-18, -1.00000000E-01");

    // A linear phase of -3.6 degrees per MHz: 10 ns, written in seconds at the mean frequency.
    MakeView(100, 300, 201);
    list().AddTrace(kModeS11, kFormatGroupDelay);
    // 201 points from 100 to 300 MHz are 1 MHz apart, so -3.6 degrees per point is -3.6 degrees
    // per MHz, and 3.6 / 360 us = 10 ns; the first line is at (100 + 101) / 2 = 100.5 MHz.
    SetAllPoints([](std::int32_t i) { return std::polar(0.8, -3.6 * i * std::numbers::pi / 180); });
    trace().SaveCsvFile(path);
    text = ReadText(path);
    EXPECT_EQ(LineOf(text, 0).substr(0, 35), "1.00500000000E+08,  1.00000000E-08,");
}

TEST_F(CsvExportTest, OnePointGroupDelayIsZeroOnTheChartAndInTheFile) {
    TRange& r = range();
    RangeParam p = r.GetParam();
    p.SweepMode = kSweepSegment;
    // One segment from 500 to 500 MHz with one point leaves no neighbour for a phase slope, so
    // both the chart value and both file columns must be 0.
    r.SetParam(false, p, {{500, 500, 1, 10000, 0, -10}});
    ASSERT_EQ(r.GetPointCount(), 1);
    trace().SetFormat(kFormatGroupDelay);
    SetAllPoints([](std::int32_t) { return TComplex(0.3, 0.4); });
    EXPECT_EQ(trace().GetDisplayValue(0), 0.0);
    const std::string path = data / "one.csv";
    trace().SaveCsvFile(path);
    EXPECT_EQ(ReadText(path), "5.00000000000E+08,  0.00000000E+00,  0.00000000E+00\r\n");
}

TEST_F(CsvExportTest, AFileThatCannotBeWrittenIsAnErrorAndKeepsTheOldFile) {
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    const std::string path = data / "kept.csv";
    test::WriteText(path, "earlier file");
    {
        // Within this scope the write must throw EExportError, and afterwards the file must still
        // hold its earlier text.
        test::ScopedFileSizeLimit full(4); // the disk takes no new file
        EXPECT_THROW(trace().SaveCsvFile(path), EExportError);
    }
    EXPECT_EQ(ReadText(path), "earlier file");
}

} // namespace
} // namespace zorvat::test
