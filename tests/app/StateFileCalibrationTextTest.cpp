// The user calibration inside a state file, byte for byte: written as upper-case hexadecimal of its stream
// and read back into the same stream.
#include "AppTestSupport.h"

#include "app/StateFile.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/Utf.h"

namespace zorvat::test {
namespace {

class StateFileCalibrationTextTest : public ProgramFixture {
protected:
    std::string StatePath(const std::string& name) const { return data.Path() + "/State/" + name; }

    // A response calibration on the open standard of the demo instrument, the sweep on hold.
    void Calibrate() {
        ASSERT_TRUE(WaitFor([this] { return Main().GetStatusText(TStatusPanel::Ready) == "Ready"; }, 20000));
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
        ASSERT_TRUE(WaitFor([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000));
        int result = 0;
        ASSERT_TRUE(CalibratorModule->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; }));
        ASSERT_TRUE(WaitFor([&] { return result != 0; }, 20000));
        ASSERT_EQ(result, kCalSweepCompleted);
        CalibratorModule->UserCalibration().ComputeErrorTerms(0, 1, kMethodRO);
        ASSERT_TRUE(CalibratorModule->UserCalibration().HasCalibration());
    }

    // A loaded calibration is dated when it was loaded: the streams compared here carry one fixed date.
    static void FixDate() { CalibratorModule->UserCalibration().CalDate = 46000.5; }

    static std::vector<std::uint8_t> Stream() {
        FixDate();
        std::vector<std::uint8_t> stream;
        if (CalibratorModule->UserCalibration().HasCalibration())
            CalibratorModule->UserCalibration().SaveToStream(stream);
        return stream;
    }
};

TEST_F(StateFileCalibrationTextTest, TheStreamIsWrittenAsUpperHexAndReadBackExactly) {
    StartWindow();
    Calibrate();
    const std::vector<std::uint8_t> stream = Stream();
    ASSERT_FALSE(stream.empty());
    Main().SetSaveType(1);
    FixDate();
    Main().SaveState("withcal");
    const auto bytes = ReadBytes(StatePath("withcal.cfg"));

    // Decoded the plain way: the value is the stream's digits, upper case, nothing around them.
    IniFile plain;
    plain.SetText(DecodeText(bytes));
    EXPECT_TRUE(plain.ReadString("Network analyzer", "CalibrationData", "") == UpperHex(stream));
    // The whole file is the plain encoding of its text, and reads back to the same text.
    EXPECT_TRUE(EncodeUtf16(plain.GetText(), false, true) == bytes);
    IniFile loaded;
    loaded.LoadFromBytes(bytes);
    EXPECT_TRUE(loaded.GetText() == plain.GetText());

    CalibratorModule->ClearUserCalibration();
    Main().RecallState("withcal");
    EXPECT_TRUE(Stream() == stream) << "the recalled calibration differs from the saved one";
    FixDate();
    Main().SaveState("again");
    EXPECT_TRUE(ReadBytes(StatePath("again.cfg")) == bytes);
}

} // namespace
} // namespace zorvat::test
