// The three corrections of every point: switches, the method table, thresholds and terms that cannot be
// used at one calibration point.
#include "calibration/CalibratorTestSupport.h"

#include <limits>

namespace zorvat::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test writes terms straight into the calibrator's user or system set instead of computing
// them from standards, then checks what the corrections do with given readings.
class CorrectionTest : public CalibratorFixture {
protected:
    // Terms on the points of a linear sweep, every point holding the same terms until changed.
    TCalRange& MakeTerms(TCalibr& set, double start, double stop, std::int32_t points, const ErrorBox& box) {
        // With 100 to 200 MHz and 11 points, as every test here uses, the points fall every 10
        // MHz, so 150 MHz is point 5.
        auto sweep = MakeLinear(start, stop, points);
        // A new range on the sweep replaces whatever Terms the set held, so each call starts from
        // fresh points.
        set.Terms = Create<TCalRange>(nullptr, *sweep);
        for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i)
            SetTerms(*set.Terms, i, box);
        return *set.Terms;
    }
    // Reflection terms go on channel 0 and transmission tracking on channel 1, the channel pair
    // the correction calls here pass.
    static void SetTerms(TCalRange& terms, std::int32_t i, const ErrorBox& box) {
        TCalPoint& p = *terms.GetCalPoint(i);
        p.SetDirectivity(0, box.ED);
        p.SetReflectionTracking(0, box.ER);
        p.SetSourceMatch(0, box.ES);
        p.SetTransmissionTracking(1, box.ET);
    }

    // The aggregate order is ED, ER, ES, ET, as ErrorBox{box.ED, er, box.ES, box.ET} later relies
    // on. Source match and tracking are non-zero, so every factor of the full correction matters.
    const ErrorBox box{TComplex(0.1, -0.05), TComplex(0.8, 0.3), TComplex(0.05, 0.02), TComplex(0.6, -0.2)};
};

// No method is set: the cases differ only in which terms are zero and in FullPort, so the formula
// applied follows from those two.
TEST_F(CorrectionTest, MethodTableOfTheReflectionAndTransmissionCorrections) {
    const TComplex g(0.3, -0.4);
    const TComplex s21(0.5, 0.1);
    struct Case {
        const char* Name;
        ErrorBox Terms;
        bool FullPort;
        TComplex M11, M21;       // measured
        TComplex Want11, Want21; // corrected
    };
    // With ES and ET zero, only ED and ER act, so (M - ED) / ER must give back g = 0.3 - 0.4i
    // exactly enough for 1e-12.
    const ErrorBox response{TComplex(0.1, 0), TComplex(0.8, 0.3), TComplex(0, 0), TComplex(0, 0)};
    // Only ET is non-zero, so S11 passes as measured and S21, read as ET * s21, comes back as s21
    // after division by 0.6 - 0.2i.
    const ErrorBox rtOnly{TComplex(0, 0), TComplex(0, 0), TComplex(0, 0), TComplex(0.6, -0.2)};
    const Case cases[] = {
        {"F1 and OP with the reference receiver", box, true, box.Reflection(g), box.Transmission(s21, g), g,
         s21},
        {"OP without the reference receiver: no source-match factor", box, false, box.Reflection(g),
         box.ET * s21, g, s21},
        {"RO or RS: (M - ED) / ER", response, true, response.Reflection(g), s21, g, s21},
        {"RT only: M11 unchanged, M21 / ET", rtOnly, true, g, rtOnly.ET * s21, g, s21},
    };
    for (const Case& c : cases) {
        TCalibr& set = calibrator->UserCalibration();
        // Clearing between cases keeps the terms and FullPort of one case out of the next.
        set.Clear();
        MakeTerms(set, 100, 200, 11, c.Terms);
        set.FullPort = {c.FullPort, c.FullPort};
        TComplex m11 = c.M11, m21 = c.M21;
        // Reflection channel 0, transmission channel 1, at 150 MHz, which is a calibration point,
        // so no interpolation enters; m11 and m21 are corrected in place.
        calibrator->ApplyUserCorrection(0, m11, m21, 1, 150);
        ExpectClose(m11, c.Want11, 1e-12, std::string(c.Name) + ": S11");
        ExpectClose(m21, c.Want21, 1e-12, std::string(c.Name) + ": S21");
    }
}

