// State files (".cfg"): the whole setup of the main window, its four channel views, the display settings,
// the scanner module and, under the calibration rule, the user calibration. Written whole through a
// temporary file; a recall that cannot read or decode its file changes nothing.
#pragma once

#include "platform/IniFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvat {

class TMainFrm;

// A name without a folder goes to the "State" folder of the data folder; a name without an extension
// gets ".cfg". '\' separators of stored names are taken as '/'.
std::string StateFilePath(const std::string& name);
// The user calibration travels with a file named "Autosave.cfg" (any case, any folder) and with save
// types 1 and 3.
bool StateCarriesCalibration(const std::string& path, int saveType);

class TStateFile {
public:
    // main: the window whose setup is saved and recalled (not owned; it outlives this).
    explicit TStateFile(TMainFrm& main);

    // The file's content for path as it would be written; withCalibration forces the user calibration in
    // whatever the calibration rule says.
    IniFile Build(const std::string& path, bool withCalibration = false) const;
    // Applies the path rules, creates the State folder when needed and writes the file; EFileError when
    // it cannot be written (the old file, if any, is then untouched).
    void Save(const std::string& name) const;
    // Applies the path rules and reads the file; EFileError when it is missing, unreadable or not a
    // state file, and nothing changes. Missing keys keep their defaults.
    void Recall(const std::string& name);
    // Applies a decoded state; the user calibration is taken when withCalibration.
    void Apply(const IniFile& ini, bool withCalibration);

    // The caption state of the menu panels; InstallStateFile hooks them to the window's panels. Unhooked,
    // the state read from a file is kept here and written back.
    std::function<bool()> GetLeftExpanded;
    std::function<void(bool)> SetLeftExpanded;
    std::function<bool()> GetRightExpanded;
    std::function<void(bool)> SetRightExpanded;

private:
    // The setup; the user calibration goes in when withCalibration and there is one.
    IniFile BuildSetup(bool withCalibration) const;
    // The user calibration as it is streamed; nothing without one.
    static std::optional<std::vector<std::uint8_t>> CalibrationStream();
    // calibration: null keeps the user calibration out of it (it is still cleared); otherwise its stream
    // (empty: none).
    void ApplySetup(const IniFile& ini, const std::vector<std::uint8_t>* calibration);

    TMainFrm& Main;
    bool LeftExpanded = false;
    bool RightExpanded = false;
};

// Installs the unit into the main window's state seams; the unit must outlive the window's shutdown.
void InstallStateFile(TMainFrm& main, TStateFile& states);

} // namespace zorvat
