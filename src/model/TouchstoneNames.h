// The file name rules of a Touchstone export, shared by the automation server's export and the Files
// dialog.
#pragma once

#include <string>

namespace zorvat {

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

} // namespace zorvat
