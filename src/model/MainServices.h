// What the core asks of the main window: its channel views, the active channel, the number of channels
// shown, the preset, state files, the Touchstone choices, and the handlers it hooks on the events of the
// scanner, the scanner module, the ranges and the calibrator. The Qt main window implements it; tests
// install a double.
#pragma once

#include "instrument/CodedError.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

class TObject;
class TRangeView;
struct TMeasureUnitTables;

inline constexpr std::int32_t kViewCount = 4;

class IMainServices {
public:
    virtual ~IMainServices() = default;

    // ---- Channel views (they exist from the deferred start until shutdown) ----
    // No range check: callers pass 0 .. kViewCount - 1.
    virtual TRangeView* GetView(std::int32_t index) = 0;
    virtual TRangeView* GetActiveView() = 0;
    virtual std::int32_t GetActiveViewIndex() const = 0;
    // Clamped to 0 .. channel count - 1.
    virtual void SetActiveView(std::int32_t index) = 0;
    virtual std::int32_t GetChannelCount() const = 0;
    // Clamped to 1 .. the layout's maximum; enables the ranges of the channels shown, disables the
    // others and rebuilds the scan list.
    virtual void SetChannelCount(std::int32_t count) = 0;

    // The whole window refuses input while the calibrator moves the EEPROM image.
    virtual void SetEnabled(bool on) = 0;
    // The instrument preset.
    virtual void Preset() = 0;
    // 0 local; 1 remote and 2 remote with lock keep the user's mouse off the charts and menus while an
    // automation client is in charge.
    virtual void SetRemoteMode(std::int32_t mode) = 0;

    // ---- State files (".cfg" under the State folder) ----
    virtual void SaveState(const std::string& path) = 0;
    virtual void RecallState(const std::string& path) = 0;

    // ---- Touchstone choices handed to the writer ----
    virtual std::int32_t GetTouchType() const = 0;   // 0 one column (".s1p"), 1 two-port (".s2p")
    virtual std::int32_t GetTouchFormat() const = 0; // 0 RI, 1 MA, 2 DB
    virtual std::int32_t GetS1PPort() const = 0;     // parameter of a one-column file

    // The unit tables the keypad offers; null leaves the keypad its own.
    virtual const TMeasureUnitTables* GetKeypadUnits() const { return nullptr; }
    // ---- Printing, pictures and file options (the automation server's HCOPy, MMEMory, SYSTem) ----
    // A window that offers none of these keeps the defaults: each raises coded error 200, so a client is
    // told the operation is not available instead of being told it worked.
    // The print bitmap of the chart area on the default printer.
    virtual void PrintChart() { Unavailable(); }
    // The chart area as on screen; PNG for ".png", else a bitmap; bare names go into "Image".
    virtual void SaveChartImage(const std::string&) { Unavailable(); }
    // The active channel as a Touchstone file of the window's type, format and port.
    virtual void ExportTouchstoneFile(const std::string&) { Unavailable(); }
    virtual void SetTouchType(std::int32_t) { Unavailable(); }
    virtual void SetTouchFormat(std::int32_t) { Unavailable(); }
    // Words: "INV"/"NORM" (print inverted), "COL"/"GRAY"/"BW" (paint mode), "STAT"/"CST" (save type).
    virtual std::string GetImageModeText() const { Unavailable(); }
    virtual void SetImageModeText(std::string_view) { Unavailable(); }
    virtual std::string GetPaintModeText() const { Unavailable(); }
    virtual void SetPaintModeText(std::string_view) { Unavailable(); }
    virtual bool GetPrintTime() const { Unavailable(); }
    virtual void SetPrintTime(bool) { Unavailable(); }
    virtual std::string GetSaveTypeText() const { Unavailable(); }
    // An unknown word is coded error 205.
    virtual void SetSaveTypeText(std::string_view) { Unavailable(); }
    // Hides or shows the main window; the program runs on either way.
    virtual void SetWindowShown(bool) { Unavailable(); }

    // ---- Handlers hooked on the events of the modules around the window ----
    // Starts the next sweep in continuous mode, goes to hold after a single sweep.
    virtual void SweepEnd(TObject* sender) = 0;
    virtual void CalibratorChange(TObject* sender) = 0;
    virtual void EepromDone(TObject* sender) = 0;

protected:
    [[noreturn]] static void Unavailable() { throw CreateAbortErrorWithCode("Execution error", 200); }
};

// The main window; null until it exists (and in tests that need none).
inline IMainServices* MainServices = nullptr;

// Installs a main window for a scope and restores the previous one.
class ScopedMainServices {
public:
    explicit ScopedMainServices(IMainServices& services) : previous_(MainServices) {
        MainServices = &services;
    }
    ~ScopedMainServices() { MainServices = previous_; }
    ScopedMainServices(const ScopedMainServices&) = delete;
    ScopedMainServices& operator=(const ScopedMainServices&) = delete;

private:
    IMainServices* previous_;
};

} // namespace zorvat
