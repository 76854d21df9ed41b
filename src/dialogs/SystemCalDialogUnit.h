// The service dialogs of the instrument's system calibration, the calibration kept in its EEPROM and
// applied to every point before the user calibration: one set per output power level (attenuator off
// "High", on "Low"), always the set of the level in use. The service form ("EnableService") measures
// Open, Short and Load into the set, computes its terms with Apply, edits the serial number and loads or
// saves the EEPROM; the factory form ("FactoryMode") has no serial number and no EEPROM buttons, and its
// Apply writes the EEPROM in the same step.
//
// While open, a form follows the kits module's changes and the main window's calibration status, and
// gives both back on every way out. While a standard is swept it is out of sight, and it comes back
// however the sweep ends: completed, cancelled, lost, refused or failed.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/ServiceHooks.h"
#include "model/NumericUtils.h"

#include <optional>

class QFrame;

namespace zorvat {

class TObject;

// The info line's value: date, temperature ("#0.0#", or "#0.0" with oneDecimal) and version.
std::string EepromInfoText(const std::string& date, double temperature, int version, bool oneDecimal);
// A typed serial number as the calibrator takes it: truncated toward zero (NaN 0).
std::int64_t TypedSerialNumber(double typed);

// Indicator colours: measured since the last computation, or not.
inline constexpr TColor kSystemCalMarked = 0x80FF80;
inline constexpr TColor kSystemCalUnmarked = 0xC0C0C0;

class TSystemCalFrm : public TDialogBase {
public:
    TSystemCalFrm(QWidget* owner, TServiceHooks hooks);
    ~TSystemCalFrm() override;

    // ---- Presses ----
    // Standard 1 Short, 2 Open, 3 Load of the calibrator, at system-calibration version 2.
    void MeasureStandard(int standard);
    // Computes the terms of the set in use by the marks (nothing without a usable mark); the factory
    // form then writes the EEPROM.
    void ApplyCalibration();
    // Clears the marks of the set in use.
    void CancelCalibration();
    void ToggleOutputPower();
    void PickKit();
    void EditSerialNumber();
    void SaveToEeprom();
    void LoadFromEeprom();
    void Ok();
    void Escape();

    bool IsFactory() const { return Factory; }
    bool IsMeasuring() const { return Measuring; }
    TColor IndicatorColor(int standard) const;
    void UpdateValues() override;

protected:
    TSystemCalFrm(QWidget* owner, TServiceHooks hooks, bool factory);
    void ArrangeControls() override;

private:
    void KitsChanged();
    void MeasureDone();
    void Close(int result);
    // The scanner module's sweep stopped around an EEPROM transfer, started again at its end.
    void TransferEeprom(bool writing);

    bool Factory;
    TServiceHooks Hooks;
    std::optional<TScopedEventHook> CalStatus;
    std::optional<TScopedSlot<std::function<void(TObject*)>>> KitsHook;
    bool Measuring = false;

    QLabel* pnInfo = nullptr;
    QLabel* pnInfoValue = nullptr;
    QLabel* pnSerial = nullptr;
    QLabel* pnSerialValue = nullptr;
    QLabel* pnCalKit = nullptr;
    QLabel* pnCalKitValue = nullptr;
    QLabel* pnPower = nullptr;
    QLabel* pnPowerValue = nullptr;
    TLbButton* btOpen = nullptr;
    TLbButton* btShort = nullptr;
    TLbButton* btLoad = nullptr;
    QFrame* pnOpen = nullptr;
    QFrame* pnShort = nullptr;
    QFrame* pnLoad = nullptr;
    TLbButton* btApply = nullptr;
    TLbButton* btCancel = nullptr;
    TLbButton* btSaveEEPROM = nullptr;
    TLbButton* btLoadEEPROM = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
