// A trace's keys in state files, and its limit (".lim") and ripple (".rlm") table files.
#include "model/Measurement.h"

#include "model/MeasureList.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

namespace zorvat {

namespace {

constexpr std::string_view kLimitSection = "LimitLineData";
constexpr std::string_view kRippleSection = "RippleLineData";

// A damaged limit or ripple table in a state file keeps the trace's own table; the rest of the state loads.
template <typename Load> void LoadStateTable(std::string_view section, std::string_view kind, Load load) {
    try {
        load();
    } catch (const EFileError& e) {
        Diag("files", DiagLevel::Warning,
             std::string(kind) + " table of section \"" + std::string(section) +
                 "\" not loaded: " + e.what());
    }
}

std::string Numbered(std::string_view key, std::int32_t n) {
    return std::string(key) + std::to_string(n);
}

// A float key kept within a setter's limits; anything that is no finite number reads as the default.
double ReadLimited(const IniFile& ini, std::string_view section, std::string_view key, double def, double lo,
                   double hi) {
    const double v = ini.ReadFloat(section, key, def);
    return std::isfinite(v) ? ClampToRange(v, lo, hi) : def;
}

bool IsKnownMode(std::int32_t mode) {
    return mode >= kModeS11 && mode <= kModeAbsR;
}

} // namespace

void TMeasurement::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteFloat(section, "Offset", Offset);
    ini.WriteInteger(section, "TraceFormat", TraceFormat);
    ini.WriteBool(section, "ConversionOn", ConversionOn);
    ini.WriteInteger(section, "ConversionType", ConversionType);
    ini.WriteInteger(section, "MeasMode", MeasMode);
    ini.WriteInteger(section, "Port", Port);
    ini.WriteFloat(section, "PhaseOffset", PhaseOffset);
    ini.WriteFloat(section, "ElectricalDelay", ElectricalDelay);
    ini.WriteFloat(section, "SmoAperture", SmoAperture);
    ini.WriteBool(section, "Smoothing", Smoothing);
    for (std::int32_t n = 0; n < kFormatCount; ++n) {
        const TFormat& f = *Formats->GetFormat(n);
        ini.WriteInteger(section, Numbered("RefPosition", n), f.RefPosition);
        ini.WriteFloat(section, Numbered("ScaleDiv", n), f.ScaleDiv);
        ini.WriteFloat(section, Numbered("RefValue", n), f.RefValue);
    }
    TTraceEnvironment& env = TraceEnvironment();
    if (env.Analysis != nullptr && Markers != nullptr)
        env.Analysis->SaveMarkers(*Markers, ini, section);
    if (env.Memories != nullptr && Memories != nullptr)
        env.Memories->SaveToIni(*Memories, ini, section);
    ini.WriteInteger(section, "DataMath", DataMath);
    ini.WriteBool(section, "LimitTest", LimitTest);
    ini.WriteBool(section, "ShowLimit", ShowLimit);
    ini.WriteBool(section, "ShowFailSign", ShowFailSign);
    if (env.Analysis != nullptr && LimitLine != nullptr)
        env.Analysis->SaveLimitLine(*LimitLine, ini, section);
    ini.WriteBool(section, "RippleTest", RippleTest);
    ini.WriteBool(section, "ShowRippleLimit", ShowRippleLimit);
    ini.WriteBool(section, "ShowRippleFailSign", ShowRippleFailSign);
    if (env.Analysis != nullptr && RippleLine != nullptr)
        env.Analysis->SaveRippleLine(*RippleLine, ini, section);
}

