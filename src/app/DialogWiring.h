// Where the program installs its dialogs: the closures through which each dialog reaches the main window,
// and the functions behind the menu keys that open them. A dialog never includes src/app; it is handed
// what it needs here.
#pragma once

#include "dialogs/SaveRecallFrm.h"

namespace zorvat {

class TMainFrm;
struct TMarkerDialogs;

// ---- Files ----
// The Files dialog's closures over the main window: its state files, the Touchstone export of the active
// channel, the CSV file of the active trace, the image of the chart area, and the three settings shown.
TFilesTarget FilesTargetOf(TMainFrm& main);
// The file browser, Yes/No message boxes and the window's file error report.
TFilesPrompts DefaultFilesPrompts(TMainFrm& main);
// The left menu panel's "Files" key: the dialog, modally, freed afterwards.
void OpenSaveRecallDialog(TMainFrm& main);

// ---- Markers ----
// The marker list's Search, Properties and Math dialogs, each run modally over the owner it is given.
// They hold nothing of the window: each looks the active trace up at every action.
TMarkerDialogs MarkerDialogsOf();

} // namespace zorvat
