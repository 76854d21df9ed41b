// The scanner against the emulator of demo mode, through the real transport threads: connection through
// the boot-then-running identities, one sweep, and the values that come back.
#include "DemoTestSupport.h"

#include <chrono>
#include <cmath>

namespace zorvat::test {
namespace {

class ScannerDemoTest : public DemoFixture {
protected:
    ScannerDemoTest() : DemoFixture(12345) {
        scanner = CreateOwned<TScanner>(nullptr);
        scanner->OnNotice = [this](TObject*) { ++notices; };
        scanner->OnConnected = [this](TObject*) { ++connects; };
        scanner->OnSweepEnd = [this](TObject*) { ++sweepEnds; };
    }

    ~ScannerDemoTest() override {
        scanner.reset(); // joins the transport threads before the emulator goes
    }

    Owned<TScanner> scanner;
    int notices = 0;
    int connects = 0;
    int sweepEnds = 0;
};

TEST_F(ScannerDemoTest, ConnectsThroughBootIdentityAndSweepsTheEmulatorTable) {
    auto* range = Create<TRange>(scanner.get());
    RangeParam p = range->GetParam();
    p.MinFrequency = 100;
    p.MaxFrequency = 1400;
    p.NPoints = 201;
    range->SetParam(true, p, range->GetSegments());
    range->SetEnabled(true);
    ASSERT_EQ(range->GetPointCount(), 201);

    scanner->Connect();
    // Boot identity: the firmware goes in and the instrument re-enumerates; the device change brings the
    // running identity and the connection.
    EXPECT_TRUE(emulator->IsFirmwareLoaded());
    EXPECT_FALSE(scanner->IsConnected());
    ASSERT_TRUE(RunUntil([&] { return scanner->IsConnected(); }));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_EQ(connects, 0);
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
    ASSERT_EQ(connects, 1);
    EXPECT_FALSE(scanner->IsStandby());

    scanner->StartItem(0);
    ASSERT_TRUE(RunUntil([&] { return sweepEnds > 0; }));
    // Nothing else arrives that could end it twice.
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);

    // Noise at 10 kHz is at most 0.0025 / 80 per part; the tuning error of a point moves the table
    // value by far less.
    const double bound = 2 * 0.0025 / 80 + 1e-6;
    const TEmulationTable& table = emulator->GetTable();
    ASSERT_FALSE(table.Empty());
    for (std::int32_t i = 0; i < range->GetPointCount(); ++i) {
        const double f = range->GetPointFrequency(i);
        const EmulatedResponse e = table.Lookup(f);
        const TComplex expected = std::polar(std::pow(10.0, 0.05 * e.LevelA), e.PhaseA);
        const TComplex measured = range->GetPointSParameter(0, i);
        ASSERT_LE(std::abs(measured - expected), bound) << "point " << i << " at " << f << " MHz";
        ASSERT_NEAR(std::abs(range->GetPointReference(i)), 1.0, 1e-6) << "point " << i;
    }
    EXPECT_EQ(range->GetCurrentPoint(), 200);
}

} // namespace
} // namespace zorvat::test
