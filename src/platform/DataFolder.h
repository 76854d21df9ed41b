// The folder that holds the program's files (State, Touchstone, CSV, CalKit, ...): $XDG_DATA_HOME/zorvat
// (default ~/.local/share/zorvat), always, so that a rebuild or a cleaned build folder never takes the
// user's states, kits and screenshots with it.
#pragma once

#include <string>
#include <string_view>

namespace zorvat {

// Absolute path without a trailing separator.
std::string GetDataFolder();
// Tests and start-up override the folder; an empty path restores the default.
void SetDataFolder(const std::string& path);
// GetDataFolder() + "/" + name.
std::string DataPath(const std::string& name);

// A base folder of the XDG rules: the variable's value when it is an absolute path (a relative one is
// ignored, as the rules say), else the user's home followed by underHome ("/tmp" without any home).
std::string XdgBaseFolder(const char* variable, std::string_view underHome);

} // namespace zorvat