void TMeasurement::LoadFromIni(const IniFile& ini, std::string_view section) {
    // State files may be edited by hand or come from elsewhere: every value is brought within what the
    // setters allow, so the processing never indexes past a table or works on an impossible setting.
    Offset = ini.ReadFloat(section, "Offset", 0.0);
    if (!std::isfinite(Offset))
        Offset = 0.0;
    std::int32_t format = ini.ReadInteger(section, "TraceFormat", kFormatReturnLoss);
    ConversionOn = ini.ReadBool(section, "ConversionOn", false);
    ConversionType = ini.ReadInteger(section, "ConversionType", 0);
    std::int32_t mode = ini.ReadInteger(section, "MeasMode", kModeS11);
    if (!IsKnownMode(mode) || (mode == kModeAbsB && ReceiverIndexB() < 0))
        mode = kModeS11;
    MeasMode = mode;
    Port = PortOfMode(mode, ini.ReadInteger(section, "Port", 0));
    if (!IsValidFormat(format))
        format = kFormatReturnLoss;
    // The modes without a name allow no format and keep theirs, as the mode setter does.
    if (!IsFormatAllowedFor(mode, ConversionOn, format) && mode != 1 && mode != 5) {
        if (mode != kModeS11)
            ConversionOn = false;
        format = FallbackFormat(mode, ConversionOn);
    }
    TraceFormat = format;
    PhaseOffset = ReadLimited(ini, section, "PhaseOffset", 0.0, -360.0, 360.0);
    ElectricalDelay = ReadLimited(ini, section, "ElectricalDelay", 0.0, -10.0, 10.0);
    SmoAperture = ReadLimited(ini, section, "SmoAperture", 1.0, 0.01, 20.0);
    Smoothing = ini.ReadBool(section, "Smoothing", false);
    // A position or a scale set before the number of divisions changed stays as the user set it (the
    // setters limit them by the divisions of the moment): only what no setting can produce is limited.
    for (std::int32_t n = 0; n < kFormatCount; ++n) {
        TFormat& f = *Formats->GetFormat(n);
        f.RefPosition = std::clamp(ini.ReadInteger(section, Numbered("RefPosition", n), 5), 0, kMaxDivisions);
        f.ScaleDiv = ReadLimited(ini, section, Numbered("ScaleDiv", n), 10.0, 0.001,
                                 std::max(0.001, (f.MaxValue - f.MinValue) / kMinDivisions));
        f.RefValue = ReadLimited(ini, section, Numbered("RefValue", n), 0.0, f.MinValue, f.MaxValue);
    }
    TTraceEnvironment& env = TraceEnvironment();
    if (env.Analysis != nullptr && Markers != nullptr)
        env.Analysis->LoadMarkers(*Markers, ini, section);
    if (env.Memories != nullptr && Memories != nullptr)
        env.Memories->LoadFromIni(*Memories, ini, section);
    DataMath = ini.ReadInteger(section, "DataMath", kDataMathOff);
    if (DataMath < kDataMathDivide || DataMath > kDataMathOff)
        DataMath = kDataMathOff;
    LimitTest = ini.ReadBool(section, "LimitTest", false);
    ShowLimit = ini.ReadBool(section, "ShowLimit", false);
    ShowFailSign = ini.ReadBool(section, "ShowFailSign", false);
    if (env.Analysis != nullptr && LimitLine != nullptr)
        LoadStateTable(section, "Limit", [&] { env.Analysis->LoadLimitLine(*LimitLine, ini, section); });
    RippleTest = ini.ReadBool(section, "RippleTest", false);
    ShowRippleLimit = ini.ReadBool(section, "ShowRippleLimit", false);
    ShowRippleFailSign = ini.ReadBool(section, "ShowRippleFailSign", false);
    if (env.Analysis != nullptr && RippleLine != nullptr)
        LoadStateTable(section, "Ripple", [&] { env.Analysis->LoadRippleLine(*RippleLine, ini, section); });
}

// ---- Limit and ripple table files ----

// The keys of a limit or ripple table file and the trace's three switches they hold.
struct TMeasurement::LineFile {
    std::string_view Section;
    std::string_view Kind;
    const TDataFileKind& Names;
    std::array<std::string_view, 3> Keys;
    std::array<bool TMeasurement::*, 3> Switches;
    bool Ripple;
};

