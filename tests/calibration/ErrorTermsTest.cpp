// Which method each channel gets, which standards it keeps, and what a computation leaves behind.
#include "calibration/CalibratorTestSupport.h"

namespace zorvat::test {
namespace {

// Works on the user calibration set with the fixture's kits; every store goes through one 10-point
// sweep from 100 to 1000 MHz, so point 4 is 500 MHz.
class ErrorTermsTest : public CalibratorFixture {
protected:
    ErrorTermsTest() : sweep(MakeLinear(100, 1000, 10)) {}

    // A plain reading per standard, as distinct as real standards read.
    static TComplex Reading(int s) {
        switch (s) {
        case kCalShort:
            return {-0.8, 0.2};
        case kCalOpen:
            return {0.85, -0.1};
        case kCalLoad:
            return {0.05, 0.02};
        default:
            return {0.3, 0.1};
        }
    }
    // Stores standard s on channel c with its plain reading; newly measured unless said otherwise.
    void Store(int s, int c, TDateTime t = 10.0, bool fresh = true) {
        StoreReading(s, c, Reading(s), t, fresh);
    }
    // Fills channel c of the shared sweep with one constant at every point, stores it as standard
    // s measured at time t, then sets its newly-measured mark.
    void StoreReading(int s, int c, TComplex value, TDateTime t = 10.0, bool fresh = true) {
        Fill(*sweep, c, [&](std::int32_t) { return value; });
        set().StoreStandard(s, c, t, *sweep);
        set().SetNewMark(s, c, fresh);
    }
    TCalibr& set() { return calibrator->UserCalibration(); }

    Owned<TRange> sweep;
};

TEST_F(ErrorTermsTest, AnIdealKitMeasuredIdeallyGivesIdealTerms) {
    kits->GetKits()->SelectKit(0); // no offsets, no parasitics: -1, +1, 0
    StoreReading(kCalShort, 0, TComplex(-1, 0));
    StoreReading(kCalOpen, 0, TComplex(1, 0));
    StoreReading(kCalLoad, 0, TComplex(0, 0));
    set().ComputeErrorTerms(0, 1, kMethodF1);
    ASSERT_TRUE(set().HasCalibration());
    // Exact equality: ideal readings of an ideal kit leave no rounding at any point.
    for (std::int32_t i = 0; i < set().Terms->GetCount(); ++i) {
        EXPECT_EQ(set().Terms->GetDirectivity(0, i), TComplex(0, 0));
        EXPECT_EQ(set().Terms->GetReflectionTracking(0, i), TComplex(1, 0));
        EXPECT_EQ(set().Terms->GetSourceMatch(0, i), TComplex(0, 0));
    }
}

TEST_F(ErrorTermsTest, SettlementKeepsAndDropsStandardsAsTheMethodNeeds) {
    struct Case {
        const char* What;
        std::vector<std::pair<int, bool>> Reflection; // standard, newly measured
        bool Thru;
        std::int32_t Requested;
        std::array<std::int32_t, 2> Methods;
        std::vector<int> KeptOnReflection;
    };
    // Each case stores reflection standards on channel 0 with their marks, optionally a thru on
    // channel 1, requests a method and checks the methods of both channels and which reflection
    // standards survive. RO keeps only open and load, and drops a load whose mark is cleared while
    // still giving RO; F1 without a load gives no method but keeps short and open; RT on channel 1
    // leaves F1 on channel 0.
    const Case cases[] = {
        {"RO drops an earlier short",
         {{kCalShort, true}, {kCalOpen, true}, {kCalLoad, true}},
         false,
         kMethodRO,
         {kMethodRO, kMethodNone},
         {kCalOpen, kCalLoad}},
        {"RO drops a load not measured again",
         {{kCalOpen, true}, {kCalLoad, false}},
         false,
         kMethodRO,
         {kMethodRO, kMethodNone},
         {kCalOpen}},
        {"RS drops the open",
         {{kCalShort, true}, {kCalOpen, true}},
         false,
         kMethodRS,
         {kMethodRS, kMethodNone},
         {kCalShort}},
        {"F1 without a load is no method",
         {{kCalShort, true}, {kCalOpen, true}},
         false,
         kMethodF1,
         {kMethodNone, kMethodNone},
         {kCalShort, kCalOpen}},
        {"RT keeps F1 on the reflection channel",
         {{kCalShort, true}, {kCalOpen, true}, {kCalLoad, true}},
         true,
         kMethodRT,
         {kMethodF1, kMethodRT},
         {kCalShort, kCalOpen, kCalLoad}},
        {"none drops everything",
         {{kCalShort, true}, {kCalOpen, true}},
         true,
         kMethodNone,
         {kMethodNone, kMethodNone},
         {}},
    };
    for (const Case& c : cases) {
        set().Clear();
        for (const auto& [s, fresh] : c.Reflection)
            Store(s, 0, 10, fresh);
        if (c.Thru)
            Store(kCalThru, 1);
        set().ComputeErrorTerms(0, 1, c.Requested);
        EXPECT_EQ(set().Method, c.Methods) << c.What;
        for (int s : {kCalShort, kCalOpen, kCalLoad}) {
            const bool kept = std::find(c.KeptOnReflection.begin(), c.KeptOnReflection.end(), s) !=
                              c.KeptOnReflection.end();
            EXPECT_EQ(set().HasStandard(s, 0), kept) << c.What << ", standard " << s;
        }
        // The set counts as calibrated exactly when its method pair differs from {0, 0}.
        EXPECT_EQ(set().HasCalibration(), c.Methods != (std::array<std::int32_t, 2>{0, 0})) << c.What;
    }
}

TEST_F(ErrorTermsTest, LeavingOnePathDropsTheStandardsOfTheOtherChannel) {
    const auto calibrateOnePath = [this] {
        set().Clear();
        for (int s : {kCalShort, kCalOpen, kCalLoad})
            Store(s, 0);
        Store(kCalThru, 1);
        set().ComputeErrorTerms(0, 1, kMethodOP);
        ASSERT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    };
    calibrateOnePath();
    // RT after OP drops the reflection standards but keeps the thru, which alone makes the RT terms.
    set().ComputeErrorTerms(0, 1, kMethodRT);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodRT}));
    EXPECT_FALSE(set().HasStandard(kCalShort, 0));
    EXPECT_TRUE(set().HasStandard(kCalThru, 1));
    ASSERT_TRUE(set().HasCalibration());
    // Each point's RT tracking comes from the thru reading alone through TCalibr::RespThruTerm at
    // that point's frequency, and is compared exactly.
    for (std::int32_t i = 0; i < set().Terms->GetCount(); ++i) {
        const double f = set().Terms->GetPointFrequency(i);
        EXPECT_EQ(set().Terms->GetTransmissionTracking(1, i), TCalibr::RespThruTerm(Reading(kCalThru), f))
            << "point " << i;
    }

    calibrateOnePath();
    set().ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodF1, kMethodNone}));
    EXPECT_FALSE(set().HasStandard(kCalThru, 1));

    // Without the transmission channel, OP changes no method and the terms are made again.
    calibrateOnePath();
    set().ComputeErrorTerms(0, -1, kMethodOP);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    EXPECT_TRUE(set().HasCalibration());
}

