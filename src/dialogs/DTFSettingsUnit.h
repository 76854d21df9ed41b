// The distance-to-fault settings of the right menu: the distance unit, the cable and its velocity factor
// and loss, the cable loss correction, and the active channel's Kaiser window; it opens the cable list
// editor and the gate dialog.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

#include <functional>
#include <string>

namespace zorvat {

// The Kaiser window field: the preset for window types 0..2 ("Minimum", "Normal", "Maximum"), and for a
// beta of none of them "Custom" and the beta ("Custom 9"), never a preset the channel does not use.
std::string KaiserWindowText(int windowType, double beta);
// The distance unit field: "Time, ns", "Metric, m", "Imperial, ft"; empty for an unknown unit.
std::string DistanceUnitText(int metricSystem);

class TDTFSettingsFrm : public TDialogBase {
public:
    // prompts: handed to the cable list editor for its files.
    TDTFSettingsFrm(QWidget* owner, TFilesPrompts prompts);

    // The cable list editor and the gate dialog, run modally with the given owner (the real ones by
    // default; tests put their own here).
    std::function<int(QWidget* owner)> CableEditor;
    std::function<int(QWidget* owner)> GatingDialog;

    // ---- Presses ----
    void PickDistanceUnit();
    void OpenCableEditor();
    void EditVelocity();
    void EditCableLoss();
    void ToggleCableLossCorrection();
    void PickKaiserWindow();
    void OpenGating();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* Captions[6] = {};
    QLabel* Values[6] = {};
    TLbButton* btGating = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
