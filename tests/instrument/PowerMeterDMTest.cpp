/*
 * Exercises TPowerMeter against the stub VISA and sensor driver libraries; the fixture reads their
 * call logs and sets their fault switches. The tests cover clamped settings that only change while
 * not connected, connect and disconnect sequences for both sensor types, and the cleanup after
 * each failing step. They also cover libraries that cannot be loaded, the commands sent for a
 * reading, how the reply becomes watts or dBm, and how a reading under way ends at a disconnect or
 * a zeroing. Readings are asynchronous: Read starts one and runs the manual dispatcher until the
 * callback arrives, while statuses collects StatusText at every OnChange.
 */
#include "PowerMeterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorvat::test {
namespace {

TEST_F(PowerMeterTest, SettingsAreClampedAndOnlyChangeWhileNotReady) {
    EXPECT_EQ(PowerMeter, &*meter);
    EXPECT_EQ(meter->StatusText, "Not Ready");
    EXPECT_EQ(meter->SensorType, 0);
    EXPECT_EQ(meter->GpibBoard, 0);
    EXPECT_EQ(meter->GpibAddress, 7);
    EXPECT_EQ(meter->State, 0);

    // Each setter clamps into its range: address 0 to 31, board 0 to 7, type 0 to 1. OnChange
    // fires only when the stored value changes, so 31 right after 40 was stored as 31 fires
    // nothing, while 7 after that fires.
    enum Which { Type, Board, Address };
    const struct {
        Which which;
        int in, stored;
        bool fires;
    } cases[] = {
        {Address, 40, 31, true}, {Address, 31, 31, false}, {Address, 7, 7, true}, {Address, -2, 0, true},
        {Board, 9, 7, true},     {Board, -1, 0, true},     {Board, 0, 0, false},  {Type, 5, 1, true},
        {Type, -5, 0, true},     {Type, 0, 0, false},
    };
    for (const auto& c : cases) {
        // The trace shows the case by the enum's number: 0 for Type, 1 for Board, 2 for Address.
        SCOPED_TRACE(std::to_string(c.which) + ": " + std::to_string(c.in));
        statuses.clear();
        switch (c.which) {
        case Type:
            meter->SetSensorType(c.in);
            break;
        case Board:
            meter->SetGpibBoard(c.in);
            break;
        case Address:
            meter->SetGpibAddress(c.in);
            break;
        }
        // Ordered like the enum, so stored[c.which] picks the value the case set.
        const int stored[] = {meter->SensorType, meter->GpibBoard, meter->GpibAddress};
        EXPECT_EQ(stored[c.which], c.stored);
        EXPECT_EQ(statuses.size(), c.fires ? 1u : 0u);
    }

    // Once connected the setters change nothing and fire nothing; the table left all three values
    // at 0.
    ASSERT_TRUE(meter->Connect());
    statuses.clear();
    meter->SetSensorType(1);
    meter->SetGpibBoard(3);
    meter->SetGpibAddress(9);
    EXPECT_EQ(meter->SensorType, 0);
    EXPECT_EQ(meter->GpibBoard, 0);
    EXPECT_EQ(meter->GpibAddress, 0);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PowerMeterTest, SensorNames) {
    const struct {
        int type;
        const char* name;
    } rows[] = {{0, "R&&S NRP-Z"}, {1, "R&&S NRVS"}, {2, ""}, {-1, ""}};
    for (const auto& r : rows) {
        meter->SensorType = r.type;
        EXPECT_EQ(meter->GetSensorName(), r.name) << r.type;
    }
}

TEST_F(PowerMeterTest, NrpzConnectsOnceAndDisconnects) {
    // Connect reports Connecting then Ready and leaves one sensor session open.
    EXPECT_TRUE(meter->Connect());
    EXPECT_EQ(NrpzLog(), kNrpzConnectLog);
    EXPECT_EQ(meter->State, 1);
    EXPECT_EQ(statuses, (Strings{"Connecting", "Ready"}));
    EXPECT_EQ(NrpzOpen(), 1);
    EXPECT_EQ(meter->LastError, "");

    EXPECT_TRUE(meter->Connect()); // no library call
    EXPECT_EQ(NrpzLog(), kNrpzConnectLog);
    EXPECT_EQ(VisaLog(), "");

    // Disconnect adds a single close and returns to state 0.
    meter->Disconnect();
    EXPECT_EQ(NrpzLog(), std::string(kNrpzConnectLog) + "close\n");
    EXPECT_EQ(meter->State, 0);
    EXPECT_EQ(meter->StatusText, "Not Ready");
    EXPECT_EQ(NrpzOpen(), 0);
    statuses.clear();
    meter->Disconnect(); // not ready: nothing
    EXPECT_TRUE(statuses.empty());
}

// When init fails nothing is open, so no close follows. A failure at channel info or at averaging
// closes the session already opened. Every case reports Connecting then Not Ready and leaves an
// error text.
TEST_F(PowerMeterTest, NrpzConnectFailuresCloseWhatWasOpened) {
    const struct {
        const char* failing;
        bool closes;
    } cases[] = {{"init", false}, {"chan_info", true}, {"avg_configureAvgAuto", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Resets the stub each round so the previous case's fault and log do not carry over.
        nrpzLib.Get<void()>("rsnrpz_stub_reset")();
        NrpzFail(c.failing);
        statuses.clear();
        EXPECT_FALSE(meter->Connect());
        EXPECT_EQ(meter->State, 0);
        EXPECT_EQ(statuses, (Strings{"Connecting", "Not Ready"}));
        EXPECT_EQ(NrpzOpen(), 0);
        EXPECT_EQ(NrpzLog().ends_with("close\n"), c.closes) << NrpzLog();
        EXPECT_NE(meter->LastError, "");
    }
}

// Each case builds its own meter, so the fixture's meter and its status list play no part. The
// third case points the VISA name at the sensor driver stub, a library that loads but lacks
// viOpenDefaultRM.
TEST_F(PowerMeterTest, AMissingLibraryOnlyMakesConnectingFail) {
    const struct {
        int type;
        std::string visa, nrpz;
        const char* words;
    } cases[] = {
        {0, ZORVAT_VISA_STUB, "/nonexistent/librsnrpz.so", "Cannot load the NRP-Z driver library"},
        {1, "/nonexistent/libvisa.so", ZORVAT_RSNRPZ_STUB, "Cannot load the VISA library"},
        // A library without the functions is no better than none.
        {1, ZORVAT_RSNRPZ_STUB, ZORVAT_RSNRPZ_STUB, "has no function viOpenDefaultRM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TPowerMeter m;
        m.SensorType = c.type;
        m.VisaLibraryName = c.visa;
        m.NrpzLibraryName = c.nrpz;
        EXPECT_FALSE(m.Connect());
        EXPECT_EQ(m.State, 0);
        EXPECT_EQ(m.StatusText, "Not Ready");
        EXPECT_NE(m.LastError.find(c.words), std::string::npos) << m.LastError;
        // A reading fails as well, here asked for in dBm.
        EXPECT_FALSE(Read(m, 1000, true));
        bool result = true;
        // A zeroing without a loadable library still reports its failure through the callback, and
        // only asynchronously.
        m.Zero([&](bool ok) { result = ok; });
        EXPECT_TRUE(result); // never inside the call
        dispatcher.RunUntilIdle();
        EXPECT_FALSE(result);
    }
    // No driver call reached either stub's log in any case.
    EXPECT_EQ(NrpzLog(), "");
    EXPECT_EQ(VisaLog(), "");
}

// OnLibraryError fires once for a library that keeps failing to load, across three Connect calls
// and three readings. LastError carries the same message each time.
TEST_F(PowerMeterTest, ALibraryThatCannotBeLoadedIsToldOnce) {
    std::vector<std::string> told;
    meter->OnLibraryError = [&](TObject* sender, const std::string& message) {
        EXPECT_EQ(sender, &*meter);
        told.push_back(message);
    };
    meter->NrpzLibraryName = "/nonexistent/librsnrpz.so";
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(meter->Connect());
        EXPECT_FALSE(Read(*meter, 1000));
    }
    ASSERT_EQ(told.size(), 1u);
    // rfind from position 0 tests that the message starts with this prefix: the quoted path
    // followed by more text.
    EXPECT_EQ(told[0].rfind("Cannot load the NRP-Z driver library \"/nonexistent/librsnrpz.so\": ", 0), 0u)
        << told[0];
    EXPECT_EQ(meter->LastError, told[0]); // still there for the dialog at every attempt
    // Another library's failure is news.
    UseNrvs();
    // A different library that fails to load is reported again, making two messages.
    meter->VisaLibraryName = "/nonexistent/libvisa.so";
    EXPECT_FALSE(meter->Connect());
    EXPECT_EQ(told.size(), 2u);
}

// Correction frequencies are clamped to between 10 MHz and 18 GHz and sent in Hz: 5 MHz gives
// 10000000, 1000 MHz gives 1000000000, and 20000 MHz gives 18000000000.
TEST_F(PowerMeterTest, NrpzMeasuresAtTheClampedCorrectionFrequency) {
    const struct {
        double mhz;
        const char* correction;
    } cases[] = {{5, "10000000"}, {1000, "1000000000"}, {20000, "18000000000"}};
    NrpzWatts(2e-3);
    NrpzPolls(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mhz);
        const std::string before = NrpzLog();
        const std::optional<double> watts = Read(*meter, c.mhz);
        ASSERT_TRUE(watts);
        EXPECT_EQ(*watts, 2e-3);
        // Only the first reading connects, so only then does the connect log come first.
        const std::string expected = std::string(before.empty() ? kNrpzConnectLog : "") +
                                     "setCorrectionFrequency 1 " + c.correction +
                                     "\ninitiate\nfetchMeasurement 1\n";
        EXPECT_EQ(NrpzLog().substr(before.size()), expected);
        EXPECT_EQ(meter->State, 1);
    }
    EXPECT_EQ(VisaLog(), ""); // the NRP-Z never touches VISA
}

TEST_F(PowerMeterTest, DbmOfTheReadingsMagnitudeWithAFloor) {
    const struct {
        double watts, dBm;
    } cases[] = {{1e-3, 0.0}, {-1e-6, -30.0}, {0.0, -170.0}, {1e-25, -170.0}, {-0.0, -170.0}, {2.0, 33.0103}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        NrpzWatts(c.watts);
        const std::optional<double> dBm = Read(*meter, 1000, true);
        ASSERT_TRUE(dBm);
        // The floor keeps the result finite where the logarithm of zero is not.
        EXPECT_TRUE(std::isfinite(*dBm));
        EXPECT_NEAR(*dBm, c.dBm, 1e-4);
    }
}

// Each failing call in the measurement, or a measurement that never completes, closes the sensor
// and drops back to Not Ready with an error text. With polls set to -1 the stub never reports
// completion, and the reading gives up between 7000 and 7020 on the dispatcher clock after it
// began.
TEST_F(PowerMeterTest, AFailedNrpzMeasurementClosesTheSensor) {
    const struct {
        const char* failing;
        int polls;
    } cases[] = {
        {"initiate", 0},
        {"isMeasurementComplete", 0},
        {"fetchMeasurement", 0},
        {"", -1}, // never completes: gives up after 7 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        nrpzLib.Get<void()>("rsnrpz_stub_reset")();
        ASSERT_TRUE(meter->Connect());
        // An empty name means no call is set to fail.
        if (*c.failing != '\0')
            NrpzFail(c.failing);
        NrpzPolls(c.polls);
        statuses.clear();
        const std::uint64_t start = dispatcher.Now();
        EXPECT_FALSE(Read(*meter, 1000));
        EXPECT_EQ(meter->State, 0);
        EXPECT_EQ(statuses, Strings{"Not Ready"});
        EXPECT_EQ(NrpzOpen(), 0);
        EXPECT_TRUE(NrpzLog().ends_with("close\n")) << NrpzLog();
        EXPECT_NE(meter->LastError, "");
        if (c.polls < 0) {
            EXPECT_GT(dispatcher.Now() - start, 7000u);
            EXPECT_LE(dispatcher.Now() - start, 7020u);
        }
    }
}

// Board 2 and address 12 change only the resource string in the connect log. Two sessions stay
// open, the resource manager and the instrument, and Disconnect closes both.
TEST_F(PowerMeterTest, NrvsConnectSequence) {
    UseNrvs();
    meter->SetGpibBoard(2);
    meter->SetGpibAddress(12);
    ASSERT_TRUE(meter->Connect());
    std::string expected = kNrvsConnectLog;
    // 10 is the length of GPIB0::7::, the part replaced.
    expected.replace(expected.find("GPIB0::7::"), 10, "GPIB2::12::");
    EXPECT_EQ(VisaLog(), expected);
    EXPECT_EQ(VisaOpen(), 2);
    EXPECT_EQ(NrpzLog(), "");
    meter->Disconnect();
    EXPECT_EQ(VisaLog(), expected + kNrvsCloseLog);
    EXPECT_EQ(VisaOpen(), 0);
}

// Each failing step closes what was open, the instrument before the resource manager; a failing
// viOpenDefaultRM leaves nothing to close. The trailing space in viOpen keeps the prefix from
// matching viOpenDefaultRM.
TEST_F(PowerMeterTest, NrvsConnectFailuresCloseWhatWasOpened) {
    UseNrvs();
    const struct {
        const char* failing;
        const char* closing;
    } cases[] = {
        {"viOpenDefaultRM", ""},
        {"viOpen ", "viClose rm\n"},
        {"viWrite SP", "viClose instr\nviClose rm\n"},
        {"viRead", "viClose instr\nviClose rm\n"},
        {"viWrite N1", "viClose instr\nviClose rm\n"},
        {"viWrite KF1", "viClose instr\nviClose rm\n"},
        {"viSetAttribute", "viClose instr\nviClose rm\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        visaLib.Get<void()>("visa_stub_reset")();
        VisaFail(c.failing);
        EXPECT_FALSE(meter->Connect());
        EXPECT_EQ(meter->State, 0);
        EXPECT_EQ(meter->StatusText, "Not Ready");
        EXPECT_EQ(VisaOpen(), 0);
        const std::string log = VisaLog();
        // Takes the log from the failing call on, then skips that call's own line, leaving only
        // the closing calls.
        const std::string tail = log.substr(log.find(c.failing));
        EXPECT_EQ(tail.substr(tail.find('\n') + 1), c.closing) << log;
    }
}

// A reply is read as a dBm number, with leading blanks skipped and trailing text ignored, then
// turned into watts. -20 dBm is 1e-5 W, +3.0E1 is 30 dBm or 1 W, and a reply with no number counts
// as 0 dBm, 1e-3 W. At most 256 bytes are read, and a reported count beyond that is not used. A
// reportedCount of -1 makes the stub report what it copied.
TEST_F(PowerMeterTest, NrvsMeasuresAndReadsTheReplyAsDbm) {
    UseNrvs();
    const struct {
        std::string reply;
        std::int64_t reportedCount; // -1: what was copied
        double watts;
    } cases[] = {
        {" -20.0 dBm", -1, 1e-5},
        {"\t+3.0E1xyz", -1, 1.0},
        {"abc", -1, 1e-3}, // no number reads as 0 dBm
        {"", -1, 1e-3},
        {"-30" + std::string(297, ' '), -1, 1e-6},  // more than the buffer holds: 256 bytes read
        {"-30" + std::string(297, ' '), 257, 1e-6}, // a count beyond the buffer is not trusted
        {"-30" + std::string(297, ' '), 100000, 1e-6},
        {std::string(256, '1') + "-5", -1, HUGE_VAL}, // a number cut by the buffer still ends there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("reply \"" + c.reply + "\"");
        visaLib.Get<void()>("visa_stub_reset")();
        // Disconnects so each reading starts from a fresh connection.
        meter->Disconnect();
        VisaReply(c.reply.c_str());
        VisaReplyCount(c.reportedCount);
        const std::uint64_t start = dispatcher.Now();
        const std::optional<double> watts = Read(*meter, 1000);
        ASSERT_TRUE(watts);
        // A reply of 256 ones leaves no room in the buffer for the -5, so the value read is the
        // 256-digit number alone, and its watts overflow to infinity.
        if (std::isinf(c.watts))
            EXPECT_TRUE(std::isinf(*watts)) << *watts;
        else
            EXPECT_NEAR(*watts, c.watts, c.watts * 1e-12);
        EXPECT_EQ(dispatcher.Now() - start, 10u); // the meter's pause before the reply, on the dispatcher
        EXPECT_EQ(sleeper.TotalSlept(), 0u);      // nothing sleeps on the UI thread
        EXPECT_TRUE(VisaLog().ends_with("viWrite DF 1.000000e+09\\n\nviWrite X1\\n\nviRead 256\n"))
            << VisaLog();
    }
    EXPECT_EQ(NrpzLog(), ""); // the GPIB meter never touches the NRP-Z driver
}

// The DF command gives the frequency in Hz in exponent form with six decimals, so 14000.5 MHz
// becomes 1.400050e+10. Its write is set to fail for every case, yet each reading succeeds, so
// that failure is ignored.
TEST_F(PowerMeterTest, NrvsFrequencyCommandFormatAndItsIgnoredFailure) {
    UseNrvs();
    const struct {
        double mhz;
        const char* command;
    } cases[] = {{1000, "DF 1.000000e+09"}, {85, "DF 8.500000e+07"}, {14000.5, "DF 1.400050e+10"}};
    VisaFail("viWrite DF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(Read(*meter, c.mhz));
        EXPECT_NE(VisaLog().find(std::string("viWrite ") + c.command + "\\n\n"), std::string::npos);
    }
}

// A failing trigger write or reply read closes the meter with the full close sequence.
TEST_F(PowerMeterTest, AFailedNrvsMeasurementClosesTheMeter) {
    UseNrvs();
    for (const char* failing : {"viWrite X1", "viRead"}) {
        SCOPED_TRACE(failing);
        visaLib.Get<void()>("visa_stub_reset")();
        ASSERT_TRUE(meter->Connect());
        VisaFail(failing);
        statuses.clear();
        EXPECT_FALSE(Read(*meter, 1000));
        EXPECT_EQ(meter->State, 0);
        EXPECT_EQ(statuses, Strings{"Not Ready"});
        EXPECT_TRUE(VisaLog().ends_with(kNrvsCloseLog)) << VisaLog();
        EXPECT_EQ(VisaOpen(), 0);
    }
}

// Each case starts a reading and checks that it is still pending after 3000 for kSensorNrpz, or
// after 5 for kSensorNrvs, which is inside its 10 pause. It then disconnects or zeroes, and the
// reading ends with false within 20. A zeroing leaves the meter in state 2, a disconnect in state
// 0.
TEST_F(PowerMeterTest, AReadingWaitsOnTheDispatcherAndEndsAtADisconnectOrAZeroing) {
    const struct {
        int type;
        bool zero; // else disconnect
        int state; // afterwards
    } cases[] = {{TPowerMeter::kSensorNrpz, false, 0},
                 {TPowerMeter::kSensorNrvs, false, 0},
                 {TPowerMeter::kSensorNrpz, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.zero ? " zero" : " disconnect"));
        visaLib.Get<void()>("visa_stub_reset")();
        nrpzLib.Get<void()>("rsnrpz_stub_reset")();
        // Disconnects before switching the type, since the setters are ignored while connected.
        meter->Disconnect();
        meter->SetSensorType(c.type);
        NrpzPolls(-1); // the NRP-Z never finishes on its own
        ASSERT_TRUE(meter->Connect());
        std::optional<bool> result;
        meter->Measure(1000, [&](bool ok, double) { result = ok; });
        dispatcher.AdvanceBy(c.type == TPowerMeter::kSensorNrpz ? 3000 : 5);
        EXPECT_FALSE(result); // still measuring, and the UI thread never slept meanwhile
        EXPECT_EQ(sleeper.TotalSlept(), 0u);
        if (c.zero)
            meter->Zero({});
        else
            meter->Disconnect();
        const std::string nrpz = NrpzLog(), visa = VisaLog();
        dispatcher.AdvanceBy(20);
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
        // The reading touches the sensor no more, and leaves closing it to the disconnect or the zeroing.
        EXPECT_EQ(NrpzLog().find("isMeasurementComplete", nrpz.size()), std::string::npos) << NrpzLog();
        EXPECT_EQ(NrpzLog().find("close", nrpz.size()), std::string::npos) << NrpzLog();
        EXPECT_EQ(VisaLog(), visa);
        EXPECT_EQ(meter->State, c.state);
    }
}

} // namespace
} // namespace zorvat::test