TEST_F(CorrectionTest, SwitchesAndAbsentChannels) {
    MakeTerms(calibrator->UserCalibration(), 100, 200, 11, box);
    MakeTerms(calibrator->SystemCalibration(), 100, 200, 11, box);
    calibrator->UserCalibration().FullPort = {true, true};
    calibrator->SystemCalibration().FullPort = {true, true};
    const TComplex g(0.2, 0.1);
    const TComplex m11 = box.Reflection(g);

    // With the user correction off, the user and response corrections return their inputs
    // untouched, while the system set, holding the same terms, still corrects.
    calibrator->SetUserCorrectionOff(true);
    TComplex a = m11, b = TComplex(0.3, 0);
    calibrator->ApplyUserCorrection(0, a, b, 1, 150);
    EXPECT_EQ(a, m11);
    TComplex va(2, 0), vr(3, 0), vb(4, 0);
    // Point 5 is 150 MHz; a response term there would change va, so va staying 2 shows that the
    // switch stopped the correction, not a lack of terms.
    calibrator->UserCalibration().Terms->GetCalPoint(5)->SetResponseTerm(0, TComplex(0.5, 0));
    calibrator->ApplyResponseCorrection(0, va, vr, 2, vb, 1, 150);
    EXPECT_EQ(va, TComplex(2, 0));
    calibrator->ApplySystemCorrection(0, a, b, 1, 150);
    ExpectClose(a, g, 1e-12, "the system correction still applies");

    calibrator->SetUserCorrectionOff(false);
    calibrator->SetSystemCorrectionOff(true);
    a = m11;
    calibrator->ApplySystemCorrection(0, a, b, 1, 150);
    EXPECT_EQ(a, m11);

    // Negative channels leave their values alone; a channel beyond the terms' two is no channel.
    a = m11;
    b = TComplex(0.3, 0);
    // Channel -1 for both reflection and transmission leaves a and b as they were.
    calibrator->ApplyUserCorrection(-1, a, b, -1, 150);
    EXPECT_EQ(a, m11);
    EXPECT_EQ(b, TComplex(0.3, 0));
    // Channel 2 lies beyond the two channels the terms hold, so it counts as no channel and a
    // keeps its reading.
    calibrator->ApplyUserCorrection(2, a, b, 7, 150);
    EXPECT_EQ(a, m11);
}

TEST_F(CorrectionTest, TheLoadOfTheCalibrationReadsAsAPerfectMatch) {
    MakeTerms(calibrator->UserCalibration(), 100, 200, 11, box);
    // M11 equal to ED is a perfect match: the correction gives 0, not the raw directivity.
    TComplex m11 = box.ED, m21(0, 0);
    calibrator->ApplyUserCorrection(0, m11, m21, 1, 150);
    // Exact equality: a reading equal to ED must correct to exactly 0, not merely near it.
    EXPECT_EQ(m11, TComplex(0, 0));
}

TEST_F(CorrectionTest, TermsThatAreNotFiniteAtOnePointSpoilNoNeighbour) {
    TCalibr& set = calibrator->UserCalibration();
    set.FullPort = {true, true};
    TCalRange& terms = MakeTerms(set, 100, 200, 11, box); // points every 10 MHz
    const ErrorBox broken{TComplex(kNaN, kNaN), TComplex(kNaN, kNaN), TComplex(kNaN, kNaN),
                          TComplex(kNaN, kNaN)};
    SetTerms(terms, 3, broken); // 130 MHz
    SetTerms(terms, 9, broken); // 190 MHz, just below the last point
    const TComplex g(-0.2, 0.45);
    const TComplex s21(0.7, -0.1);
    struct Case {
        double F;
        bool Corrected;
    };
    // 120 and 140 MHz are sound points beside the broken 130; 135 lies between 130 and 140 and so
    // needs the broken point; 180 and 200 are sound points on either side of the broken 190.
    // Uncorrected readings come back unchanged, not as NaN.
    for (const Case& c : {Case{120, true}, Case{130, false}, Case{135, false}, Case{140, true},
                          Case{180, true}, Case{190, false}, Case{200, true}}) {
        TComplex m11 = box.Reflection(g), m21 = box.Transmission(s21, g);
        calibrator->ApplyUserCorrection(0, m11, m21, 1, c.F);
        const std::string where = "at " + std::to_string(c.F) + " MHz";
        if (c.Corrected) {
            ExpectClose(m11, g, 1e-12, where);
            ExpectClose(m21, s21, 1e-12, where);
        } else {
            EXPECT_EQ(m11, box.Reflection(g)) << where;
            EXPECT_EQ(m21, box.Transmission(s21, g)) << where;
        }
    }
}

