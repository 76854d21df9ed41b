/*
 * Saves and recalls the main window's setup as ini text. BuildSetup collects the window's values,
 * each channel view, the service-mode synthesizer and correction switches, the display and scanner
 * modules and, on request, the user calibration as hexadecimal, and Save writes the result
 * atomically. Recall decodes and checks the file, then takes a snapshot of the current setup and
 * calibration before ApplySetup pushes each value back. If that throws, the snapshot is applied
 * again and the error is rethrown as EFileError. InstallStateFile links the window's save and
 * recall hooks and the panel callbacks to one TStateFile.
 */
#include "app/StateFile.h"

#include "app/MainFrm.h"
#include "calibration/CalibratorDM.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Utf.h"

#include <QRect>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace zorvat {

namespace {

// Every window-level key lives in this section; DecodeState refuses text that lacks it.
constexpr std::string_view kMain = "Network analyzer";
constexpr std::string_view kCalibrationKey = "CalibrationData";

// View 2 gives "RangeView2".
std::string ViewSection(std::int32_t n) {
    return "RangeView" + std::to_string(n);
}

// False for bytes that are no text of a state file: a cut UTF-16 file, binary data, a file without the
// window's section.
bool DecodeState(const std::vector<std::uint8_t>& bytes, IniFile& ini) {
    // FF FE or FE FF at the start marks UTF-16; two bytes per unit means an odd byte count can
    // only be a cut file.
    const bool utf16 = bytes.size() >= 2 &&
                       ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
    if (utf16 && bytes.size() % 2 != 0)
        return false;
    const std::string text = IniFile::DecodeBytes(bytes);
    // A NUL, or U+FFFD (the replacement character, EF BF BD in UTF-8) in the decoded text, refuses
    // the file.
    if (text.find('\0') != std::string::npos || text.find("\xEF\xBF\xBD") != std::string::npos)
        return false;
    ini.SetText(text);
    return ini.SectionExists(kMain);
}

} // namespace

std::string StateFilePath(const std::string& name) {
    return ResolveDataName(name, kStateFiles);
}

bool StateCarriesCalibration(const std::string& path, int saveType) {
    // Only the file name counts, upper-cased byte by byte, so "x/autosave.Cfg" becomes
    // "AUTOSAVE.CFG" and matches.
    std::string name = std::filesystem::path(NormalizePath(path)).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name == "AUTOSAVE.CFG" || saveType == 1 || saveType == 3;
}

TStateFile::TStateFile(TMainFrm& main) : Main(main) {}

IniFile TStateFile::Build(const std::string& path, bool withCalibration) const {
    // Without forcing, the rule uses the window's current save type.
    return BuildSetup(withCalibration || StateCarriesCalibration(path, Main.GetSaveType()));
}

IniFile TStateFile::BuildSetup(bool withCalibration) const {
    IniFile ini;
    ini.WriteInteger(kMain, "ChannelLayout", Main.GetChannelLayout());
    ini.WriteInteger(kMain, "ChannelCount", Main.GetChannelCount());
    ini.WriteInteger(kMain, "ActiveViewIndex", Main.GetActiveViewIndex());
    ini.WriteBool(kMain, "ViewMaximized", Main.GetViewMaximized());
    // A view that GetView returns null for writes no section.
    for (std::int32_t n = 0; n < kViewCount; ++n) {
        if (const TRangeView* view = Main.GetView(n))
            view->SaveToIni(ini, ViewSection(n));
    }
    // The synthesizer of the model in use and the factory-correction switch are written only in
    // service mode, and read back only in service mode.
    if (IsServiceMode()) {
        if (Device != nullptr && Device->ModelIndex == kModelKT3 && SynthesizerLV != nullptr)
            SynthesizerLV->SaveToIni(ini);
        if (Device != nullptr && Device->ModelIndex == kModelKT90 && SynthesizerLV90 != nullptr)
            SynthesizerLV90->SaveToIni(ini);
        ini.WriteBool(kMain, "DisableFactoryCal",
                      CalibratorModule != nullptr && CalibratorModule->SystemCorrectionOff);
    }
    if (ViewProperties != nullptr)
        ViewProperties->SaveToIni(ini);
    if (ScannerModule != nullptr)
        ScannerModule->SaveToIni(ini);
    ini.WriteInteger(kMain, "TouchType", Main.GetTouchType());
    ini.WriteInteger(kMain, "S1PPort", Main.GetS1PPort());
    ini.WriteInteger(kMain, "TouchFormat", Main.GetTouchFormat());
    ini.WriteBool(kMain, "PrintInverted", Main.GetPrintInverted());
    ini.WriteBool(kMain, "PrintTime", Main.GetPrintTime());
    ini.WriteInteger(kMain, "Left", Main.x());
    ini.WriteInteger(kMain, "Top", Main.y());
    ini.WriteInteger(kMain, "Width", Main.width());
    ini.WriteInteger(kMain, "Height", Main.height());
    ini.WriteInteger(kMain, "LeftExpandedState",
                     (GetLeftExpanded ? GetLeftExpanded() : LeftExpanded) ? 1 : 0);
    ini.WriteInteger(kMain, "RightExpandedState",
                     (GetRightExpanded ? GetRightExpanded() : RightExpanded) ? 1 : 0);
    ini.WriteBool(kMain, "DisableUserCal",
                  CalibratorModule != nullptr && CalibratorModule->UserCorrectionOff);
    ini.WriteInteger(kMain, "SaveType", Main.GetSaveType());
    // Without a user calibration no calibration key is written at all.
    if (withCalibration) {
        if (const auto stream = CalibrationStream())
            ini.WriteHex(kMain, kCalibrationKey, *stream);
    }
    return ini;
}

