// Where the program installs its dialogs: the closures through which each dialog reaches the main window,
// and the functions behind the menu keys that open them. A dialog never includes src/app; it is handed
// what it needs here.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"
#include "dialogs/ServiceHooks.h"

namespace zorvat {

class TMainFrm;

// ---- Files ----
// The Files dialog's closures over the main window: its state files, the Touchstone export of the active
// channel, the CSV file of the active trace, the image of the chart area, and the three settings shown.
TFilesTarget FilesTargetOf(TMainFrm& main);
// The file browser, Yes/No message boxes and the window's file error report.
TFilesPrompts DefaultFilesPrompts(TMainFrm& main);
// The left menu panel's "Files" key: the dialog, modally, freed afterwards.
void OpenSaveRecallDialog(TMainFrm& main);

// ---- Dialogs behind slots and keys of their own ----
// The main window's trigger and calibration status slots as the dialogs that follow them take them over.
TEventHook TriggerStatusHook(TMainFrm& main);
TEventHook CalStatusHook(TMainFrm& main);
// The service dialogs' hooks: the calibration status slot, the window's message boxes, the synthesizer form.
TServiceHooks ServiceHooksOf(TMainFrm& main);
// Fills the slots of the main window's dialogs: the kit list's editor, the "System" key and, in service
// or factory mode, the "Service" key; start-up, with the main window.
void InstallDialogs(TMainFrm& main);
// Empties them again, before the main window goes.
void UninstallDialogs();

// ---- Calibration ----
// The left menu panel's "Calibration" key: the dialog, modally, following the window's calibration status
// while it is open.
void OpenCalibrationDialog(TMainFrm& main);

// ---- Channels and traces ----
// The right menu panel's "Channels" key: the layout popup, shown without waiting; it frees itself.
void OpenChannelLayoutPopup(TMainFrm& main);
// The right menu panel's "Trace" key: the trace list of the active channel, modally.
void OpenTraceListDialog(TMainFrm& main);

} // namespace zorvat
