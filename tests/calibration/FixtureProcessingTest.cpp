// Port impedance conversion, de-embedding and embedding of measured points, through the range's
// per-point hook.
#include "calibration/FixtureProcessing.h"

#include "calibration/CalibratorTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

#include <numbers>
#include <sstream>

namespace zorvat::test {
namespace {

// One network's four S-parameters, written twice by WriteNetwork.
struct TwoPort {
    TComplex S11, S21, S12, S22;
};

class FixtureProcessingTest : public RangeFixture {
protected:
    // The environment member is built before this body runs, so the pointer set here is what the
    // ranges made by MakeLinear use as their per-point hook.
    FixtureProcessingTest() { RangeEnvironment().FixtureProcessing = &GetFixtureProcessing(); }

    // A two-port file of the same network at 50 and 500 MHz.
    std::string WriteNetwork(const std::string& name, const TwoPort& n) {
        std::ostringstream text;
        // 17 significant digits make each double read back exactly, which the 1e-12 tolerances
        // below depend on.
        text.precision(17);
        text << "# MHz S RI R 50\n";
        // The same values at both frequencies make the network constant between them, so any point
        // in that span gets exactly these S-parameters.
        for (double f : {50.0, 500.0}) {
            text << f;
            for (const TComplex& z : {n.S11, n.S21, n.S12, n.S22})
                text << ' ' << z.real() << ' ' << z.imag();
            text << '\n';
        }
        const std::string path = folder / name;
        WriteFileAtomic(path, text.str());
        return path;
    }

    // The point's values after the hook ran on measured S11 and S21.
    std::pair<TComplex, TComplex> Process(TRange& r, TComplex s11, TComplex s21) {
        // The values go in as the point's measured S11 and S21. PointMeasured runs the hook, and
        // the processed values are read back from the same point.
        r.SetPointValue(0, 1, s11);
        r.SetPointValue(1, 1, s21);
        r.PointMeasured(1);
        return {r.GetPointSParameter(0, 1), r.GetPointSParameter(1, 1)};
    }

