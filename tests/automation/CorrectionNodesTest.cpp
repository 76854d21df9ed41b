// SENSe:CORRection in-process: method requests with their port checks, the method in force per trace,
// computing and clearing, the coefficient arrays, the declared-only members, kits and the system
// impedance. Measuring standards without an instrument fails; the full remote calibration on a scripted
// instrument is RemoteCalibrationTest.
#include "InstrumentTestSupport.h"

#include "model/Format.h"

namespace zorvat::test {
namespace {

// Adds a way to put the user calibration's requests back to none between rows, since every row's
// expected slots are measured from that start.
class CorrectionNodesTest : public InstrumentAutomationFixture {
protected:
    // Both request slots go to kMethodNone and LastChannel to 0; without this a rejected row would
    // show the previous row's request.
    void ResetRequests() {
        User().RequestedMethod = {kMethodNone, kMethodNone};
        User().LastChannel = 0;
    }
};

TEST_F(CorrectionNodesTest, MethodRequestsCheckTheirPortsBeforeWriting) {
    // Per the rows, SOLT1 1 puts 4 into slot 0, RESP:OPEN 2, RESP:SHOR 3, RESP:THRU 2,1 puts 1
    // into slot 1 with LastChannel 1, and ERES 2,1 puts 5 into both slots; SOLT2 1,2 is accepted
    // and writes nothing.
    const struct {
        const char* Line;
        const char* Error; // nullptr: none
        std::array<std::int32_t, 2> Requested;
        std::int32_t Last;
        const char* Type;
    } cases[] = {
        {"SENS:CORR:COLL:METH:SOLT1 1", nullptr, {4, 0}, 0, "SOLT1"},
        {"SENS:CORR:COLL:METH:SOLT1 2", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:OPEN 1", nullptr, {2, 0}, 0, "RESPO"},
        {"SENS:CORR:COLL:METH:RESP:SHOR 1", nullptr, {3, 0}, 0, "RESPS"},
        {"SENS:CORR:COLL:METH:RESP:SHOR 0", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:THRU 2,1", nullptr, {0, 1}, 1, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:THRU 1,2", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:THRU 2,3", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:THRU 2", "220,\"Parameter error\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:RESP:THRU 2,1,1", "220,\"Parameter error\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:ERES 2,1", nullptr, {5, 5}, 1, "NONE"},
        {"SENS:CORR:COLL:METH:ERES 2,2", "220,\"Parameter error\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:ERES 1,2", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        // Only port 1 names a request slot beside port 2: nothing is written for another source port.
        {"SENS:CORR:COLL:METH:ERES 2,3", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:ERES 2,0", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COLL:METH:SOLT2 1,2", nullptr, {0, 0}, 0, "NONE"},
        {"SENS:CORR:COEF:METH:SOLT1 1", nullptr, {4, 0}, 0, "SOLT1"},
        {"SENS:CORR:COEF:METH:RESP:OPEN 1", nullptr, {2, 0}, 0, "RESPO"},
        // The coefficient twin holds only the receiver to port 2.
        {"SENS:CORR:COEF:METH:RESP:THRU 2,3", nullptr, {0, 1}, 1, "NONE"},
        {"SENS:CORR:COEF:METH:RESP:THRU 2,2", "220,\"Parameter error\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COEF:METH:RESP:THRU 3,1", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
        {"SENS:CORR:COEF:METH:ERES 2,1", nullptr, {5, 5}, 1, "NONE"},
        {"SENS:CORR:COEF:METH:ERES 2,5", "222,\"Data out of range\"", {0, 0}, 0, "NONE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // Reset per row, so a refused line is seen to write nothing: every refused row expects
        // {0,0}, LastChannel 0 and "NONE".
        ResetRequests();
        s.Run(c.Line);
        // A null Error means the queue must answer "0,\"No error\"", proving the line raised
        // nothing.
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
        EXPECT_EQ(User().RequestedMethod, c.Requested);
        EXPECT_EQ(User().LastChannel, c.Last);
        // In these rows TYPE answers from slot 0: 4 reads "SOLT1", 2 "RESPO", 3 "RESPS", while a
        // slot of 0, or 5 in both slots after ERES, reads "NONE".
        EXPECT_EQ(s.Run("SENS:CORR:COLL:METH:TYPE?"), c.Type);
    }
}

// The channel starts with one trace, so the two added make three and TYPE4 lies past the end.
TEST_F(CorrectionNodesTest, TypeReportsTheMethodInForcePerTraceAndNeverReadsPastTheTwoSlots) {
    TMeasureList& traces = TracesOf(0);
    traces.AddTrace(kModeAbsB, kFormatLogMag);
    traces.AddTrace(kModePower, kFormatLogMag);
    // The first slot holds kMethodF1 and the second kMethodOP, so the answer shows which slot a
    // trace's port reads.
    User().Method = {kMethodF1, kMethodOP};
    // User correction is switched on here; with it off, as after STAT 0 below, every trace reads
    // "NONE".
    calibrator->SetUserCorrectionOff(false);
    EXPECT_EQ(s.Run("SENS:CORR:TYPE?"), "SOLT1,1,1");
    // The expectation follows the second trace's port: GetPort 1 answers "1PATH,2,1" from the
    // second slot, any other port the first slot's "SOLT1,1,1".
    EXPECT_EQ(s.Run("SENS:CORR:TYPE2?"), traces.GetTrace(1)->GetPort() == 1 ? "1PATH,2,1" : "SOLT1,1,1");
    EXPECT_EQ(s.Run("SENS:CORR:TYPE3?"), "NONE,2,1"); // receiver R has no user calibration
    EXPECT_EQ(s.Run("SENS:CORR:TYPE4?"), "");
    // The fourth trace answers nothing and queues error 202 instead.
    EXPECT_EQ(s.NextError(), "202,\"Trace index out of range\"");
    s.Run("SENS:CORR:STAT 0");
    // Both queries of the compound line answer, joined by ';', and with correction off the method
    // reads "NONE".
    EXPECT_EQ(s.Run("SENS:CORR:TYPE1?;STAT?"), "NONE,1,1;0");
    // A negative value turns correction back on as well: it reads back as 1 and UserCorrectionOff
    // is cleared.
    s.Run("SENS:CORR:STAT -1");
    EXPECT_EQ(s.Run("SENS:CORR:STAT?"), "1");
    EXPECT_FALSE(calibrator->UserCorrectionOff);
}

TEST_F(CorrectionNodesTest, StandardsWithoutAnInstrumentFailAndStoreNothing) {
    // The fixture's scanner is no instrument link: every calibration sweep is lost at once.
    for (const char* line : {"SENS:CORR:COLL:ACQ:OPEN 1", "SENS:CORR:COLL:ACQ:SHOR 1",
                             "SENS:CORR:COLL:ACQ:LOAD 1", "SENS:CORR:COLL:ACQ:THRU 2,1"}) {
        SCOPED_TRACE(line);
        s.Run(line);
        // The pending dispatcher work lets the sweep be lost, after which the session must no
        // longer be waiting.
        dispatcher.RunPending();
        EXPECT_FALSE(s.session.IsWaiting());
        // Each lost measurement leaves the execution error and, per the loop below, stores no
        // standard on any channel.
        EXPECT_EQ(s.NextError(), "200,\"Execution error\"");
    }
    for (int st = 0; st < kCalStandardCount; ++st)
        for (int c = 0; c < kCalChannelCount; ++c)
            EXPECT_FALSE(User().HasStandard(st, c));

    const struct {
        const char* Line;
        const char* Error;
    } refused[] = {
        {"SENS:CORR:COLL:ACQ:OPEN 2", "222,\"Data out of range\""},
        {"SENS:CORR:COLL:ACQ:LOAD 0", "222,\"Data out of range\""},
        {"SENS:CORR:COLL:ACQ:THRU 1,2", "222,\"Data out of range\""},
        {"SENS:CORR:COLL:ACQ:THRU 2", "220,\"Parameter error\""},
        {"SENS:CORR:COLL:ACQ:ISOL 2,1", "0,\"No error\""},
    };
    // Port checks run before any sweep starts, so refused lines queue their error without waiting;
    // ISOL 2,1 is accepted with no error and no wait either.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Line);
        s.Run(c.Line);
        EXPECT_FALSE(s.session.IsWaiting());
        EXPECT_EQ(s.NextError(), c.Error);
    }
}

// Standards stored from a channel whose receivers read the given values, then computed.
class CoefficientDataTest : public CorrectionNodesTest {
protected:
    // Every point of channel `channel` gets `value` scaled by a gain rising 1% per point and
    // turned 0.02 rad per point, so point 10 holds value*1.1 at 0.2 rad; the terms thus differ
    // from point to point before the range is stored as the standard.
    void Store(int standard, int channel, TComplex value) {
        TRange& r = RangeOf(0);
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i)
            r.SetPointValue(channel, i, value * std::polar(1.0 + 0.01 * i, 0.02 * i));
        User().StoreStandard(standard, channel, 0, r);
    }
    void Calibrate() {
        // Short, open and load go on channel 0 and the thru on channel 1, the set stored before
        // the ERES 2,1 request and SAVE compute the terms.
        Store(kCalShort, 0, {-0.9, 0.1});
        Store(kCalOpen, 0, {0.95, -0.05});
        Store(kCalLoad, 0, {0.02, 0.01});
        Store(kCalThru, 1, {0.8, 0.3});
        // Requests are cleared first so only the ERES request is in force when SAVE runs.
        ResetRequests();
        s.Run("SENS:CORR:COLL:METH:ERES 2,1");
        s.Run("SENS:CORR:COLL:SAVE");
        // ASSERT in a helper returns only from the helper; the calling test carries on after a
        // failure here.
        ASSERT_EQ(s.NextError(), "0,\"No error\"");
        ASSERT_TRUE(User().HasCalibration());
    }
    // The answer as numbers.
    std::vector<double> Numbers(const std::string& line) {
        // find gives npos after the last comma, which min turns into text.size(), so the last
        // number is taken too; an empty answer gives an empty vector, and stod throws on a field
        // that is no number.
        std::vector<double> out;
        std::string text = s.Run(line);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find(',', start), text.size());
            out.push_back(std::stod(text.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }
};

TEST_F(CoefficientDataTest, TermsComeAsPairsOfTheTermTheWordNames) {
    // With nothing computed the query answers an empty array, not an error.
    EXPECT_EQ(s.Run("SENS:CORR:COEF:DATA? ES,1,1"), ""); // nothing computed: an empty array
    int changes = 0;
    TObject* sender = nullptr;
    // Counts change notices and keeps the last sender, to prove SAVE raises exactly one.
    calibrator->OnChange = [&](TObject* o) {
        ++changes;
        sender = o;
    };
    Calibrate();
    EXPECT_EQ(changes, 1);
    // The sender must be the `files` services object, reached through the interface and then cast
    // across to its TObject base.
    EXPECT_EQ(sender, dynamic_cast<TObject*>(static_cast<IMainServices*>(&files)));
    // After SAVE both channels hold kMethodOP in Method.
    EXPECT_EQ(User().Method, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    const TCalRange& terms = *User().Terms;
    const std::int32_t n = terms.GetPointCount();
    // At least two points are needed so the per-point comparison meets differing values.
    ASSERT_GT(n, 1);

    const struct {
        const char* Query;
        TComplex (TCalRange::*Term)(std::int32_t, std::int32_t) const; // nullptr: zeros
        std::int32_t Port;
    } cases[] = {
        {"SENS:CORR:COEF:DATA? ES,1,1", &TCalRange::GetSourceMatch, 0},
        {"SENS:CORR:COEF:DATA? ER,1,1", &TCalRange::GetReflectionTracking, 0},
        {"SENS:CORR:COEF:DATA? ED,1,1", &TCalRange::GetDirectivity, 0},
        {"SENS:CORR:COEF:DATA? ES,2,2", &TCalRange::GetSourceMatch, 1},
        {"SENS:CORR:COEF:DATA? ET,2,1", &TCalRange::GetTransmissionTracking, 1},
        {"SENS:CORR:COEF:DATA? EL,2,1", nullptr, 0},
        {"SENS:CORR:COEF:DATA? EX,2,1", nullptr, 0},
        {"SENS:CORR:COEF:DATA? es,1,1", nullptr, 0}, // words are case-sensitive
        {"SENS:CORR:COEF:DATA? XY,1,1", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query);
        const std::vector<double> got = Numbers(c.Query);
        // Each point gives two numbers, real then imaginary, so n points give 2n numbers.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(2 * n));
        for (std::int32_t i = 0; i < n; ++i) {
            const TComplex want = c.Term != nullptr ? (terms.*c.Term)(c.Port, i) : TComplex{};
            // Exact equality: each printed number must parse back to the very double the term
            // holds.
            EXPECT_EQ(got[static_cast<std::size_t>(2 * i)], want.real()) << i;
            EXPECT_EQ(got[static_cast<std::size_t>(2 * i + 1)], want.imag()) << i;
        }
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    // Some term is not zero, so the zero rows above say something.
    EXPECT_NE(terms.GetTransmissionTracking(1, 0), TComplex{});

    const struct {
        const char* Query;
        const char* Error;
    } refused[] = {
        {"SENS:CORR:COEF:DATA? ET,1,1", "220,\"Parameter error\""},
        {"SENS:CORR:COEF:DATA? ES,2,1", "220,\"Parameter error\""},
        {"SENS:CORR:COEF:DATA? ES,3,3", "222,\"Data out of range\""},
        {"SENS:CORR:COEF:DATA? ED,0,0", "222,\"Data out of range\""},
        {"SENS:CORR:COEF:DATA? ET,3,1", "222,\"Data out of range\""},
    };
    // ET with 1,1 and ES with 2,1 are port pairs the term does not take and raise 220; ports 0 or
    // 3 raise 222; either way the answer is empty.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Query);
        EXPECT_EQ(s.Run(c.Query), "");
        EXPECT_EQ(s.NextError(), c.Error);
    }
    // A put is checked for an array and stores nothing.
    const std::vector<double> before = Numbers("SENS:CORR:COEF:DATA? ES,1,1");
    // A put with data is accepted with no error yet changes nothing, as the unchanged read proves.
    s.Run("SENS:CORR:COEF:DATA ES,1,1,1,2,3,4");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    EXPECT_EQ(Numbers("SENS:CORR:COEF:DATA? ES,1,1"), before);
    // Called on the node directly, a scalar 2.0 where an array belongs raises code 220, which
    // ScpiGuard returns.
    const TScpiNode coefficient = ScpiPath({{"SENSe"}, {"CORRection"}, {"COEFficient"}});
    EXPECT_EQ(ScpiGuard([&] {
                  ScpiPut(coefficient, "DATA", {std::string("ES"), std::int32_t{1}, std::int32_t{1}}, 2.0);
              })->Code,
              220);
}

TEST_F(CoefficientDataTest, ClearDropsTheCalibrationButKeepsTheRequest) {
    Calibrate();
    // Clearing drops terms and Method but keeps RequestedMethod, so SAVE afterwards computes again
    // from the same request.
    s.Run("SENS:CORR:CLE");
    EXPECT_FALSE(User().HasCalibration());
    EXPECT_EQ(User().Method, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(User().RequestedMethod, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    EXPECT_EQ(s.Run("SENS:CORR:COEF:DATA? ES,1,1"), "");
    // Computing again without standards: both channels stay without a method.
    s.Run("SENS:CORR:COEF:SAVE");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    EXPECT_EQ(User().Method, (std::array<std::int32_t, 2>{0, 0}));
}

TEST_F(CoefficientDataTest, CollectClearForgetsTheMarksOnly) {
    Store(kCalOpen, 0, {0.9, 0});
    User().SetNewMark(kCalOpen, 0, true);
    // Collect clear forgets only the newly-measured mark; the stored standard stays.
    s.Run("SENS:CORR:COLL:CLE");
    EXPECT_FALSE(User().IsNewlyMeasured(kCalOpen, 0));
    EXPECT_TRUE(User().HasStandard(kCalOpen, 0));
}

TEST_F(CorrectionNodesTest, KitsAreSelectedRenamedResetAndTheirStandardsEdited) {
    TCalKits& list = *kits->GetKits();
    int changes = 0;
    kits->OnChange = [&](TObject*) { ++changes; };
    // SEL counts from 1, so SEL 3 picks list index 2, and the system impedance follows that kit's
    // load offset Z0 clamped to 5..250.
    s.Run("SENS:CORR:COLL:CKIT:SEL 3");
    EXPECT_EQ(s.Run("SENS:CORR:COLL:CKIT:SEL?"), "3");
    EXPECT_DOUBLE_EQ(kits->GetSystemZ0(),
                     std::clamp(list.GetKit(2)->GetStandard(kStdLoad)->GetOffsetZ0(), 5.0, 250.0));
    // Selections 0 and 15 are ignored without an error and keep kit 3 selected.
    for (const char* ignored : {"SENS:CORR:COLL:CKIT:SEL 0", "SENS:CORR:COLL:CKIT:SEL 15"}) {
        s.Run(ignored);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
        EXPECT_EQ(s.Run("SENS:CORR:COLL:CKIT:SEL?"), "3");
    }

    // The kit label notifies; a standard's label goes in silently.
    changes = 0;
    s.Run("SENS:CORR:COLL:CKIT:LAB 'My kit'");
    EXPECT_EQ(changes, 1);
    // The label is written with single quotes and read back in double quotes.
    EXPECT_EQ(s.Run("SENS:CORR:COLL:CKIT:LAB?"), "\"My kit\"");
    s.Run("SENS:CORR:COLL:CKIT:STAN2:LAB 'Open A'");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.GetKit(2)->GetStandard(kStdOpen)->GetName(), "Open A");

    const struct {
        const char* Member;
        double Value;
        double Stored;
        // Value is what is put over the wire and Stored what the standard holds: C0..C3 are scaled
        // by 1e-15, 1e-27, 1e-36, 1e-45, L0..L3 by 1e-12, 1e-24, 1e-33, 1e-42, while delay, Z0 and
        // loss are kept as given.
        double (*Read)(const TCalStd&);
    } fields[] = {
        {"C0", 1, 1e-15, [](const TCalStd& x) { return x.GetC(0); }},
        {"C1", 2, 2e-27, [](const TCalStd& x) { return x.GetC(1); }},
        {"C2", 3, 3e-36, [](const TCalStd& x) { return x.GetC(2); }},
        {"C3", 4, 4e-45, [](const TCalStd& x) { return x.GetC(3); }},
        {"L0", 5, 5e-12, [](const TCalStd& x) { return x.GetL(0); }},
        {"L1", 6, 6e-24, [](const TCalStd& x) { return x.GetL(1); }},
        {"L2", 7, 7e-33, [](const TCalStd& x) { return x.GetL(2); }},
        {"L3", 8, 8e-42, [](const TCalStd& x) { return x.GetL(3); }},
        {"DEL", 3e-11, 3e-11, [](const TCalStd& x) { return x.GetOffsetDelay(); }},
        {"Z0", 51, 51, [](const TCalStd& x) { return x.GetOffsetZ0(); }},
        {"LOSS", 2e9, 2e9, [](const TCalStd& x) { return x.GetOffsetLoss(); }},
    };
    // STAN3 is the load of the selected kit, as STAN2 above was its open; the node names no kit,
    // so it follows the selection.
    const TScpiNode stan = ScpiPath({{"SENSe"}, {"CORRection"}, {"COLLect"}, {"CKIT"}, {"STAN", 3}});
    for (const auto& f : fields) {
        SCOPED_TRACE(f.Member);
        // The table names DEL but the member is DELay, so put and get both use the full name.
        ScpiPut(stan, f.Member == std::string("DEL") ? "DELay" : f.Member, f.Value);
        EXPECT_DOUBLE_EQ(f.Read(*list.GetKit(2)->GetStandard(kStdLoad)), f.Stored);
        // Reading converts back, so each field answers the value put, not the stored one.
        EXPECT_DOUBLE_EQ(AsDouble(ScpiGet(stan, f.Member == std::string("DEL") ? "DELay" : f.Member)),
                         f.Value);
    }
    // The suffix-less STAN reads the short standard, and ARB? reuses the STAN path left by the
    // query before it.
    EXPECT_EQ(s.Run("SENS:CORR:COLL:CKIT:STAN4:TYPE?;:SENS:CORR:COLL:CKIT:STAN:TYPE?;ARB?"), "THRU;SHORt;0");

    // The node follows the kit selected at each call.
    s.Run("SENS:CORR:COLL:CKIT:SEL 1");
    EXPECT_DOUBLE_EQ(AsDouble(ScpiGet(stan, "Z0")), list.GetKit(0)->GetStandard(kStdLoad)->GetOffsetZ0());
    // RES resets the kit just selected, index 2, to its defaults, after which both order queries
    // read 0.
    s.Run("SENS:CORR:COLL:CKIT:SEL 3;RES");
    EXPECT_TRUE(list.GetKit(2)->IsDefault());
    EXPECT_EQ(s.Run("SENS:CORR:COLL:CKIT:ORD:LOAD2?;THRU? 1,2"), "0;0");
}

TEST_F(CorrectionNodesTest, ImpedanceIsClampedAndOnlyAChangeNotifies) {
    int changes = 0;
    kits->OnChange = [&](TObject*) { ++changes; };
    const struct {
        double Put;
        const char* Read;
    } cases[] = {{75, "75"}, {1, "5"}, {1000, "250"}, {50, "50"}};
    for (const auto& c : cases) {
        // std::to_string prints six decimals, as in "75.000000", and the answers are compared as
        // printed without them.
        s.Run("SENS:CORR:IMP:INP:MAGN " + std::to_string(c.Put));
        EXPECT_EQ(s.Run("SENS:CORR:IMP:INP:MAGN?"), c.Read);
    }
    EXPECT_EQ(changes, 4);
    // Putting the value already held, 50, raises no notice.
    s.Run("SENS:CORR:IMP:INP:MAGN 50");
    EXPECT_EQ(changes, 4);
}

TEST_F(CorrectionNodesTest, ExtensionAndReceiverAcceptEverythingAndKeepNothing) {
    // Any suffix and value are accepted with no error, and the reads below answer 0 regardless of
    // what was put.
    for (const char* line :
         {"SENS:CORR:EXT:STAT 1", "SENS:CORR:EXT:PORT7:TIME 1e-9", "SENS:CORR:EXT:PORT:LDC 3",
          "SENS:CORR:EXT:PORT2:LOSS3 1", "SENS:CORR:EXT:PORT:FREQ2 1e9", "SENS:CORR:EXT:PORT:INCL4:STAT 1",
          "SENS:CORR:REC0:STAT 1", "SENS:CORR:REC2:COLL:ACQ 1"}) {
        SCOPED_TRACE(line);
        s.Run(line);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    EXPECT_EQ(s.Run("SENS:CORR:EXT:STAT?;PORT:TIME?;INCL:STAT?;:SENS:CORR:REC:STAT?"), "0;0;0;0");
}

} // namespace
} // namespace zorvat::test
