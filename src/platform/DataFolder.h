// The folder that holds the program's files (State, Touchstone, CSV, CalKit, ...): the executable's own
// folder when it is writable, else $XDG_DATA_HOME/zorvat (default ~/.local/share/zorvat).
#pragma once

#include <string>

namespace zorvat {

// Absolute path without a trailing separator.
std::string GetDataFolder();
// Tests and start-up override the folder; an empty path restores the default choice.
void SetDataFolder(const std::string& path);
// GetDataFolder() + "/" + name.
std::string DataPath(const std::string& name);

} // namespace zorvat