    test::ScopedRangeEnvironment environment;
    test::ScopedDataFolder folder;
};

TEST_F(FixtureProcessingTest, PortImpedanceConversion) {
    // With port 0 at 75 ohm, r = (75 - 50) / 125 = 0.2 and S11' = (S11 - r) / (1 - r S11). For
    // example, 0 gives -0.2, -0.2 gives -0.4 / 1.04, and 0.2 gives 0, with S21 zero so port 1 adds
    // nothing.
    auto r = MakeLinear(100, 300, 3);
    r->SetZConvEnabled(true);
    EXPECT_FALSE(r->GetZConvActive()) << "both ports at the system impedance";
    EXPECT_EQ(Process(*r, TComplex(0.3, 0.1), TComplex(0.2, 0)).first, TComplex(0.3, 0.1));

    r->SetZConvValue(0, 75);
    ASSERT_TRUE(r->GetZConvActive());
    struct Case {
        double S11;
        double Want;
    };
    for (const Case& c : {Case{0, -0.2}, Case{-0.2, -0.4 / 1.04}, Case{0.2, 0}})
        EXPECT_NEAR(std::abs(Process(*r, TComplex(c.S11, 0), TComplex(0, 0)).first - c.Want), 0, 1e-8)
            << c.S11;

    // A port with its own system impedance stays; the other is converted both ways.
    r->SetZConvValue(0, 50);
    r->SetZConvValue(1, 25);
    const auto [s11, s21] = Process(*r, TComplex(0.3, 0.1), TComplex(0.5, 0.2));
    EXPECT_NEAR(std::abs(s11 - TComplex(0.3, 0.1)), 0, 1e-8);
    // Into a port of 25 ohm: S21' = S21 (1 - r1^2) a0 / a1 = S21 a1, with r1 = -1/3, a1 = 2 sqrt(1250) / 75.
    const double a1 = 2 * std::sqrt(50.0 * 25.0) / 75.0;
    EXPECT_NEAR(std::abs(s21 - TComplex(0.5, 0.2) * a1), 0, 1e-8);
}

// A thru of S21 = S12 = 1 leaves the point unchanged. The quarter-wave line has S21 = S12 = -j, so
// removing it divides S11 by (-j)(-j) = -1 and turns it round.
TEST_F(FixtureProcessingTest, DeembeddingAThruChangesNothingAndAQuarterWaveTurnsS11Round) {
    auto r = MakeLinear(100, 300, 3);
    r->SetDeembFile(0, WriteNetwork("thru.s2p", {0, 1, 1, 0}));
    r->SetDeembEnabled(0, true);
    ASSERT_TRUE(r->IsDeembeddingActive());
    const TComplex s11(0.3, -0.4), s21(0.6, 0.1);
    auto [a, b] = Process(*r, s11, s21);
    EXPECT_NEAR(std::abs(a - s11), 0, 1e-12);
    EXPECT_NEAR(std::abs(b - s21), 0, 1e-12);

    r->SetDeembFile(0, WriteNetwork("line90.s2p", {0, TComplex(0, -1), TComplex(0, -1), 0}));
    std::tie(a, b) = Process(*r, s11, s21);
    EXPECT_NEAR(std::abs(a + s11), 0, 1e-8);
}

TEST_F(FixtureProcessingTest, EmbeddingAnAttenuatorAndUndoingAFixture) {
    auto r = MakeLinear(100, 300, 3);
    // A matched 0.5 pad on port 0 adds its transmission on the way in and out: S11 becomes 0.5 *
    // 0.5 * S11 = 0.25 S11, and S21 becomes 0.5 S21.
    r->SetEmbFile(0, WriteNetwork("pad6.s2p", {0, 0.5, 0.5, 0}));
    r->SetEmbEnabled(0, true);
    const TComplex s11(0.3, -0.4), s21(0.6, 0.1);
    auto [a, b] = Process(*r, s11, s21);
    EXPECT_NEAR(std::abs(a - 0.25 * s11), 0, 1e-8);
    EXPECT_NEAR(std::abs(b - 0.5 * s21), 0, 1e-8);

    // De-embedding and then embedding the same two fixtures gives the device back (the fixture behind the
    // device is matched on its device side, where the unmeasured S22 would enter).
    const TwoPort fixture0{TComplex(0.1, 0.05), TComplex(0.8, -0.3), TComplex(0.8, -0.3),
                           TComplex(-0.05, 0.1)};
    const TwoPort fixture1{TComplex(0, 0), TComplex(0.1, 0.9), TComplex(0.1, 0.9), TComplex(0.07, 0)};
    for (std::int32_t port : {0, 1}) {
        const std::string file =
            WriteNetwork("fixture" + std::to_string(port) + ".s2p", port == 0 ? fixture0 : fixture1);
        r->SetDeembFile(port, file);
        r->SetEmbFile(port, file);
        r->SetDeembEnabled(port, true);
        r->SetEmbEnabled(port, true);
    }
    // The tolerance is 1e-7 because the result passes through a de-embedding and an embedding of
    // two fixtures.
    std::tie(a, b) = Process(*r, s11, s21);
    EXPECT_NEAR(std::abs(a - s11), 0, 1e-7);
    EXPECT_NEAR(std::abs(b - s21), 0, 1e-7);
}

TEST_F(FixtureProcessingTest, FilesSwitchesAndTheOffsetModeDecideActivation) {
    auto r = MakeLinear(100, 300, 3);
    // The log records the range's events, so an empty log shows that the first failed file left
    // the range untouched.
    EventLog log;
    log.Hook(*r);
    r->SetDeembEnabled(0, true);
    EXPECT_FALSE(r->GetDeembEnabled(0)) << "no data, no switch";
    EXPECT_THROW(r->SetDeembFile(0, folder / "missing.s2p"), EFileError);
    EXPECT_TRUE(log.Events.empty()) << "a first failed file changes nothing";
    EXPECT_EQ(r->GetDeembFile(0), "");

    const std::string file = WriteNetwork("pad.s2p", {0, 0.5, 0.5, 0});
    r->SetDeembFile(0, file);
    r->SetDeembEnabled(0, true);
    EXPECT_EQ(r->GetDeembFile(0), file);
    EXPECT_TRUE(r->IsDeembeddingActive());
    // After a failed file replaces a good one, the path is empty and the switch off. The following
    // Process shows 0.3 passing unchanged where the 0.5 pad would have scaled it.
    EXPECT_THROW(r->SetDeembFile(0, folder / "missing.s2p"), EFileError);
    EXPECT_EQ(r->GetDeembFile(0), "");
    EXPECT_FALSE(r->GetDeembEnabled(0));
    EXPECT_NEAR(std::abs(Process(*r, TComplex(0.3, 0), TComplex(0.2, 0)).first - 0.3), 0, 1e-12);

    r->SetEmbFile(1, file);
    r->SetEmbEnabled(1, true);
    r->SetZConvEnabled(true);
    r->SetZConvValue(0, 75);
    ASSERT_TRUE(r->IsEmbeddingActive());
    // Turning the offset mode on makes embedding and port conversion inactive while their settings
    // stay, so the point passes through exactly.
    r->SetFOMState(true);
    EXPECT_FALSE(r->IsEmbeddingActive());
    EXPECT_FALSE(r->GetZConvActive());
    EXPECT_EQ(Process(*r, TComplex(0.3, 0), TComplex(0.2, 0)).first, TComplex(0.3, 0));
}

// A file that gives no data turns the port's fixture off as before, and says so to the caller and the log:
// a fixture that silently stopped simulating would pass for one that works.
TEST_F(FixtureProcessingTest, AFixtureFileThatGivesNoDataIsReported) {
    // One file has no option line and one has an option line but no data lines. With the absent
    // file, these give the three reasons that must end each message.
    WriteFileAtomic(folder / "text.s2p", std::string_view("this is no Touchstone file\n1 2 3\n"));
    WriteFileAtomic(folder / "nodata.s2p", std::string_view("# MHz S RI R 50\n! nothing follows\n"));
    const struct {
        const char* File;
        const char* Reason;
    } cases[] = {
        {"text.s2p", "no usable option line"},
        {"nodata.s2p", "no Touchstone data"},
        {"missing.s2p", "No such file or directory"},
    };
    const std::string good = WriteNetwork("pad.s2p", {0, 0.5, 0.5, 0});
    // Each case runs for both de-embedding and embedding on port 1, with a good file loaded and
    // enabled first, so the failure must switch an active fixture off.
    for (const bool embedding : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.File) + (embedding ? " embedding" : " de-embedding"));
            auto r = MakeLinear(100, 300, 3);
            const auto load = [&](const std::string& file) {
                embedding ? r->SetEmbFile(1, file) : r->SetDeembFile(1, file);
            };
            load(good);
            embedding ? r->SetEmbEnabled(1, true) : r->SetDeembEnabled(1, true);
            std::vector<std::string> notes;
            // Only warnings are collected; the test expects exactly one, with the same text as the
            // thrown error.
            ScopedDiagHandler handler([&](std::string_view, DiagLevel level, std::string_view text) {
                if (level == DiagLevel::Warning)
                    notes.push_back(std::string(text));
            });
            const std::string message =
                "Cannot read Touchstone file \"" + folder / c.File + "\": " + c.Reason;
            test::ExpectErrorThat<EFileError>([&] { load(folder / c.File); },
                                              [&](const EFileError& e) { EXPECT_EQ(e.what(), message); });
            EXPECT_EQ(notes, std::vector<std::string>{message});
            EXPECT_FALSE(embedding ? r->GetEmbEnabled(1) : r->GetDeembEnabled(1));
            EXPECT_EQ(embedding ? r->GetEmbFile(1) : r->GetDeembFile(1), "");
        }
    }
}

} // namespace
} // namespace zorvat::test
