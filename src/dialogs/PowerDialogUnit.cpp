/*
 * Runs the power meter service dialog and the sensor zeroing it starts. DefaultZeroingSteps ties
 * each zeroing step to the global scanner module, scanner or power meter. RunZeroing stops the
 * sweep, forces RF off, restarts the sweep and hands Zero a completion that restores the sweep and
 * RF state, then reports a failure. The file-level ZeroingRunning flag keeps a second zeroing out
 * until the first has restored. TPowerMeterFrm maps panel presses to the pick list, keypads,
 * connect or disconnect and zeroing, and UpdateValues, also run on each meter change notice,
 * refreshes texts and enabled states.
 */
#include "dialogs/PowerDialogUnit.h"

#include "controls/LbButton.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/MeasureUnits.h"

#include <QLabel>
#include <QPointer>

#include <memory>

namespace zorvat {

namespace {

bool ZeroingRunning = false;

// " " + the sensor's name, the caption escape "&&" shown as one ampersand.
std::string SensorName(const TPowerMeter& meter) {
    std::string name = meter.GetSensorName();
    // Each "&&" loses one ampersand and the search resumes past the kept one, so "A&&B" becomes
    // "A&B" and "&&&&" becomes "&&".
    for (std::size_t at = name.find("&&"); at != std::string::npos; at = name.find("&&", at + 1))
        name.erase(at, 1);
    return name;
}

} // namespace

TZeroingSteps DefaultZeroingSteps(std::function<void(const std::string&, const std::string&)> alert) {
    TZeroingSteps steps;
    // Each step reads its global at call time, so a missing module makes it a no-op, a false RF
    // reading or an at-once failed completion.
    steps.StopSweep = [] {
        if (ScannerModule != nullptr)
            ScannerModule->Stop();
    };
    steps.GetRfOff = [] {
        const TScanner* scanner = GetScanner();
        return scanner != nullptr && scanner->GetRfOff();
    };
    steps.SetRfOff = [](bool on) {
        if (TScanner* scanner = GetScanner())
            scanner->SetRfOff(on);
    };
    steps.RebuildAndStart = [] {
        if (ScannerModule == nullptr)
            return;
        ScannerModule->Rebuild();
        ScannerModule->Start(0);
    };
    steps.Zero = [](std::function<void(bool)> done) {
        // Without a meter the completion runs at once, so RunZeroing restores before it even
        // returns.
        if (PowerMeter == nullptr) {
            done(false);
            return;
        }
        // A sensor library that cannot be loaded is the reason of this failure: it is told with it, in
        // one message, not in a box of its own before it.
        TScopedSlot<std::function<void(TObject*, const std::string&)>> quiet(PowerMeter->OnLibraryError,
                                                                             nullptr);
        PowerMeter->Zero(std::move(done));
    };
    steps.Alert = std::move(alert);
    steps.FailureReason = [] { return PowerMeter != nullptr ? PowerMeter->LastError : std::string(); };
    return steps;
}

bool IsZeroingRunning() {
    return ZeroingRunning;
}

bool RunZeroing(const TZeroingSteps& steps) {
    if (ZeroingRunning)
        return false;
    ZeroingRunning = true;
    // Read after the sweep stops and before RF is forced off, so the restore gives back the user's
    // state, not the forced one.
    bool wasOff = false;
    try {
        steps.StopSweep();
        wasOff = steps.GetRfOff();
    } catch (...) {
        // Nothing was forced yet, so only the flag is cleared before the exception goes on.
        ZeroingRunning = false;
        throw;
    }
    // Runs once, whichever way the zeroing ends.
    auto restored = std::make_shared<bool>(false);
    // steps is copied because the completion may run after RunZeroing returns, when the caller's
    // steps, such as the temporary in TPowerMeterFrm::Zeroing, are gone.
    auto restore = [steps, wasOff, restored] {
        if (std::exchange(*restored, true))
            return false;
        ZeroingRunning = false;
        steps.StopSweep();
        steps.SetRfOff(wasOff);
        steps.RebuildAndStart();
        return true;
    };
    try {
        steps.SetRfOff(true);
        steps.RebuildAndStart();
        steps.Zero([restore, steps](bool ok) {
            // Nothing is shown when restore had already run (after a throw, or a second
            // completion), on success, or with no Alert; the message comes after the sweep is
            // back.
            if (!restore() || ok || !steps.Alert)
                return;
            const std::string reason = steps.FailureReason ? steps.FailureReason() : std::string();
            steps.Alert(reason.empty() ? "Error in Power Sensor Zeroing"
                                       : "Error in Power Sensor Zeroing\n" + reason,
                        "Error!");
        });
    } catch (...) {
        // If Zero threw after completing, restore() does nothing here and the exception passes on
        // unchanged.
        restore();
        throw;
    }
    return true;
}

TPowerMeterFrm::TPowerMeterFrm(QWidget* owner,
                               std::function<void(const std::string&, const std::string&)> alert)
    : TDialogBase(owner, "PowerMeterFrm", "Power Meter", true), Alert(std::move(alert)) {
    // The QPointer turns a change notice arriving after the dialog is destroyed into nothing.
    if (PowerMeter != nullptr)
        MeterHook.emplace(PowerMeter->OnChange, [self = QPointer<TPowerMeterFrm>(this)](TObject*) {
            if (self)
                self->UpdateValues();
        });
    // The caption fields keep their English texts.
    const char* names[4][2] = {{"pnModel", "pnModelValue"},
                               {"pnGPIBAddress", "pnGPIBAddressValue"},
                               {"pnGPIBBoard", "pnGPIBBoardValue"},
                               {"pnStatus", "pnStatusValue"}};
    const char* captions[4] = {" Model", " GPIB Address", " GPIB Board", " Status"};
    for (int i = 0; i < 4; ++i) {
        pnCaption[i] = MakeDialogPanel(this, names[i][0], captions[i], false);
        pnValue[i] = AddValue(names[i][1]);
    }
    for (QLabel* panel : {pnCaption[0], pnValue[0]})
        OnPress(panel, [this] { PickSensorType(); });
    OnPress(pnValue[1], [this] { EditGpibAddress(); });
    OnPress(pnValue[2], [this] { EditGpibBoard(); });
    for (QLabel* panel : {pnCaption[3], pnValue[3]})
        OnPress(panel, [this] { ToggleConnection(); });
    btZeroing = AddButton("btZeroing", "Zeroing", [this] { Zeroing(); });
    btOk = AddButton("btOk", "Ok", [this] { Ok(); });
    btOk->SetDefault(true);
    EscapeButton->OnClick = [this](TLbButton*) { Escape(); };
    Init();
}

void TPowerMeterFrm::PickSensorType() {
    // The meter ignores a new type while connected; its change notice refreshes the fields.
    if (!pnValue[0]->isEnabled())
        return;
    OpenPickList(TPickListKind::PowerMeter);
}

void TPowerMeterFrm::EditGpibAddress() {
    // Only the kSensorNrvs type has GPIB settings; the typed number goes through Truncated before
    // reaching the meter.
    if (PowerMeter == nullptr || PowerMeter->SensorType != TPowerMeter::kSensorNrvs)
        return;
    OpenKeypad(
        kPlainUnits, 0,
        [] { return PowerMeter != nullptr ? static_cast<double>(PowerMeter->GpibAddress) : 0.0; },
        [](double typed) {
            if (PowerMeter != nullptr)
                PowerMeter->SetGpibAddress(Truncated(typed));
        });
    UpdateValues();
}

void TPowerMeterFrm::EditGpibBoard() {
    if (PowerMeter == nullptr || PowerMeter->SensorType != TPowerMeter::kSensorNrvs)
        return;
    OpenKeypad(
        kPlainUnits, 0,
        [] { return PowerMeter != nullptr ? static_cast<double>(PowerMeter->GpibBoard) : 0.0; },
        [](double typed) {
            if (PowerMeter != nullptr)
                PowerMeter->SetGpibBoard(Truncated(typed));
        });
    UpdateValues();
}

void TPowerMeterFrm::ToggleConnection() {
    if (PowerMeter == nullptr)
        return;
    // Any state but kStateNotReady counts as connected and is disconnected.
    if (PowerMeter->GetState() != TPowerMeter::kStateNotReady)
        PowerMeter->Disconnect();
    else
        PowerMeter->Connect();
    UpdateValues();
}

void TPowerMeterFrm::Zeroing() {
    // While an earlier zeroing still runs, RunZeroing ignores the press and only the refresh
    // happens.
    RunZeroing(DefaultZeroingSteps(Alert));
    UpdateValues();
}

void TPowerMeterFrm::Close(int result) {
    // Dropping the hook first keeps change notices from reaching an ended dialog; Ok ends with 1,
    // Escape with 2.
    MeterHook.reset();
    done(result);
}

void TPowerMeterFrm::Ok() {
    Close(1);
}

void TPowerMeterFrm::Escape() {
    Close(2);
}

void TPowerMeterFrm::UpdateValues() {
    const TPowerMeter* meter = PowerMeter;
    const bool gpib = meter != nullptr && meter->SensorType == TPowerMeter::kSensorNrvs;
    ShowValue(pnValue[0], meter != nullptr ? SensorName(*meter) : "");
    ShowValue(pnValue[1], std::to_string(gpib ? meter->GpibAddress : 0));
    ShowValue(pnValue[2], std::to_string(gpib ? meter->GpibBoard : 0));
    ShowValue(pnValue[3], meter != nullptr ? meter->StatusText : "");
    // The type can be picked only while the meter is not ready; PickSensorType reads this enabled
    // state back.
    pnValue[0]->setEnabled(meter != nullptr && meter->GetState() == TPowerMeter::kStateNotReady);
    pnValue[1]->setEnabled(gpib);
    pnValue[2]->setEnabled(gpib);
}

void TPowerMeterFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Six rows: title, the four caption and value pairs in rows 1 to 4, and Zeroing beside Ok in
    // row 5.
    setFixedSize(rows.Width, rows.Height(6));
    TopPanel->setGeometry(rows.Row(0));
    for (int i = 0; i < 4; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(i + 1));
    btZeroing->setGeometry(rows.Left(5));
    btOk->setGeometry(rows.Right(5));
    ApplyDialogMask(*this);
}

} // namespace zorvat