std::optional<std::vector<std::uint8_t>> TStateFile::CalibrationStream() {
    // Nothing when there is no calibrator module or it holds no user calibration.
    if (CalibratorModule == nullptr || !CalibratorModule->UserCalibration().HasCalibration())
        return std::nullopt;
    std::vector<std::uint8_t> stream;
    CalibratorModule->UserCalibration().SaveToStream(stream);
    return stream;
}

void TStateFile::Save(const std::string& name) const {
    const std::string path = StateFilePath(name);
    // The old file stays until the new one is complete on disk, then the new one takes its name.
    WriteFileAtomic(path, Build(path).Encode());
}

void TStateFile::Recall(const std::string& name) {
    const std::string path = StateFilePath(name);
    // A missing or unreadable file throws here, before anything is changed.
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        throw EFileError("Cannot read state file " + path);
    IniFile ini;
    if (!DecodeState(*bytes, ini))
        throw EFileError("Not a state file: " + path);
    // The rule follows the file's own stored SaveType, not the window's current one.
    const bool withCalibration = StateCarriesCalibration(path, ini.ReadInteger(kMain, "SaveType", 0));
    std::optional<std::vector<std::uint8_t>> calibration;
    if (withCalibration) {
        // An empty block passes the check and later clears the calibration without loading one.
        calibration = ini.ReadHex(kMain, kCalibrationKey);
        // A block whose checks fail is as damaged as one that is no hexadecimal text: applying the rest
        // without it would lose the calibration without a word.
        if (!calibration || (!calibration->empty() && !TCalibr::IsSoundStream(*calibration)))
            throw EFileError("Not a state file: " + path + " (calibration data damaged)");
    }
    // A value that a module refuses half way puts the setup back as it was. The calibration is kept as
    // it is streamed, not as the file's text of it: the text is only needed when it is written.
    const IniFile before = BuildSetup(false);
    // Without a calibration before, the restore below passes an empty stream, which clears the
    // calibration and loads nothing.
    const auto calibrationBefore = CalibrationStream();
    try {
        // A null pointer still clears the user calibration in ApplySetup, so a file without
        // calibration leaves none.
        ApplySetup(ini, calibration ? &*calibration : nullptr);
    } catch (const std::exception& e) {
        try {
            const std::vector<std::uint8_t> none;
            ApplySetup(before, calibrationBefore ? &*calibrationBefore : &none);
        } catch (const std::exception& again) {
            // Only logged; the caller gets the first error, not this one.
            Diag("files", DiagLevel::Error,
                 std::string("Setup not restored after a failed recall: ") + again.what());
        }
        // The module's own message is kept in the text.
        throw EFileError("Cannot recall state file " + path + ": " + e.what());
    }
}

void TStateFile::Apply(const IniFile& ini, bool withCalibration) {
    std::optional<std::vector<std::uint8_t>> calibration;
    if (withCalibration)
        calibration = ini.ReadHex(kMain, kCalibrationKey);
    // A damaged calibration text clears the calibration, as an empty one does.
    const std::vector<std::uint8_t> none;
    // With withCalibration false the pointer is null; a key that does not decode becomes an empty
    // stream, so the calibration is cleared either way.
    ApplySetup(ini, withCalibration ? (calibration ? &*calibration : &none) : nullptr);
}