TEST_F(CorrectionTest, OnePointOfTermsHoldsEverywhereAndNoneCorrectsNothing) {
    TCalibr& set = calibrator->UserCalibration();
    set.FullPort = {true, true};
    MakeTerms(set, 100, 200, 11, box);
    // Leave only the point at 150 MHz.
    while (set.Terms->GetCount() > 1) {
        // Removes from the end while more than six points remain, then from the front: 200 down to
        // 160 MHz go first, then 100 up to 140, leaving 150. The loop ends only because Free takes
        // the item out of the range.
        TFObject* p = set.Terms->GetItem(set.Terms->GetCount() > 6 ? set.Terms->GetCount() - 1 : 0);
        Free(p);
    }
    ASSERT_EQ(set.Terms->GetCount(), 1);
    const TComplex g(0.1, 0.6);
    // 90 and 3000 MHz lie outside the single point, so its terms apply at any frequency.
    for (double f : {90.0, 150.0, 3000.0}) {
        TComplex m11 = box.Reflection(g), m21 = box.Transmission(TComplex(0.5, 0), g);
        calibrator->ApplyUserCorrection(0, m11, m21, 1, f);
        ExpectClose(m11, g, 1e-12, "one point at " + std::to_string(f));
        ExpectClose(m21, TComplex(0.5, 0), 1e-12, "one point at " + std::to_string(f));
    }
    // With no points left, neither the user nor the response correction changes anything.
    set.Terms->Clear();
    TComplex m11 = box.Reflection(g), m21(0.5, 0);
    calibrator->ApplyUserCorrection(0, m11, m21, 1, 150);
    EXPECT_EQ(m11, box.Reflection(g));
    TComplex va(2, 0), vr(3, 0), vb(4, 0);
    calibrator->ApplyResponseCorrection(0, va, vr, 2, vb, 1, 150);
    EXPECT_EQ(va, TComplex(2, 0));
}

TEST_F(CorrectionTest, ResponseTermsScaleEachReceiver) {
    TCalibr& set = calibrator->UserCalibration();
    MakeTerms(set, 100, 200, 11, ErrorBox{});
    for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
        TCalPoint& p = *set.Terms->GetCalPoint(i);
        p.SetResponseTerm(0, TComplex(0.5, 0));
        p.SetThruTerm(1, TComplex(0.25, 0));
        p.SetExtraTerm(TComplex(2, 0));
    }
    TComplex va(1, 0), vr(1, 0), vb(1, 0);
    // va is on channel 0, vr on channel 2 and vb on channel 1: va is divided by the response term
    // 0.5 (1 to 2), vb by the thru term 0.25 (1 to 4) and vr by the extra term 2 (1 to 0.5).
    calibrator->ApplyResponseCorrection(0, va, vr, 2, vb, 1, 150);
    EXPECT_EQ(va, TComplex(2, 0));
    EXPECT_EQ(vb, TComplex(4, 0));
    EXPECT_EQ(vr, TComplex(0.5, 0));
    // Absent channels keep their readings.
    va = vr = vb = TComplex(1, 0);
    calibrator->ApplyResponseCorrection(-1, va, vr, -1, vb, -1, 150);
    EXPECT_EQ(va, TComplex(1, 0));
    EXPECT_EQ(vr, TComplex(1, 0));
    EXPECT_EQ(vb, TComplex(1, 0));
}

