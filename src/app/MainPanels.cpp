// The main window's menu panels: created with the window, their clicks hooked once the channels exist;
// the actions behind the keys, and the remote mode that takes the mouse from them.
#include "app/DialogWiring.h"
#include "app/MainFrm.h"
#include "app/MenuPanels.h"
#include "app/ScreenImage.h"
#include "controls/Popups.h"
#include "dialogs/AnalysisDialogUnit.h"
#include "dialogs/AverageDialogUnit.h"
#include "dialogs/DTFSettingsUnit.h"
#include "dialogs/FreqDistDialogUnit.h"
#include "dialogs/MarkerListFrm.h"
#include "dialogs/MeasViewDialogUnit.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "platform/CommandLine.h"

#include <QPointer>

namespace zorvat {

// Builds both panels inside their key bars, and each bar's resize handler stretches its panel over
// the bar. The standby and service-key queries are lambdas, read each time the panel asks, so they
// follow the scanner and the program's mode. A scanner that does not exist counts as not in
// standby.
void TMainFrm::CreateMenuPanels() {
    LeftPanel = new TMenuPanel(KeyBarLeft, false);
    RightPanel = new TMenuPanel(KeyBarRight, true);
    RightPanel->IsStandby = [] {
        const TScanner* scanner = GetScanner();
        return scanner != nullptr && scanner->IsStandby();
    };
    RightPanel->ServiceKeyShown = [] { return IsServiceMode() || IsFactoryMode(); };
    KeyBarLeft->OnResize = [this] { LeftPanel->setGeometry(KeyBarLeft->rect()); };
    KeyBarRight->OnResize = [this] { RightPanel->setGeometry(KeyBarRight->rect()); };
    // Each key runs its dialog or popup; a key is enabled exactly while it has an action (SetMenuAction).
    SetMenuAction(false, 0, [] {
        TPickListRequest request;
        request.Kind = TPickListKind::Measure;
        request.Modal = false;
        Popups().OpenPickList(request);
    });
    SetMenuAction(false, 1, [this] { OpenCalibrationDialog(*this); });
    SetMenuAction(false, 2, [this] {
        TAveragingFrm dialog(this);
        dialog.exec();
    });
    SetMenuAction(true, 0, [this] {
        TFreqDistFrm dialog(this, DefaultFilesPrompts(*this));
        dialog.exec();
    });
    SetMenuAction(true, 1, [this] {
        TMeasViewFrm dialog(this);
        dialog.exec();
    });
    SetMenuAction(false, 3, [this] {
        TMarkerListFrm dialog(this);
        dialog.exec();
    });
    MarkerDialogs() = MarkerDialogsOf();
    SetMenuAction(false, 4, [this] {
        TAnalysisFrm dialog(this, DefaultFilesPrompts(*this));
        dialog.exec();
    });
    SetMenuAction(true, 4, [this] {
        TDTFSettingsFrm dialog(this, DefaultFilesPrompts(*this));
        dialog.exec();
    });
    SetMenuAction(false, 5, [this] { OpenSaveRecallDialog(*this); });
    SetMenuAction(false, 6, [this] { TakeScreenShot(*this); });
    SetMenuAction(true, 2, [this] { OpenChannelLayoutPopup(*this); });
    SetMenuAction(true, 3, [this] { OpenTraceListDialog(*this); });
    SetMenuAction(true, 6, [this] { StandbyOrRun(); });
    // Reapplies every stored action to its key. Keys without an action (left 7, right 5 and 7
    // unless set elsewhere) are disabled. Actions stored before the panels existed, whose enabled
    // state could not be set then, now take effect.
    for (int i = 0; i < 8; ++i) {
        SetMenuAction(false, i, LeftActions[static_cast<std::size_t>(i)]);
        SetMenuAction(true, i, RightActions[static_cast<std::size_t>(i)]);
    }
    FitMenuBars();
}

// Until this runs, key clicks and width changes of the panels reach no handler in the window.
void TMainFrm::HookMenuPanels() {
    LeftPanel->OnButtonClick = [this](TMenuPanel* panel) { MenuPanelClick(panel); };
    RightPanel->OnButtonClick = [this](TMenuPanel* panel) { MenuPanelClick(panel); };
}

// Indexes outside 0..7 are dropped. The action is stored even while the panel does not exist yet,
// and the key's enabled state follows whether the stored function is empty; passing nullptr
// disables the key.
void TMainFrm::SetMenuAction(bool right, int index, std::function<void()> action) {
    if (index < 0 || index >= 8)
        return;
    auto& actions = right ? RightActions : LeftActions;
    actions[static_cast<std::size_t>(index)] = std::move(action);
    if (TMenuPanel* panel = right ? RightPanel : LeftPanel)
        panel->SetButtonEnabled(index, static_cast<bool>(actions[static_cast<std::size_t>(index)]));
}

void TMainFrm::MenuPanelClick(TMenuPanel* panel) {
    const int index = panel->GetHotIndex();
    // -1 is a width change: both bars are refitted to their panels' widths and placed again, and
    // no action runs.
    if (index == -1) {
        FitMenuBars();
        PlaceBars();
        return;
    }
    if (index < 0 || index >= 8)
        return;
    // A copy: an action may replace the key's action while it runs.
    const std::function<void()> action =
        (panel == RightPanel ? RightActions : LeftActions)[static_cast<std::size_t>(index)];
    if (action)
        action();
    // The window may have closed behind the action; the panel outlives the click either way.
    panel->update();
}

// Does nothing without a scanner or a scanner module. Out of standby the order is stop first, then
// the standby request, so no sweep is running when the instrument pauses.
void TMainFrm::StandbyOrRun() {
    TScanner* scanner = GetScanner();
    if (scanner == nullptr || ScannerModule == nullptr)
        return;
    if (!scanner->IsStandby()) {
        ScannerModule->Stop();
        scanner->SetStandby(true);
        return;
    }
    // The instrument takes starts only after its wake-up pause.
    QPointer<TMainFrm> self(this);
    // The callback holds a QPointer and checks the shutdown and the module again, since the window
    // may be gone or shutting down when the pause ends.
    scanner->SetStandby(false, [self] {
        if (!self || self->IsShutdownDone() || ScannerModule == nullptr)
            return;
        if (ScannerModule->TriggerMode == TScannerModule::kTriggerHold)
            ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
        else
            ScannerModule->Start(0);
    });
}

// The System key is right key 5; an empty dialog function disables it.
void TMainFrm::SetSystemDialog(std::function<int()> dialog) {
    SystemDialog = std::move(dialog);
    if (!SystemDialog) {
        SetMenuAction(true, 5, nullptr);
        return;
    }
    SetMenuAction(true, 5, [this] {
        // A copy, so a dialog that replaces SystemDialog while it runs does not destroy the
        // function being executed.
        const std::function<int()> dialog = SystemDialog;
        if (dialog() == 3)
            close(); // the program's exit: the close runs the shutdown
    });
}

// A repeated mode does nothing. An out-of-range mode is stored, but the enabled state stays as the
// last mode in 0..2 set it.
void TMainFrm::SetRemoteMode(std::int32_t mode) {
    if (mode == RemoteMode)
        return;
    RemoteMode = mode;
    if (mode < 0 || mode > 2)
        return;
    const bool local = mode == 0;
    plGraphArea->setEnabled(local);
    KeyBarLeft->setEnabled(local);
    KeyBarRight->setEnabled(local);
}

// False while the panel does not exist.
bool TMainFrm::GetPanelExpanded(bool right) const {
    const TMenuPanel* panel = right ? RightPanel : LeftPanel;
    return panel != nullptr && panel->GetExpanded();
}

void TMainFrm::SetPanelExpanded(bool right, bool on) {
    if (TMenuPanel* panel = right ? RightPanel : LeftPanel)
        panel->SetExpanded(on);
    // The panel's own change notice reaches the window only once the channels exist.
    FitMenuBars();
    PlaceBars();
}

// Does nothing until both panels exist. Each bar takes its panel's bar width and keeps its height,
// then each panel is stretched over its bar.
void TMainFrm::FitMenuBars() {
    if (LeftPanel == nullptr || RightPanel == nullptr)
        return;
    KeyBarLeft->resize(LeftPanel->GetBarWidth(), KeyBarLeft->height());
    KeyBarRight->resize(RightPanel->GetBarWidth(), KeyBarRight->height());
    LeftPanel->setGeometry(KeyBarLeft->rect());
    RightPanel->setGeometry(KeyBarRight->rect());
}

} // namespace zorvat