TEST_F(ErrorTermsTest, AComputationClearsTheMarksAndDatesTheSetByItsOldestStandard) {
    Store(kCalShort, 0, 45000.25);
    Store(kCalOpen, 0, 44000.5);
    Store(kCalLoad, 0, 46000.0);
    set().ComputeErrorTerms(0, 1, kMethodF1);
    // Of 45000.25, 44000.5 and 46000, the oldest time, 44000.5, dates the set.
    EXPECT_EQ(set().CalDate, 44000.5);
    EXPECT_EQ(set().KitLabel, Kit().GetName());
    for (int s = 0; s < kCalStandardCount; ++s)
        EXPECT_FALSE(set().IsNewlyMeasured(s, 0)) << s;
    EXPECT_TRUE(set().FullPort[0]);
    EXPECT_EQ(set().MethodName(0), "F1");
}

TEST_F(ErrorTermsTest, MethodsWithoutTheirStandardsAreNoMethods) {
    // A set read from a stream carries methods but no standards: recomputing it reads nothing absent.
    auto sweep2 = MakeLinear(100, 1000, 10);
    set().Terms = Create<TCalRange>(nullptr, *sweep2);
    set().Method = {kMethodOP, kMethodOP};
    set().ComputeErrorTerms(0, 1, 99);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodNone}));
    EXPECT_FALSE(set().HasCalibration());

    set().Method = {kMethodRO, kMethodRT};
    set().ComputeErrorTerms(0, 1, 99);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodNone}));
}

