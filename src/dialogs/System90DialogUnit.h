// The "System" dialog of the right menu: the system correction on and off, the trigger mode, trigger
// source and reference source (pick lists), the display settings and the about box, Preset, and the
// program's exit (modal result 3, on which the opener closes the main window). While it is open it follows
// the main window's trigger status through the hook it is given, and gives the hook back on every way out.
#pragma once

#include "dialogs/DialogBase.h"

#include <optional>

namespace zorvat {

// The text of a trigger mode (0 Hold, 1 Single, 2 Continuous), trigger source (0 Internal, 1 External,
// 2 Bus) or reference source (0 Internal, 1 External); English, empty for a value outside the list.
std::string TriggerModeWord(int mode);
std::string TriggerSourceWord(int source);
std::string ReferenceSourceWord(int source);

class TSystemFrm : public TDialogBase {
public:
    // triggerStatus: the main window's trigger status slot.
    TSystemFrm(QWidget* owner, TEventHook triggerStatus);

    // ---- Presses ----
    void ToggleSystemCorrection();
    void PickTrigger();
    void PickTriggerSource();
    void PickReferenceSource();
    void Preset();
    void OpenDisplay();
    void OpenAbout();
    void ExitProgram();
    void Ok();
    void Escape();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void Close(int result);

    std::optional<TScopedEventHook> TriggerHook;
    QLabel* pnCaption[4] = {};
    QLabel* pnValue[4] = {};
    TLbButton* btDisplay = nullptr;
    TLbButton* btPreset = nullptr;
    TLbButton* btAbout = nullptr;
    TLbButton* btExit = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
