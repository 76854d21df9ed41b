// The "Power Meter" service dialog: the external sensor's type (pick list, only while not connected),
// the GPIB address and board of the GPIB meter, the connection (a press on the status), and the zeroing,
// which sweeps with the source off while the sensor zeroes and then gives the sweep its RF state back.
#pragma once

#include "dialogs/DialogBase.h"

#include <optional>

namespace zorvat {

class TObject;

// The steps of a zeroing, as closures so that a test can stand in for the scanner and the meter.
struct TZeroingSteps {
    std::function<void()> StopSweep;
    std::function<bool()> GetRfOff;
    std::function<void(bool)> SetRfOff;
    // Rebuilds the scan list and starts at scan item 0.
    std::function<void()> RebuildAndStart;
    // Zeroes the sensor; done(ok) later.
    std::function<void(std::function<void(bool ok)> done)> Zero;
    std::function<void(const std::string& text, const std::string& caption)> Alert;
    // Why the zeroing failed, told in the same message as the failure (empty: not known).
    std::function<std::string()> FailureReason;
};

// The scanner module, the scanner's RF switch and the global power meter.
TZeroingSteps DefaultZeroingSteps(std::function<void(const std::string&, const std::string&)> alert);

// Sweeps with the source off while the sensor zeroes; then, however the zeroing ends (also when Zero
// throws), the sweep is stopped, the RF switch put back as it was and the sweep rebuilt and started
// again, before a failure is told ("Error in Power Sensor Zeroing", with the reason on the next line) in
// one message. False (nothing done) while an earlier
// zeroing still runs: its restoration would otherwise take the forced state for the user's.
bool RunZeroing(const TZeroingSteps& steps);
bool IsZeroingRunning();

class TPowerMeterFrm : public TDialogBase {
public:
    // alert: a message box with an OK button under a caption.
    TPowerMeterFrm(QWidget* owner, std::function<void(const std::string&, const std::string&)> alert);

    // ---- Presses ----
    void PickSensorType();
    void EditGpibAddress();
    void EditGpibBoard();
    void ToggleConnection();
    void Zeroing();
    void Ok();
    void Escape();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void Close(int result);

    std::function<void(const std::string&, const std::string&)> Alert;
    std::optional<TScopedSlot<std::function<void(TObject*)>>> MeterHook;
    QLabel* pnCaption[4] = {};
    QLabel* pnValue[4] = {};
    TLbButton* btZeroing = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
