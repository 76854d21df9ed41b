// The active channel's data as a Touchstone file; the file name rules it follows are the model's.
#pragma once

#include "model/TouchstoneNames.h"

#include <string>

namespace zorvat {

class TMainFrm;

// Writes the active channel's range with the window's TouchType, TouchFormat and S1PPort to
// TouchstoneExportPath(name); the folder is made when missing and an earlier file is replaced only once the
// new one is complete. EExportError when there is no channel or the file cannot be written.
void ExportTouchstone(TMainFrm& main, const std::string& name);

} // namespace zorvat