TEST_F(ErrorTermsTest, StandardsOnOtherPointsMakeNoMethod) {
    Store(kCalShort, 0);
    Store(kCalOpen, 0);
    // The same settings, rebuilt with a point left out: the copy is replaced, not written past its end.
    setup.Failing = {sweep->GetPointFrequency(4)};
    auto gapped = MakeLinear(100, 1000, 10);
    ASSERT_EQ(gapped->GetPointCount(), 9);
    Fill(*gapped, 0, [](std::int32_t) { return Reading(kCalLoad); });
    set().StoreStandard(kCalLoad, 0, 10, *gapped);
    set().SetNewMark(kCalLoad, 0, true);
    // Storing the open again on the gapped sweep replaces its 10-point copy with a 9-point one.
    Fill(*gapped, 0, [](std::int32_t) { return Reading(kCalOpen); });
    set().StoreStandard(kCalOpen, 0, 10, *gapped);
    EXPECT_EQ(set().GetStandard(kCalOpen, 0)->GetPointCount(), 9);
    EXPECT_TRUE(set().HasStandard(kCalShort, 0));
    set().ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(set().Method[0], kMethodNone);
    EXPECT_FALSE(set().HasCalibration());
    // RO uses the open and the load, which agree.
    set().SetNewMark(kCalLoad, 0, true);
    set().ComputeErrorTerms(0, 1, kMethodRO);
    EXPECT_EQ(set().Method[0], kMethodRO);
    ASSERT_TRUE(set().HasCalibration());
    // The terms follow the 9-point sweep of the open and load.
    EXPECT_EQ(set().Terms->GetCount(), 9);
}

// ---- Standards that cannot be told apart ----

// Everything a computation may change in a set.
struct SetState {
    // Held as a pointer, so the defaulted operator== compares it by address while the other
    // members are compared by value.
    const TCalRange* Terms;
    std::uint64_t Revision;
    TCalibr::StandardTable Standards;
    TCalibr::MarkTable HasData, NewMarks;
    std::array<std::int32_t, 2> Method;
    std::array<bool, 2> FullPort;
    TDateTime CalDate;
    std::string KitLabel;
    bool operator==(const SetState&) const = default;
};

SetState StateOf(const TCalibr& set) {
    return {set.Terms,  set.TermsRevision, set.Standards, set.HasData, set.NewMarks,
            set.Method, set.FullPort,      set.CalDate,   set.KitLabel};
}

// Refused, with the message; fails the test when the computation went through.
std::string Refusal(TCalibr& set, std::int32_t method) {
    try {
        set.ComputeErrorTerms(0, 1, method);
    } catch (const ECalibrationRefused& e) {
        return e.what();
    }
    ADD_FAILURE() << "computed method " << method;
    return {};
}

