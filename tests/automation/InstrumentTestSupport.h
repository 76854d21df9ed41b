// The instrument-side nodes in-process: the automation fixture with the calibration kits and the
// calibrator, a main window that keeps the print and file options and records its file operations, and
// a fake computer clock.
#pragma once

#include "AutomationTestSupport.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "model/Complex.h"
#include "platform/LocalClock.h"

#include <filesystem>
#include <memory>

namespace zorvat::test {

// Keeps the options as the main window does and records the operations it was asked for.
class FileServicesDouble : public MainServicesDouble {
public:
    // Each operation is appended to Calls as its name, followed by the path or name where there is
    // one, so a test can compare plain strings.
    void PrintChart() override { Calls.push_back("PrintChart"); }
    void SaveChartImage(const std::string& path) override { Calls.push_back("SaveChartImage " + path); }
    void ExportTouchstoneFile(const std::string& name) override {
        Calls.push_back("ExportTouchstone " + name);
    }
    // The Touchstone type and format are only stored.
    void SetTouchType(std::int32_t type) override { TouchType = type; }
    void SetTouchFormat(std::int32_t format) override { TouchFormat = format; }
    std::string GetImageModeText() const override { return Inverted ? "INV" : "NORM"; }
    // Text that starts with neither word leaves the mode unchanged and raises nothing.
    void SetImageModeText(std::string_view text) override {
        if (StartsWithWord(text, "INV"))
            Inverted = true;
        else if (StartsWithWord(text, "NORM"))
            Inverted = false;
    }
    std::string GetPaintModeText() const override { return PaintMode; }
    // The first of COL, GRAY and BW that the text starts with is kept as that short word; text
    // matching none is ignored.
    void SetPaintModeText(std::string_view text) override {
        for (const char* w : {"COL", "GRAY", "BW"}) {
            if (StartsWithWord(text, w)) {
                PaintMode = w;
                return;
            }
        }
    }
    bool GetPrintTime() const override { return PrintTime; }
    void SetPrintTime(bool on) override { PrintTime = on; }
    std::string GetSaveTypeText() const override { return SaveType; }
    // STAT and DST both store STAT, and CST and CDST both store CST. Any other text throws code
    // 205 and leaves SaveType as it was.
    void SetSaveTypeText(std::string_view text) override {
        if (StartsWithWord(text, "STAT") || StartsWithWord(text, "DST"))
            SaveType = "STAT";
        else if (StartsWithWord(text, "CST") || StartsWithWord(text, "CDST"))
            SaveType = "CST";
        else
            throw CreateAbortErrorWithCode("Invalid save type specifier", 205);
    }
    void SetWindowShown(bool shown) override { Shown = shown; }

    bool Inverted = true;
    std::string PaintMode = "BW";
    bool PrintTime = true;
    std::string SaveType = "STAT";
    bool Shown = true;
};

// A clock that answers a fixed moment and records what it was asked to set.
class FakeLocalClock : public ILocalClock {
public:
    TLocalDateTime Now() const override { return Current; }
    // Every request is recorded, refused ones too. With Refuse set, Current stays and false is
    // returned.
    bool Set(const TLocalDateTime& t) override {
        Requests.push_back(t);
        if (Refuse)
            return false;
        Current = t;
        return true;
    }
    TLocalDateTime Current{2026, 3, 14, 15, 9, 26, 535};
    std::vector<TLocalDateTime> Requests;
    bool Refuse = false;
};

class InstrumentAutomationFixture : public AutomationFixture {
protected:
    // Members are built before this body runs, so the scoped folder, registry paths, main services
    // and clock are in place when the two modules are created.
    InstrumentAutomationFixture() {
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        calibrator = std::make_unique<TCalibratorModule>();
        calibrator->DataModuleCreate();
    }
    // Resetting here destroys the calibrator and then the kits while the session s and the
    // installed services still exist. Plain member destruction would end s first.
    ~InstrumentAutomationFixture() override {
        calibrator.reset();
        kits.reset();
    }

    // The channel number is the zero-based index of a view in files.
    TRange& RangeOf(int channel) { return files.GetView(channel)->GetChannelRange(); }
    TMeasureList& TracesOf(int channel) { return files.GetView(channel)->GetMeasureList(); }
    TCalibr& User() { return calibrator->UserCalibration(); }

    // Declaration order matters: registry is built from folder, and each Scoped install takes the
    // double declared before it. Reverse destruction undoes the installs before the doubles go.
    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    FileServicesDouble files;
    ScopedMainServices filesInstalled{files};
    FakeLocalClock localClock;
    ScopedLocalClock localClockInstalled{localClock};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TCalibratorModule> calibrator;
    RecordingSession s;
};

} // namespace zorvat::test
