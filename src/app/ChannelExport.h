// The active channel's data as a Touchstone file: the file name rules shared by the automation server's
// export and the Files dialog, and the export itself.
#pragma once

#include <string>

namespace zorvat {

class TMainFrm;

// The extension of a file type: ".s2p" for two-port data (type 1), ".s1p" for everything else, as the
// writer writes one column for any other type.
std::string TouchstoneExtension(int touchType);

// The export's rules for a typed name: a name without a folder goes into the "Touchstone" folder; a name
// without an extension gets ".s1p" for type 0 and ".s2p" for type 1 (nothing for other types).
std::string TouchstoneExportPath(const std::string& name, int touchType);

// A chosen path made to agree with the type: no extension gets the type's, and ".s1p" or ".s2p" (any case)
// naming the other port count is replaced, so two-port data never lands in a ".s1p" file. Any other
// extension stays as typed.
std::string TouchstonePathForType(const std::string& path, int touchType);

// Writes the active channel's range with the window's TouchType, TouchFormat and S1PPort to
// TouchstoneExportPath(name); the folder is made when missing and an earlier file is replaced only once the
// new one is complete. EExportError when there is no channel or the file cannot be written.
void ExportTouchstone(TMainFrm& main, const std::string& name);

} // namespace zorvat
