// Sweeps that an automation client waits for, against the program itself in demo mode with the emulator in
// real time: a calibration standard measured on one connection while a second one stops the scanner, and
// INIT;*OPC? before the data is read. Two real connections to the server on a free port.
#include "ScriptedProgramSupport.h"

#include "calibration/CalibratorDM.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <algorithm>
#include <memory>
#include <string>

namespace zorvat::test {
namespace {

class RemoteSweepWaitsTest : public ScriptedProgramFixture {
protected:
    void SetUp() override {
        pacing = nullptr;
        StartWindow();
        ASSERT_NE(Serve(), nullptr);
        first = ConnectClient();
        second = ConnectClient();
        // The demo instrument is attached once channel 1's sweeps complete.
        CountSweeps();
        ASSERT_TRUE(WaitFor([this] { return channel1Sweeps >= 1; }, kAnswerMs))
            << "the demo instrument sweeps";
    }

    std::unique_ptr<QTcpSocket> first;
    std::unique_ptr<QTcpSocket> second;
};

// 1601 points with a point delay of 1 ms: a sweep of about two seconds.
constexpr const char* kSlowSweep = "SENS1:SWE:POIN 1601;:SENS1:SWE:POIN:TIME 0.001";

TEST_F(RemoteSweepWaitsTest, WhatStopsTheScannerEndsAnotherClientsStandardMeasurementWith200) {
    for (const char* interruption : {"*RST", "SYST:PRES", "INIT:CONT 0", "TRIG:SEQ:SOUR BUS"}) {
        SCOPED_TRACE(interruption);
        ASSERT_EQ(Ask(*first, std::string("SYST:PRES;:SENS1:CORR:CLE;:") + kSlowSweep + ";*OPC?"), "1");
        Send(*first, "SENS1:CORR:COLL:ACQ:OPEN 1;:SYST:ERR?");
        ASSERT_TRUE(WaitFor([] { return CalibratorModule->IsCalibrationSweepRunning(); }, kAnswerMs));
        EXPECT_EQ(Ask(*second, std::string(interruption) + ";*OPC?"), "1");
        EXPECT_EQ(Answer(*first), "200,\"Execution error\"");
        EXPECT_FALSE(CalibratorModule->IsCalibrationSweepRunning());
        EXPECT_FALSE(CalibratorModule->UserCalibration().HasStandard(kCalOpen, 0));
        // The next measurement runs to its end, from either connection.
        EXPECT_EQ(Ask(*second, "SENS1:SWE:POIN 11;:SENS1:CORR:COLL:ACQ:OPEN 1;:SYST:ERR?"), "0,\"No error\"");
        EXPECT_TRUE(CalibratorModule->UserCalibration().HasStandard(kCalOpen, 0));
    }
}

TEST_F(RemoteSweepWaitsTest, InitThenOpcAnswersOnceTheSweepHasEndedAndTheDataAreItsOwn) {
    ASSERT_EQ(Ask(*first, std::string("INIT:CONT 0;:") + kSlowSweep + ";*OPC?"), "1");
    const int before = channel1Sweeps;
    Send(*first, "INIT:IMM;*OPC?");
    // The other connection is not held meanwhile.
    EXPECT_EQ(Ask(*second, "*OPC?"), "1");
    EXPECT_EQ(Answer(*first), "1");
    EXPECT_EQ(channel1Sweeps, before + 1) << "*OPC? answered before the sweep had ended";
    const std::string data = Ask(*first, "CALC1:SEL:DATA:FDAT?");
    EXPECT_EQ(std::count(data.begin(), data.end(), ','), 2 * 1601 - 1);
    // On hold, nothing changes the data any more: what was read was the whole new sweep.
    QTest::qWait(300);
    EXPECT_EQ(Ask(*second, "CALC1:SEL:DATA:FDAT?"), data);
    EXPECT_EQ(Ask(*first, "SYST:ERR?"), "0,\"No error\"");
}

} // namespace
} // namespace zorvat::test