const TMeasurement::LineFile TMeasurement::kLimitFile = {
    kLimitSection,
    "limit",
    kLimitFiles,
    {"LimitTest", "ShowLimit", "ShowFailSign"},
    {&TMeasurement::LimitTest, &TMeasurement::ShowLimit, &TMeasurement::ShowFailSign},
    false};
const TMeasurement::LineFile TMeasurement::kRippleFile = {
    kRippleSection,
    "ripple",
    kRippleFiles,
    {"RippleTest", "ShowRippleLimit", "ShowRippleFailSign"},
    {&TMeasurement::RippleTest, &TMeasurement::ShowRippleLimit, &TMeasurement::ShowRippleFailSign},
    true};

void TMeasurement::SaveLineFile(const std::string& fileName, const LineFile& file) const {
    IniFile ini;
    for (std::size_t k = 0; k < file.Keys.size(); ++k)
        ini.WriteBool(file.Section, file.Keys[k], this->*file.Switches[k]);
    if (ITraceAnalysis* analysis = TraceEnvironment().Analysis) {
        if (file.Ripple && RippleLine != nullptr)
            analysis->SaveRippleLine(*RippleLine, ini, file.Section);
        else if (!file.Ripple && LimitLine != nullptr)
            analysis->SaveLimitLine(*LimitLine, ini, file.Section);
    }
    // Through a temporary file: a failed write leaves the old table file as it was.
    ini.SaveToFile(ResolveDataName(fileName, file.Names));
}

void TMeasurement::LoadLineFile(const std::string& name, const LineFile& file) {
    const std::string fileName = ResolveDataName(name, file.Names);
    const std::string what = std::string(file.Kind) + " table file";
    std::array<bool, 3> switches{};
    try {
        IniFile ini;
        ini.LoadFromBytes(ReadFileOrThrow(fileName, what, kMaxTableFileSize));
        // Anything else (an empty file, another kind of file) would empty the table and pass the test.
        if (!ini.SectionExists(file.Section))
            throw EFileError(FileErrorText("Cannot read " + what, fileName,
                                           "no section \"" + std::string(file.Section) + "\""));
        for (std::size_t k = 0; k < file.Keys.size(); ++k)
            switches[k] = ini.ReadBool(file.Section, file.Keys[k], false);
        // The table first: should its reader fail, the switches stay as they were too.
        if (ITraceAnalysis* analysis = TraceEnvironment().Analysis) {
            try {
                if (file.Ripple && RippleLine != nullptr)
                    analysis->LoadRippleLine(*RippleLine, ini, file.Section);
                else if (!file.Ripple && LimitLine != nullptr)
                    analysis->LoadLimitLine(*LimitLine, ini, file.Section);
            } catch (const EFileError& e) {
                throw EFileError(FileErrorText("Cannot read " + what, fileName, e.what()));
            }
        }
    } catch (const std::bad_alloc&) {
        throw EFileError(FileErrorText("Cannot read " + what, fileName, "out of memory"));
    }
    for (std::size_t k = 0; k < file.Keys.size(); ++k)
        this->*file.Switches[k] = switches[k];
    // A test switched on here runs at the next processing of the trace.
    View->RequestRepaint();
    Changed();
}

void TMeasurement::SaveLimitLineFile(const std::string& fileName) const {
    SaveLineFile(fileName, kLimitFile);
}
void TMeasurement::SaveRippleLineFile(const std::string& fileName) const {
    SaveLineFile(fileName, kRippleFile);
}
void TMeasurement::LoadLimitLineFile(const std::string& fileName) {
    LoadLineFile(fileName, kLimitFile);
}
void TMeasurement::LoadRippleLineFile(const std::string& fileName) {
    LoadLineFile(fileName, kRippleFile);
}

} // namespace zorvat
