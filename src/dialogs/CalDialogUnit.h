// The calibration dialog of the left menu's "Calibration" key: the user correction on and off, the
// calibration kit, the Open, Short and Load standards measured one by one, and Apply, which turns the
// standards measured since the last computation into the user calibration. The dialog owns no
// calibration data: it looks the calibrator and the kits module up at every action. While it is open it
// follows the kits module's changes and the main window's calibration status, and gives both back
// whichever way it closes.
#pragma once

#include "dialogs/DialogBase.h"
#include "model/NumericUtils.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QFrame;
class QLabel;

namespace zorvat {

class TLbButton;
class TObject;

// The method an Apply computes from the standards measured since the last computation: all three F1;
// else the Open RO; else the Short RS; else none (a Load alone calibrates nothing and stays marked).
std::int32_t CalMethodFromMarks(bool shortMarked, bool openMarked, bool loadMarked);

// Indicator colours of a standard: measured since the last computation, or not.
inline constexpr TColor kCalMarkedColor = 0x80FF80;
inline constexpr TColor kCalUnmarkedColor = 0xC0C0C0;

// Where the controls stand, from the spacing s, the field height h, the width w30 of thirty "H" and the
// text height th of "H" (the side of an indicator).
struct TCalibrationGeometry {
    QSize Form;
    QRect Title;
    QRect Correction; // the caption/value row
    QRect CalKit;
    QRect Open;
    QRect Short;
    QRect Load;
    QRect Cancel;
    QRect Apply;
    QRect OpenMark;
    QRect ShortMark;
    QRect LoadMark;
};
TCalibrationGeometry CalibrationGeometry(int s, int h, int w30, int th);

class TCalibrationFrm : public TDialogBase {
public:
    // `calStatus`: the main window's calibration status slot (fired after every calibrator change).
    TCalibrationFrm(QWidget* owner, TEventHook calStatus);
    ~TCalibrationFrm() override;
    TCalibrationFrm(const TCalibrationFrm&) = delete;
    TCalibrationFrm& operator=(const TCalibrationFrm&) = delete;

    // Shows why Apply refused the measured standards (unset: the refusal is thrown to the caller).
    std::function<void(const std::string& message)> ReportError;

    void UpdateValues() override;
    // Every way out (Apply, Cancel, Escape) gives the kits module's change and the calibration status back.
    void done(int result) override;

    // ---- Actions (the buttons' and panels' handlers) ----
    // Standard 1 Short, 2 Open, 3 Load: hides the dialog while the calibrator sweeps it, and shows it
    // again however the sweep ends, also when it cannot start.
    void MeasureStandard(int standard);
    void ToggleCorrection();
    void ChooseKit();
    void ApplyCalibration();
    void CancelCalibration();

    bool IsMeasuring() const { return Measuring; }
    std::string CorrectionText() const;
    std::string KitText() const;
    TColor IndicatorColor(int standard) const;

protected:
    void ArrangeControls() override;

private:
    // Gives both hooks back; once.
    void Restore();
    void MeasureDone();
    QFrame* Indicator(int standard) const;

    std::optional<TScopedEventHook> CalStatusHook;
    std::optional<TScopedSlot<std::function<void(TObject*)>>> KitsHook;
    bool Measuring = false;

    QLabel* pnCorrection = nullptr;
    QLabel* pnCorrectionValue = nullptr;
    QLabel* pnCalKit = nullptr;
    QLabel* pnCalKitValue = nullptr;
    TLbButton* btOpen = nullptr;
    TLbButton* btShort = nullptr;
    TLbButton* btLoad = nullptr;
    QFrame* pnOpen = nullptr;
    QFrame* pnShort = nullptr;
    QFrame* pnLoad = nullptr;
    TLbButton* btCancel = nullptr;
    TLbButton* btApply = nullptr;
};

} // namespace zorvat
