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

// What the program's files of one kind share: the folder under the data folder that takes a bare name,
// and the extension that a name without one gets (none when empty). Names with a folder part get it too
// when ExtendEveryName is on.
struct TDataFileKind {
    std::string_view Folder;
    std::string_view Extension;
    bool ExtendEveryName = false;
};

inline constexpr TDataFileKind kStateFiles{"State", ".cfg", true};
inline constexpr TDataFileKind kImageFiles{"Image", "", false};
inline constexpr TDataFileKind kCsvFiles{"CSV", ".csv", true};
inline constexpr TDataFileKind kCalKitFiles{"CalKit", ".dat", true};
inline constexpr TDataFileKind kCableFiles{"Cable", ".cbl", true};
inline constexpr TDataFileKind kFixtureFiles{"FixtureSim", ".s2p", true};
inline constexpr TDataFileKind kLimitFiles{"Limit", ".lim", false};
inline constexpr TDataFileKind kRippleFiles{"Limit", ".rlm", false};
inline constexpr TDataFileKind kSegmentFiles{"Segment", ".seg", false};
// Copied, deleted and made by name: a bare name is taken in the data folder itself.
inline constexpr TDataFileKind kAnyFiles{"", "", false};

// The one rule for every file name that a user or an automation client gives: an absolute name stays
// where it points; a relative one is taken under the data folder, never the working folder, a bare name
// in its kind's folder. '\' separates folders as '/' does.
std::string ResolveDataName(std::string_view name, const TDataFileKind& kind);

// A base folder of the XDG rules: the variable's value when it is an absolute path (a relative one is
// ignored, as the rules say), else the user's home followed by underHome ("/tmp" without any home).
std::string XdgBaseFolder(const char* variable, std::string_view underHome);

} // namespace zorvat
