/*
 * Builds the distance-to-fault settings dialog: six caption/value rows plus Gating and Ok buttons,
 * and an escape button from the base. A table of member-function pointers ties each row's panels
 * to its action. Actions edit through the keypad, through pick lists, or through the cable editor
 * and gate dialog, which run while this dialog is hidden. UpdateValues reads every field again
 * from the scanner module and from the active trace and view. The nested dialogs are held in
 * replaceable closures.
 */
#include "dialogs/DTFSettingsUnit.h"

#include "controls/LbButton.h"
#include "dialogs/CableEditUnit.h"
#include "dialogs/GatingDialogUnit.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

// Only types 0..2 map to preset names. Any other type shows "Custom" with beta formatted by the
// given pattern.
std::string KaiserWindowText(int windowType, double beta) {
    switch (windowType) {
    case 0:
        return Translate("Minimum");
    case 1:
        return Translate("Normal");
    case 2:
        return Translate("Maximum");
    default:
        return Translate("Custom") + " " + FormatFloatWithUnit("###0.######", "", beta);
    }
}

// An unknown unit gives an empty string, and UpdateValues then leaves the field's previous text in
// place.
std::string DistanceUnitText(int metricSystem) {
    switch (metricSystem) {
    case 0:
        return Translate("Time, ns");
    case 1:
        return Translate("Metric, m");
    case 2:
        return Translate("Imperial, ft");
    default:
        return {};
    }
}

// ---- The dialog ----

TDTFSettingsFrm::TDTFSettingsFrm(QWidget* owner, TFilesPrompts prompts)
    : TDialogBase(owner, "DTFSettingsFrm", "DTF Settings", true) {
    // The prompts are moved into the closure, so every run of the editor gets them. The editor is
    // built on the stack, and its exec result is returned.
    CableEditor = [prompts = std::move(prompts)](QWidget* o) {
        TCableEditFrm editor(o, prompts);
        return editor.exec();
    };
    GatingDialog = [](QWidget* o) {
        TGatingFrm dialog(o);
        return dialog.exec();
    };
    // Row k here, action k below, and index k of Captions and Values must stay in the same order.
    // UpdateValues and ArrangeControls address the fields by these indices.
    const char* names[6][3] = {
        {"pnDTFUnit", "pnDTFUnitValue", "DTF Unit"},
        {"pnCable", "pnCableValue", "Cable"},
        {"pnVelocity", "pnVelocityValue", "Velocity"},
        {"pnCableLoss", "pnCableLossValue", "Cable Loss"},
        {"pnEnableCL", "pnEnableCLValue", "Cable Loss Correction"},
        {"pnDTFWindow", "pnDTFWindowValue", "Kaiser Window"},
    };
    void (TDTFSettingsFrm::*actions[6])() = {
        &TDTFSettingsFrm::PickDistanceUnit,
        &TDTFSettingsFrm::OpenCableEditor,
        &TDTFSettingsFrm::EditVelocity,
        &TDTFSettingsFrm::EditCableLoss,
        &TDTFSettingsFrm::ToggleCableLossCorrection,
        &TDTFSettingsFrm::PickKaiserWindow,
    };
    for (int k = 0; k < 6; ++k) {
        Captions[k] = AddCaption(names[k][0], names[k][2]);
        Values[k] = AddValue(names[k][1]);
        const auto action = actions[k];
        // The caption and the value panel both call the row's action through the member pointer.
        OnPress(Captions[k], [this, action] { (this->*action)(); });
        OnPress(Values[k], [this, action] { (this->*action)(); });
    }
    btGating = AddButton("btGating", "Gating", [this] { OpenGating(); });
    // As the default button, Gating is what Enter clicks.
    btGating->SetDefault(true);
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    Init();
}

void TDTFSettingsFrm::PickDistanceUnit() {
    // The list sets the unit and places every marker again at its relative position.
    OpenPickList(TPickListKind::Metric);
}

void TDTFSettingsFrm::OpenCableEditor() {
    if (CableEditor) {
        // The nested dialog is owned by this dialog's parent, because this dialog is hidden while
        // it runs.
        QWidget* owner = parentWidget();
        RunConcealed([this, owner] { return CableEditor(owner); });
    }
    // The fields are refreshed even when no cable editor is set.
    UpdateValues();
}

void TDTFSettingsFrm::EditVelocity() {
    // The module limits it to 0.001..1 and makes row 0 of the cable table the current cable.
    OpenKeypad(
        kPlainUnits, 0, [] { return ScannerModule != nullptr ? ScannerModule->VelocityFactor : 0.0; },
        [](double value) {
            if (ScannerModule != nullptr)
                ScannerModule->SetVelocityFactor(value);
        });
}

void TDTFSettingsFrm::EditCableLoss() {
    // Works like EditVelocity, shown in dB per metre units.
    OpenKeypad(
        kDbPerMeterUnits, 0, [] { return ScannerModule != nullptr ? ScannerModule->CableLoss : 0.0; },
        [](double value) {
            if (ScannerModule != nullptr)
                ScannerModule->SetCableLoss(value);
        });
}

void TDTFSettingsFrm::ToggleCableLossCorrection() {
    // Reads the current flag and sets its opposite; without a module nothing changes, and only the
    // display is refreshed.
    if (ScannerModule != nullptr)
        ScannerModule->SetCableLossEnabled(!ScannerModule->EnableCableLoss);
    UpdateValues();
}

void TDTFSettingsFrm::PickKaiserWindow() {
    OpenPickList(TPickListKind::DTFWindow);
}

void TDTFSettingsFrm::OpenGating() {
    if (!GatingDialog)
        return;
    QWidget* owner = parentWidget();
    // RunConcealed refreshes the values after the gate dialog closes if this dialog still exists.
    RunConcealed([this, owner] { return GatingDialog(owner); });
}

void TDTFSettingsFrm::UpdateValues() {
    // Without a scanner module, fields 0..4 keep whatever they showed before.
    if (ScannerModule != nullptr) {
        TScannerModule& module = *ScannerModule;
        const std::string unit = DistanceUnitText(module.DistanceUnits);
        if (!unit.empty())
            ShowValue(Values[0], unit);
        // A table emptied by a cable list file has no current row to name.
        const std::int32_t index = module.GetCableStdIndex();
        ShowValue(Values[1], index < module.CableStdsCount() ? module.CableStdsItem(index).Name : "");
        ShowValue(Values[2], FormatFloatWithUnit("###0.###", "", module.VelocityFactor));
        ShowValue(Values[3], WithUnit(module.CableLoss, kDbPerMeterUnits));
        ShowValue(Values[4], OnOffText(module.EnableCableLoss));
    }
    // The Kaiser window field changes only while the view has an active trace.
    const TMeasurement* trace = ActiveTrace();
    const TRangeView* view = View();
    if (trace != nullptr && view != nullptr)
        ShowValue(Values[5], KaiserWindowText(trace->GetWindowType(), view->GetBeta()));
}

void TDTFSettingsFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Nine rows: the title, six fields, Gating and Ok.
    setFixedSize(rows.Width, rows.Height(9));
    TopPanel->setGeometry(rows.Row(0));
    for (int k = 0; k < 6; ++k)
        PlacePair(*Captions[k], *Values[k], rows.Row(k + 1));
    btGating->setGeometry(rows.Row(7));
    btOk->setGeometry(rows.Row(8));
    ApplyDialogMask(*this);
}

} // namespace zorvat