TEST_F(CorrectionTest, BetweenCalibrationPointsTheTermsAreInterpolated) {
    TCalibr& set = calibrator->UserCalibration();
    TCalRange& terms = MakeTerms(set, 100, 200, 11, box);
    ErrorBox other = box;
    other.ER = TComplex(0.4, 0.9);
    // Only point 4 (140 MHz) has another ER. The reading at 135 MHz is built from the interpolated
    // ER and the box's other terms, so the correction recovers g only if it interpolates as
    // InterpolateTerms does.
    SetTerms(terms, 4, other); // 140 MHz
    TComplex er, ed, es, et;
    terms.InterpolateTerms(0, 1, 135, er, ed, es, et);
    const TComplex g(0.25, 0.1);
    TComplex m11 = ErrorBox{box.ED, er, box.ES, box.ET}.Reflection(g), m21(0, 0);
    calibrator->ApplyUserCorrection(0, m11, m21, 1, 135);
    // Confirms that 135 MHz really falls under the changed point, so the test cannot pass on
    // unchanged terms.
    EXPECT_NE(er, box.ER);
    ExpectClose(m11, g, 1e-9, "halfway");
}

TEST_F(CorrectionTest, SweepsAfterTheFirstReadTheirTermsAndNewTermsAreNeverTakenForOld) {
    TCalibr& set = calibrator->UserCalibration();
    set.FullPort = {true, true};
    TCalRange& terms = MakeTerms(set, 100, 200, 11, box);
    for (std::int32_t i = 0; i < terms.GetCount(); ++i) {
        ErrorBox b = box;
        // Point i scales ER by 1 + 0.01i and turns it by 0.2i radians, so terms read from the
        // wrong point would change the result.
        b.ER *= std::polar(1.0 + 0.01 * i, 0.2 * i);
        SetTerms(terms, i, b);
    }
    // Two channels sweeping in turn, between and on the calibration points.
    std::vector<double> first, second;
    for (int k = 0; k < 40; ++k) {
        first.push_back(100.5 + 2.4 * k);
        second.push_back(101 + 2.5 * k);
    }
    const TComplex measured(0.3, -0.2);
    // Pushes m11 then m21 for each frequency, so entry 2k is S11 at freqs[k].
    const auto sweep = [&](const std::vector<double>& freqs) {
        std::vector<TComplex> out;
        for (double f : freqs) {
            TComplex m11 = measured, m21(0.4, 0.1);
            calibrator->ApplyUserCorrection(0, m11, m21, 1, f);
            out.push_back(m11);
            out.push_back(m21);
        }
        return out;
    };
    const auto a = sweep(first);
    const auto b = sweep(second);
    // Alternating the two frequency lists over three more rounds must give bit-identical results
    // each time.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(sweep(first), a) << round;
        EXPECT_EQ(sweep(second), b) << round;
    }
    // The same values as the interpolation gives on its own.
    TComplex er, ed, es, et;
    terms.InterpolateTerms(0, 1, first[7], er, ed, es, et);
    // a[14] is S11 at first[7] = 100.5 + 7 * 2.4 = 117.3 MHz, and must equal exactly the one-port
    // correction with the terms from InterpolateTerms.
    EXPECT_EQ(a[14], (measured - ed) / (er + es * (measured - ed)));

    // New terms, wherever they are allocated, are used at once.
    set.Clear();
    const ErrorBox other{TComplex(-0.1, 0), TComplex(0.5, 0.5), TComplex(0, 0.1), TComplex(1, 0)};
    MakeTerms(set, 100, 200, 11, other);
    const TComplex g(0.2, 0.3);
    TComplex m11 = other.Reflection(g), m21(0, 0);
    // At 100.5 MHz, a frequency already swept, the correction must use the terms made after Clear
    // and nothing kept from the earlier sweeps.
    calibrator->ApplyUserCorrection(0, m11, m21, 1, first[0]);
    ExpectClose(m11, g, 1e-12, "after new terms");
}

} // namespace
} // namespace zorvat::test
