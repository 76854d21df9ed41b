// The calibration dialog of the left menu's "Calibration" key: the user correction on and off, the
// calibration kit, the Open, Short and Load standards measured one by one, and Apply, which turns the
// standards measured since the last computation into the user calibration. The dialog owns no
// calibration data: it looks the calibrator and the kits module up at every action. While it is open it
// follows the kits module's changes and the main window's calibration status, and gives both back
// whichever way it closes.
#pragma once

#include "controls/DialogLook.h"
#include "model/NumericUtils.h"

#include <QDialog>
#include <QRect>

#include <cstdint>
#include <functional>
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

// A closure slot of the main window that the dialog takes over while it is open: read and written
// through the pair the program passes in.
struct TStatusSlot {
    std::function<std::function<void()>()> Get;
    std::function<void(std::function<void()>)> Set;
};

class TCalibrationFrm : public QDialog {
public:
    // `calStatus`: the main window's calibration status slot (fired after every calibrator change).
    TCalibrationFrm(QWidget* owner, TStatusSlot calStatus);
    ~TCalibrationFrm() override;
    TCalibrationFrm(const TCalibrationFrm&) = delete;
    TCalibrationFrm& operator=(const TCalibrationFrm&) = delete;

    void UpdateValues();

    // ---- Actions (the buttons' and panels' handlers) ----
    // Standard 1 Short, 2 Open, 3 Load: hides the dialog while the calibrator sweeps it, and shows it
    // again however the sweep ends, also when it cannot start.
    void MeasureStandard(int standard);
    void ToggleCorrection();
    void ChooseKit();
    void ApplyCalibration();
    void CancelCalibration();
    void EscapeButtonClick();

    bool IsMeasuring() const { return Measuring; }
    std::string CorrectionText() const;
    std::string KitText() const;
    TColor IndicatorColor(int standard) const;
    TLbButton* GetButton(const char* name) const;

protected:
    void setVisible(bool visible) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutControls();
    // Gives the kits module's change and the calibration status back; once.
    void Restore();
    void MeasureDone();
    // Hidden for a child window without ending the modal loop, and back in front.
    void HideForChild();
    void ShowAfterChild();
    QFrame* Indicator(int standard) const;

    TStatusSlot CalStatus;
    bool Hooked = false;
    std::function<void(TObject*)> SavedKitsOnChange;
    std::function<void()> SavedCalStatus;
    bool Measuring = false;
    bool KeepModalLoop = false;

    QLabel* TopPanel = nullptr;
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
    TCaptionDrag TitleDrag;
};

} // namespace zorvat