void TStateFile::ApplySetup(const IniFile& ini, const std::vector<std::uint8_t>* calibration) {
    // Missing keys give 0 here; the two print options keep their current value instead.
    Main.SetTouchType(ini.ReadInteger(kMain, "TouchType", 0));
    Main.SetS1PPort(ini.ReadInteger(kMain, "S1PPort", 0));
    Main.SetTouchFormat(ini.ReadInteger(kMain, "TouchFormat", 0));
    Main.SetPrintInverted(ini.ReadBool(kMain, "PrintInverted", Main.GetPrintInverted()));
    Main.SetPrintTime(ini.ReadBool(kMain, "PrintTime", Main.GetPrintTime()));
    if (IsServiceMode()) {
        if (Device != nullptr && Device->ModelIndex == kModelKT3 && SynthesizerLV != nullptr)
            SynthesizerLV->LoadFromIni(ini);
        if (Device != nullptr && Device->ModelIndex == kModelKT90 && SynthesizerLV90 != nullptr)
            SynthesizerLV90->LoadFromIni(ini);
        // The factory-correction switch is read only in service mode, like its writing.
        if (CalibratorModule != nullptr)
            CalibratorModule->SetSystemCorrectionOff(ini.ReadBool(kMain, "DisableFactoryCal", false));
    }
    // Each setter clamps against what the ones before it applied.
    Main.SetChannelLayout(ini.ReadInteger(kMain, "ChannelLayout", 0));
    // Missing keys give layout 0 with one channel.
    Main.SetChannelCount(ini.ReadInteger(kMain, "ChannelCount", 1));
    Main.SetActiveView(ini.ReadInteger(kMain, "ActiveViewIndex", 0));
    Main.SetViewMaximized(ini.ReadBool(kMain, "ViewMaximized", false));
    // The views load after the layout and count, so they see the window's final arrangement.
    for (std::int32_t n = 0; n < kViewCount; ++n) {
        if (TRangeView* view = Main.GetView(n))
            view->LoadFromIni(ini, ViewSection(n));
    }
    if (CalibratorModule != nullptr) {
        CalibratorModule->SetUserCorrectionOff(ini.ReadBool(kMain, "DisableUserCal", false));
        // The user calibration is cleared on every apply, before any stream is loaded.
        CalibratorModule->ClearUserCalibration();
    }
    Main.StoreSaveType(ini.ReadInteger(kMain, "SaveType", 0));
    if (calibration != nullptr && CalibratorModule != nullptr) {
        // An empty stream loads nothing; a refused one only logs a warning, the recall goes on and
        // the calibration stays cleared.
        if (!calibration->empty() && !CalibratorModule->UserCalibration().LoadFromStream(*calibration))
            Diag("files", DiagLevel::Warning, "The state's calibration data was refused");
    }
    if (ViewProperties != nullptr)
        ViewProperties->LoadFromIni(ini);
    if (ScannerModule != nullptr)
        ScannerModule->LoadFromIni(ini);

    // A missing geometry key keeps that part of the current position or size.
    Main.PlaceWindow(QRect(ini.ReadInteger(kMain, "Left", Main.x()), ini.ReadInteger(kMain, "Top", Main.y()),
                           ini.ReadInteger(kMain, "Width", Main.width()),
                           ini.ReadInteger(kMain, "Height", Main.height())));
    const bool left = ini.ReadInteger(kMain, "LeftExpandedState", 0) != 0;
    const bool right = ini.ReadInteger(kMain, "RightExpandedState", 0) != 0;
    // Unhooked, the state is kept in the fields for BuildSetup to write back.
    if (SetLeftExpanded)
        SetLeftExpanded(left);
    else
        LeftExpanded = left;
    if (SetRightExpanded)
        SetRightExpanded(right);
    else
        RightExpanded = right;

    // The change notices come last, once every value is in place.
    Main.ScannerStateChanged();
    Main.ViewPropertiesChanged();
}

void InstallStateFile(TMainFrm& main, TStateFile& states) {
    // The window passes a name; the path rules are applied inside Save and Recall.
    main.StateSaver = [&states](const std::string& path) { states.Save(path); };
    main.StateRecaller = [&states](const std::string& path) { states.Recall(path); };
    // false selects the left panel and true the right one.
    states.GetLeftExpanded = [&main] { return main.GetPanelExpanded(false); };
    states.SetLeftExpanded = [&main](bool on) { main.SetPanelExpanded(false, on); };
    states.GetRightExpanded = [&main] { return main.GetPanelExpanded(true); };
    states.SetRightExpanded = [&main](bool on) { main.SetPanelExpanded(true, on); };
}

} // namespace zorvat