TEST_F(ErrorTermsTest, StandardsThatCannotBeToldApartAreRefusedAndChangeNothing) {
    const TComplex same(0.3, 0.1);
    const TComplex open = Reading(kCalOpen);
    struct Case {
        const char* What;
        std::int32_t Method;
        std::vector<std::pair<int, TComplex>> Readings;
        bool Thru;
        const char* Names;
    };
    const Case cases[] = {
        {"F1, one reading for all",
         kMethodF1,
         {{kCalShort, same}, {kCalOpen, same}, {kCalLoad, same}},
         false,
         "Open, Short and Load"},
        {"OP, one reading for all",
         kMethodOP,
         {{kCalShort, same}, {kCalOpen, same}, {kCalLoad, same}},
         true,
         "Open, Short and Load"},
        // The determinant of the three-standard system stays away from zero here; ER would be zero.
        {"F1, the load read as the open",
         kMethodF1,
         {{kCalShort, Reading(kCalShort)}, {kCalOpen, open}, {kCalLoad, open}},
         false,
         "Open and Load"},
        {"F1, the short within noise of the open",
         kMethodF1,
         {{kCalShort, open * std::polar(1.0, 1e-5)}, {kCalOpen, open}, {kCalLoad, Reading(kCalLoad)}},
         false,
         "Open and Short"},
        {"RO, the load read as the open",
         kMethodRO,
         {{kCalOpen, same}, {kCalLoad, same}},
         false,
         "Open and Load"},
        {"RS, the load read as the short",
         kMethodRS,
         {{kCalShort, same}, {kCalLoad, same}},
         false,
         "Short and Load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // An earlier one-path calibration is in force, with every standard stored.
        set().Clear();
        for (int st : {kCalShort, kCalOpen, kCalLoad})
            Store(st, 0);
        Store(kCalThru, 1);
        set().ComputeErrorTerms(0, 1, kMethodOP);
        ASSERT_TRUE(set().HasCalibration());
        // ER at point 3 (400 MHz) is kept so that the refusal is seen to leave the values of the
        // terms unchanged, not only the pointer.
        const TComplex er = set().Terms->GetReflectionTracking(0, 3);

        for (const auto& [st, value] : c.Readings)
            StoreReading(st, 0, value, 20.0);
        if (c.Thru)
            Store(kCalThru, 1, 20.0);
        const SetState before = StateOf(set());
        // The readings are constant over the sweep, so the first point that fails is 100 MHz.
        EXPECT_EQ(Refusal(set(), c.Method),
                  std::string("Calibration refused: ") + c.Names +
                      " cannot be told apart (first at 100 MHz); the previous correction stays");
        EXPECT_TRUE(StateOf(set()) == before) << "the set changed";
        EXPECT_EQ(set().Terms->GetReflectionTracking(0, 3), er);
    }
}

// Whether two readings are told apart depends on their difference against their size, not on the
// receivers' gain; the terms of standards told apart are the one-port formulas'.
TEST_F(ErrorTermsTest, TellingStandardsApartIsRelativeToTheirReadings) {
    // ml = ms * (1 + LoadFromShort), so |ml - ms| = LoadFromShort * |ms|, and the gain scales all
    // three readings: 1e-2 passes at gains 1 and 1e-6, while 1e-4 is refused at gains 1, 1e-6 and
    // 40.
    struct Case {
        TComplex Gain;
        double LoadFromShort; // the load reads as the short moved by this fraction of it
        bool Refused;
    };
    const Case cases[] = {
        {{1, 0}, 1e-2, false},
        {{1, 0}, 1e-4, true},
        {std::polar(1e-6, 2.0), 1e-2, false},
        {std::polar(1e-6, 2.0), 1e-4, true},
        {std::polar(40.0, -1.0), 1e-4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gain " + std::to_string(std::abs(c.Gain)) + ", load " +
                     std::to_string(c.LoadFromShort));
        set().Clear();
        const TComplex ms = c.Gain * Reading(kCalShort);
        const TComplex mo = c.Gain * Reading(kCalOpen);
        const TComplex ml = ms * (1.0 + c.LoadFromShort);
        StoreReading(kCalShort, 0, ms);
        StoreReading(kCalOpen, 0, mo);
        StoreReading(kCalLoad, 0, ml);
        if (c.Refused) {
            EXPECT_EQ(Refusal(set(), kMethodF1).find("Calibration refused: Short and Load "), 0u);
            EXPECT_FALSE(set().HasCalibration());
            continue;
        }
        set().ComputeErrorTerms(0, 1, kMethodF1);
        ASSERT_TRUE(set().HasCalibration());
        for (std::int32_t i = 0; i < set().Terms->GetCount(); ++i) {
            TComplex er, ed, es;
            // Accepted terms must match TCalibr::OnePortTerms on the same readings at each point's
            // frequency within 1e-12.
            TCalibr::OnePortTerms(ml, mo, ms, set().Terms->GetPointFrequency(i), er, ed, es);
            ExpectClose(set().Terms->GetReflectionTracking(0, i), er, 1e-12, "ER");
            ExpectClose(set().Terms->GetDirectivity(0, i), ed, 1e-12, "ED");
            ExpectClose(set().Terms->GetSourceMatch(0, i), es, 1e-12, "ES");
        }
    }
}

// One point suffices, and the kit's standards must differ as well as the readings: a short behind a
// quarter-wave offset at 500 MHz is the open there.
TEST_F(ErrorTermsTest, AKitWhoseShortIsItsOpenAtOnePointIsRefusedThere) {
    kits->GetKits()->SelectKit(0);
    TCalStd& shortStd = *kits->GetKits()->GetSelectedKit()->GetStandard(kStdShort);
    // The asserts that follow check the effect: the short equals the open within 1e-9 at 500 MHz,
    // and at 400 MHz the two differ by more than 0.5.
    shortStd.SetOffsetParam(0, 0.5e-9);
    shortStd.SetOffsetParam(1, 50);
    shortStd.SetOffsetParam(2, 0);
    ASSERT_LT(std::abs(Standard(kCalShort, 500) - Standard(kCalOpen, 500)), 1e-9);
    ASSERT_GT(std::abs(Standard(kCalShort, 400) - Standard(kCalOpen, 400)), 0.5);
    // Readings through a box of the standards as they really are: -1, +1 and 0.
    const ErrorBox box{{0.05, 0.01}, {0.9, -0.2}, {0.1, 0.05}, {1, 0}};
    // The readings are of the ideal -1, +1 and 0 through the box, so they differ; the refusal
    // comes from the kit's standards coinciding at 500 MHz.
    StoreReading(kCalShort, 0, box.Reflection(-1));
    StoreReading(kCalOpen, 0, box.Reflection(1));
    StoreReading(kCalLoad, 0, box.Reflection(0));
    EXPECT_EQ(Refusal(set(), kMethodF1),
              "Calibration refused: Open and Short cannot be told apart (first at 500 MHz); the previous "
              "correction stays");
    EXPECT_FALSE(set().HasCalibration());
    EXPECT_EQ(set().Method[0], kMethodNone);
    // The refused computation clears no marks, so the load is still newly measured.
    EXPECT_TRUE(set().IsNewlyMeasured(kCalLoad, 0));
}

} // namespace
} // namespace zorvat::test
