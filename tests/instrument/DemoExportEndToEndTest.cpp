// Demo mode from end to end into files: a sweep through the real transport threads, exported as Touchstone
// files that the program's own fixture reader loads again, and as a CSV file of the displayed trace.
#include "DemoTestSupport.h"

#include "calibration/FixtParam.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "model/TouchstoneWriter.h"
#include "support/TestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace zorvat::test {
namespace {

// The fixture wires a scanner module, its link as the global scanner and a channel view, and
// counts sweep ends. The destructor drops them in reverse order: the view before its environment
// is reset, and the link before the module it was built from.
class DemoExportEndToEndTest : public DemoFixture {
protected:
    DemoExportEndToEndTest() : DemoFixture(77) {
        module = std::make_unique<TScannerModule>(MakeScanner);
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++sweepEnds; };
        scanner = GetScanner();
        link = std::make_unique<TScannerModuleLink>(*module);
        LinkToGlobalScanner(*link);
        RangeViewEnvironment().Scanner = link.get();
        view = std::make_unique<TRangeView>(nullptr);
    }

    ~DemoExportEndToEndTest() override {
        view.reset();
        RangeViewEnvironment() = TRangeViewEnvironment{};
        link.reset();
        module.reset();
    }

    std::unique_ptr<TScannerModule> module;
    TScanner* scanner = nullptr;
    std::unique_ptr<TScannerModuleLink> link;
    std::unique_ptr<TRangeView> view;
    int sweepEnds = 0;
    test::TempDir dir;
};

// Sets up a 101-point linear sweep from 100 to 6000. The fake clock is advanced past the connect
// settle time and command pause before the sweep starts, and point 50 must be nonzero before
// anything is written.
TEST_F(DemoExportEndToEndTest, ASweptChannelReadsBackFromItsFiles) {
    ASSERT_NE(scanner, nullptr);
    TRange& range = view->GetChannelRange();
    range.SetEnabled(true);
    RangeParam p = range.GetParam();
    p.SweepMode = kSweepLinear;
    p.MinFrequency = 100;
    p.MaxFrequency = 6000;
    p.NPoints = 101;
    range.SetParam(true, p, range.GetSegments());
    ASSERT_EQ(range.GetPointCount(), 101);

    scanner->Connect();
    ASSERT_TRUE(RunUntil([&] { return scanner->IsConnected(); }));
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
    module->Start(link->GetCurrentItem());
    ASSERT_TRUE(RunUntil([&] { return sweepEnds > 0; }));
    ASSERT_GT(std::abs(range.GetPointSParameter(0, 50)), 1e-3) << "the sweep measured the point";

    // Each format is written and then read back by the fixture reader. Frequencies must match
    // within 1e-9 relative and S11 within 1e-7 relative, and S12 must read back at most 1e-20.
    for (std::int32_t format : {kTouchRI, kTouchMA, kTouchDB}) {
        SCOPED_TRACE(format);
        const std::string path = dir / ("demo" + std::to_string(format) + ".s2p");
        WriteTouchstone(range, path, {.FileType = kTouchTwoPort, .DataFormat = format});
        TFixtParam data;
        data.LoadTwoPortFile(path);
        ASSERT_EQ(data.GetFrequencyCount(), range.GetPointCount());
        for (std::int32_t i = 0; i < range.GetPointCount(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_NEAR(data.GetFrequencies()[k], range.GetPointFrequency(i),
                        1e-9 * range.GetPointFrequency(i));
            const TComplex s11 = range.GetPointSParameter(0, i);
            EXPECT_LE(std::abs(data.GetS11()[k] - s11), 1e-7 * std::abs(s11)) << i;
            EXPECT_LE(std::abs(data.GetS12()[k]), 1e-20) << i;
        }
    }

    TMeasurement& trace = *view->GetMeasureList().GetTrace(0);
    const std::string csv = dir / "demo.csv";
    trace.SaveCsvFile(csv);
    std::ifstream in(csv, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::size_t lines = 0;
    // Counts CRLF line ends. One per point means every data line ends in CRLF and no other line
    // does.
    for (std::size_t pos = 0; (pos = text.str().find("\r\n", pos)) != std::string::npos; pos += 2)
        ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(trace.GetPointCount()));
}

} // namespace
} // namespace zorvat::test
