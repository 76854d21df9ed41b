/*
 * Wraps a scanner made by a factory and turns trigger, reference, attenuator, distance unit and
 * cable settings into calls on it. Most setters clamp the value, return early when nothing
 * changes, and then stop the sweep, reconfigure and start again with Start(0). They report through
 * OnChange, passing the previous value where they have it. Row 0 of the cable table is the
 * user-defined row and mirrors VelocityFactor and CableLoss; choosing another row copies that
 * row's values into both fields. The text accessors map keywords to the settings and throw coded
 * abort errors when nothing matches. Settings are saved to and loaded from an INI section, with an
 * optional cable list file kept alongside.
 */
#include "instrument/ScannerDM.h"

#include "instrument/CodedError.h"
#include "model/Complex.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/LanguageDM.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace zorvat {

// Set by the first module constructed and cleared only by that same module's destructor.
TScannerModule* ScannerModule = nullptr;

namespace {

constexpr const char* kSection = "ScannerModule";
constexpr const char* kCableSection = "CableList";
constexpr const char* kUserDefined = "User Defined";

// These limits are applied by the setters, by rows chosen from the table and by values loaded from
// files.
constexpr double kMinVelocity = 0.001;
constexpr double kMaxVelocity = 1.0;
constexpr double kMinCableLoss = 0.0;
constexpr double kMaxCableLoss = 1000.0;

struct BuiltInCable {
    const char* name;
    double velocity;
    double loss;
};

// Entry 0 is the user-defined row; FillCableStds swaps in its translated name and gives every row
// a frequency of 1000.0.
constexpr BuiltInCable kBuiltInCables[] = {
    {kUserDefined, 1.0, 0.0},
    {"RG142", 0.69, 0.443},
    {"RG17, 17A", 0.659, 0.18},
    {"RG174", 0.66, 0.984},
    {"RG178B", 0.69, 1.509},
    {"RG187, 188", 0.69, 1.017},
    {"RG213/U", 0.66, 0.292},
    {"RG214", 0.659, 0.292},
    {"RG223", 0.659, 0.165},
    {"RG55, 55A, 55B", 0.659, 0.541},
    {"RG58, 58B", 0.659, 1.574},
    {"RG58A, 58C", 0.659, 0.787},
    {"RG8, 8A, 10, 10A", 0.659, 0.262},
    {"RG9, 9A", 0.659, 0.289},
};

// A stored float outside the finite numbers counts as missing.
double ReadFinite(const IniFile& ini, std::string_view section, std::string_view key, double def) {
    // An infinite or NaN value in the file is replaced by def, the same as a missing key.
    const double v = ini.ReadFloat(section, key, def);
    return std::isfinite(v) ? v : def;
}

// Tries the words in order; the index of the first that the text starts with, else -1.
int MatchWord(std::string_view text, std::initializer_list<std::string_view> words) {
    // The first matching word wins, and its position in the list is what callers map to their own
    // setting values.
    int i = 0;
    for (std::string_view w : words) {
        if (StartsWithWord(text, w))
            return i;
        ++i;
    }
    return -1;
}

// Length in bytes of the UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
    // For example 0xE2 gives 3, while a continuation byte such as 0x9C or a lead byte of 0xF8 or
    // above counts as 1.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    return 1;
}

} // namespace

double ClampVelocity(double v) {
    return ClampToRange(v, kMinVelocity, kMaxVelocity);
}
double ClampCableLoss(double x) {
    return ClampToRange(x, kMinCableLoss, kMaxCableLoss);
}

// Cuts the name at whole characters so that it takes at most kCableNameLength UTF-16 units; a
// four-byte character that needs two units when only one is left is dropped, along with everything
// after it.
std::string LimitCableName(std::string_view name) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < name.size()) {
        // The min keeps a sequence that is cut short at the end of the string from moving pos past
        // name.size().
        const std::size_t len =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(name[pos])), name.size() - pos);
        // Characters outside the basic plane take two UTF-16 units.
        const std::size_t need = len == 4 ? 2 : 1;
        if (units + need > kCableNameLength)
            break;
        units += need;
        pos += len;
    }
    return std::string(name.substr(0, pos));
}

// The factory gets this module; with no factory or a null result the constructor throws, so every
// other method can use Scanner without checking it.
TScannerModule::TScannerModule(const ScannerFactory& makeScanner) {
    if (makeScanner)
        Scanner = makeScanner(this);
    if (!Scanner)
        throw std::invalid_argument("The scanner module needs a scanner");
    Scanner->HookSweepEnd([this](TObject* sender) { SweepEnded(sender); });
    FillCableStds();
    if (ScannerModule == nullptr)
        ScannerModule = this;
}

TScannerModule::~TScannerModule() {
    if (ScannerModule == this)
        ScannerModule = nullptr;
    // The hook is cleared before the scanner goes away, so the closure that captured this is no
    // longer called.
    Scanner->HookSweepEnd({});
    if (Scanner->IsConnected())
        Scanner->Disconnect();
    Scanner.reset();
}

void TScannerModule::FillCableStds() {
    CableStds.clear();
    for (const BuiltInCable& c : kBuiltInCables)
        CableStds.push_back({c.name, c.velocity, c.loss, 1000.0});
    CableStds[0].Name = Translate("User Defined");
}

void TScannerModule::Preset() {
    Stop();
    TriggerMode = kTriggerContinuous;
    TriggerSource = kSourceInternal;
    ReferenceSource = kSourceInternal;
    VelocityFactor = 1.0;
    CableLoss = 0.0;
    CableStdIndex = 0;
    CableListFile.clear();
    DistanceUnits = kUnitsMetric;
    EnableCableLoss = false;
    // Only a change of the attenuator rebuilds the scan list, because that list depends on it.
    if (Attenuator20dB) {
        Attenuator20dB = false;
        Rebuild();
    }
}

void TScannerModule::Start(int item) {
    // With no scan items, or with the scanner in standby, Start only stops. A bus trigger just
    // arms state 1, which TriggerBus waits for. An external trigger arms the instrument's input.
    if (Scanner->GetScanItemCount() > 0 && !Scanner->IsStandby()) {
        switch (TriggerSource) {
        case kSourceBus:
            // Armed without sending anything: the bus trigger starts the sweep.
            Scanner->SetState(1);
            break;
        case kSourceInternal:
            StartItem(item);
            break;
        case kSourceExternal:
            Scanner->StartTriggered();
            break;
        default:
            break;
        }
    } else {
        Stop();
    }
}

void TScannerModule::StartItem(int item) {
    // Starts counts every sweep started through this module, including the ones started by a bus
    // trigger.
    ++Starts;
    Scanner->StartItem(item);
}

void TScannerModule::AnnounceStop() {
    ++Stops;
    // A copy: the handler may hand the slot back, which would free the closure while it runs.
    if (const auto stopping = OnStopping)
        stopping(this);
}

void TScannerModule::Stop() {
    AnnounceStop();
    Scanner->StopSweep();
}

void TScannerModule::TriggerBus() {
    if (Scanner->IsConnected() && Scanner->GetScanItemCount() > 0 && !Scanner->IsStandby() &&
        Scanner->GetState() == 1)
        StartItem(0);
}

void TScannerModule::Rebuild() {
    Stop();
    Scanner->RebuildScanList();
}

int TScannerModule::RestartAveraging() {
    return Scanner->RestartAveraging();
}

void TScannerModule::SweepEnded(TObject* sender) {
    // A sweep end with no sender is not counted and not passed on.
    if (sender == nullptr)
        return;
    ++Ends;
    if (OnSweepEnd)
        OnSweepEnd(this, Scanner.get());
}

void TScannerModule::FireChange(std::optional<int> previous) {
    if (OnChange)
        OnChange(this, previous);
}

void TScannerModule::SetTriggerMode(int mode) {
    // Hold stops the sweep and does not restart it; any other mode restarts from item 0 after the
    // scanner has been told the previous mode.
    mode = ClampToRange(mode, kTriggerHold, kTriggerContinuous);
    if (mode == TriggerMode)
        return;
    const int previous = TriggerMode;
    TriggerMode = mode;
    Scanner->NotifyStatusChange(this, previous);
    Stop();
    if (mode != kTriggerHold)
        Start(0);
}

void TScannerModule::SetTriggerSource(int source) {
    // While the scanner is disconnected the call does nothing, not even OnChange; when connected,
    // OnChange fires even if the source is unchanged.
    if (!Scanner->IsConnected())
        return;
    source = ClampToRange(source, kSourceInternal, kSourceBus);
    if (source != TriggerSource) {
        // An instrument armed for its trigger input must be resynchronised.
        if (TriggerSource == kSourceExternal) {
            // Leaving the external source aborts the armed instrument instead of stopping a sweep,
            // but still counts and announces the stop.
            AnnounceStop();
            Scanner->Abort();
        } else
            Stop();
        TriggerSource = source;
        Start(0);
    }
    FireChange();
}

void TScannerModule::SetReferenceSource(int source) {
    source = ClampToRange(source, kSourceInternal, kSourceExternal);
    // The value is clamped before the checks, so an out-of-range request that clamps to the
    // current source does nothing.
    if (!Scanner->IsConnected() || source == ReferenceSource)
        return;
    const int previous = ReferenceSource;
    ReferenceSource = source;
    FireChange(previous);
    Stop();
    Scanner->SetReferenceSource(source == kSourceExternal);
    Start(0);
}

void TScannerModule::SetAttenuator(bool on) {
    if (on == Attenuator20dB)
        return;
    Attenuator20dB = on;
    FireChange();
    Stop();
    Scanner->RebuildScanList();
    Start(0);
}

void TScannerModule::SetDistanceUnits(int units) {
    units = ClampToRange(units, kUnitsTime, kUnitsFeet);
    if (units == DistanceUnits)
        return;
    const int previous = DistanceUnits;
    DistanceUnits = units;
    FireChange(previous);
}

void TScannerModule::SetCableLossEnabled(bool on) {
    if (on == EnableCableLoss)
        return;
    const bool previous = EnableCableLoss;
    EnableCableLoss = on;
    // The previous flag is passed as 0 or 1.
    FireChange(previous ? 1 : 0);
}

void TScannerModule::CopyToUserRow() {
    // A cable list file may have emptied the table; there is no row to mirror into then.
    if (CableStds.empty())
        return;
    CableStds[0].Velocity = VelocityFactor;
    CableStds[0].CableLoss = CableLoss;
}

void TScannerModule::SetVelocityFactor(double v) {
    // NaN is ignored. The comparison uses the raw value, so 2.0 is stored as 1.0, and the index
    // drops to the user-defined row because a typed-in value no longer stands for a built-in
    // cable.
    if (std::isnan(v) || v == VelocityFactor)
        return;
    VelocityFactor = ClampVelocity(v);
    CableStdIndex = 0;
    CopyToUserRow();
    FireChange();
}

void TScannerModule::SetCableLoss(double x) {
    if (std::isnan(x) || x == CableLoss)
        return;
    CableLoss = ClampCableLoss(x);
    CableStdIndex = 0;
    CopyToUserRow();
    FireChange();
}

std::int32_t TScannerModule::ClampedCableStdIndex(std::int32_t i) const {
    if (CableStds.empty())
        return 0;
    // Unsigned comparison: a negative index selects the last row.
    const auto last = static_cast<std::uint32_t>(CableStds.size() - 1);
    // With 14 rows, i = -1 becomes 0xFFFFFFFF as unsigned and maps to 13; i = 20 also gives 13.
    return static_cast<std::uint32_t>(i) > last ? static_cast<std::int32_t>(last) : i;
}

void TScannerModule::SetCableStdIndex(std::int32_t i) {
    if (CableStds.empty()) {
        CableStdIndex = 0;
        return;
    }
    i = ClampedCableStdIndex(i);
    const TCableStd& row = CableStds[static_cast<std::size_t>(i)];
    // Choosing the current row again still reapplies its values when VelocityFactor or CableLoss
    // has drifted from them.
    if (i == CableStdIndex && NearlyEqual(row.Velocity, VelocityFactor) &&
        NearlyEqual(row.CableLoss, CableLoss))
        return;
    CableStdIndex = i;
    // Rows are edited by hand; what goes into use stays within the setters' limits.
    if (!std::isnan(row.Velocity))
        VelocityFactor = ClampVelocity(row.Velocity);
    if (!std::isnan(row.CableLoss))
        CableLoss = ClampCableLoss(row.CableLoss);
    FireChange();
}

std::int32_t TScannerModule::GetCableStdIndex() {
    // Corrects the stored index in place, because inserts, deletes or a loaded list may have
    // shrunk the table since it was set.
    CableStdIndex = ClampedCableStdIndex(CableStdIndex);
    return CableStdIndex;
}

void TScannerModule::CableStdsInsert(std::int32_t i, TCableStd row) {
    row.Name = LimitCableName(row.Name);
    // The position is clamped to 0..count, so an index past the end appends and a negative index
    // inserts at the front.
    const auto at = static_cast<std::size_t>(ClampToRange(i, 0, CableStdsCount()));
    CableStds.insert(CableStds.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
}

void TScannerModule::CableStdsDelete(std::int32_t i) {
    // An index outside the table is ignored.
    if (i >= 0 && i < CableStdsCount())
        CableStds.erase(CableStds.begin() + i);
}

std::string TScannerModule::GetTriggerSourceText() const {
    switch (TriggerSource) {
    case kSourceInternal:
        return "INT";
    case kSourceExternal:
        return "EXT";
    case kSourceBus:
        return "BUS";
    default:
        return {};
    }
}

void TScannerModule::SetTriggerSourceText(std::string_view text) {
    // Turns the match order INT, BUS, EXT into source constants.
    constexpr int kSources[] = {kSourceInternal, kSourceBus, kSourceExternal};
    const int m = MatchWord(text, {"INT", "BUS", "EXT"});
    if (m < 0)
        throw CreateAbortErrorWithCode("Invalid trigger source specifier", 205);
    SetTriggerSource(kSources[m]);
}

std::string TScannerModule::GetReferenceSourceText() const {
    return ReferenceSource == kSourceExternal ? "EXT" : "INT";
}

void TScannerModule::SetReferenceSourceText(std::string_view text) {
    const int m = MatchWord(text, {"INT", "EXT"});
    if (m < 0)
        throw CreateAbortErrorWithCode("Illegal parameter value", 224);
    SetReferenceSource(m == 0 ? kSourceInternal : kSourceExternal);
}

std::string TScannerModule::GetDistanceUnitsText() const {
    switch (DistanceUnits) {
    case kUnitsTime:
        return "SEC";
    case kUnitsMetric:
        return "METR";
    case kUnitsFeet:
        return "FT";
    default:
        return {};
    }
}

void TScannerModule::SetDistanceUnitsText(std::string_view text) {
    const int m = MatchWord(text, {"SEC", "METR", "FT"});
    if (m < 0)
        throw CreateAbortErrorWithCode("Illegal parameter value", 224);
    SetDistanceUnits(m);
}

std::string TScannerModule::GetPowerLevelText() const {
    return Attenuator20dB ? "LOW" : "HIGH";
}

void TScannerModule::SetPowerLevelText(std::string_view text) {
    const int m = MatchWord(text, {"LOW", "HIGH"});
    if (m < 0)
        throw CreateAbortErrorWithCode("Illegal parameter value", 224);
    // LOW means the 20 dB attenuator is switched on.
    SetAttenuator(m == 0);
}

void TScannerModule::SaveToIni(IniFile& ini) {
    ini.WriteInteger(kSection, "MetricSystem", DistanceUnits);
    ini.WriteBool(kSection, "Attenuator20dB", Attenuator20dB);
    ini.WriteBool(kSection, "EnableCableLoss", EnableCableLoss);
    // Hold is never stored: a recalled state sweeps at least once.
    ini.WriteInteger(kSection, "TriggerMode", TriggerMode == kTriggerHold ? kTriggerSingle : TriggerMode);
    ini.WriteFloat(kSection, "VelocityFactor", VelocityFactor);
    ini.WriteFloat(kSection, "CableLoss", CableLoss);
    ini.WriteInteger(kSection, "CableStdIndex", CableStdIndex);
    ini.WriteString(kSection, "CableListFile", CableListFile);
    // A named cable list is rewritten on every save, so this call can throw EFileError from
    // resolving or writing that file.
    if (!CableListFile.empty())
        SaveCableList(CableListFile);
}

void TScannerModule::LoadFromIni(const IniFile& ini) {
    DistanceUnits =
        ClampToRange(ini.ReadInteger(kSection, "MetricSystem", kUnitsMetric), kUnitsTime, kUnitsFeet);
    Attenuator20dB = ini.ReadBool(kSection, "Attenuator20dB", false);
    EnableCableLoss = ini.ReadBool(kSection, "EnableCableLoss", false);
    TriggerMode = ClampToRange(ini.ReadInteger(kSection, "TriggerMode", kTriggerContinuous), kTriggerHold,
                               kTriggerContinuous);
    if (TriggerMode == kTriggerHold)
        TriggerMode = kTriggerSingle;
    CableListFile = ini.ReadString(kSection, "CableListFile", "");
    // The index is stored unclamped here and only clamped at the end, after a cable list may have
    // replaced the table.
    CableStdIndex = ini.ReadInteger(kSection, "CableStdIndex", 0);
    VelocityFactor = ClampVelocity(ReadFinite(ini, kSection, "VelocityFactor", 1.0));
    CableLoss = ClampCableLoss(ReadFinite(ini, kSection, "CableLoss", 0.0));
    // The values read go into the built-in row 0; if a cable list then loads, its own rows replace
    // the whole table.
    CopyToUserRow();
    if (!CableListFile.empty()) {
        try {
            LoadCableList(CableListFile);
        } catch (const EFileError& e) {
            // The table is not that file's: do not name it (a later save would write over the file).
            Diag("files", DiagLevel::Warning, e.what());
            CableListFile.clear();
        }
    }
    CableStdIndex = ClampedCableStdIndex(CableStdIndex);
}

std::string TScannerModule::CompleteCableListName(const std::string& name) {
    if (name.empty())
        throw EFileError("No cable list file name given");
    // The returned resolved path is what the save and load methods then store in CableListFile.
    return ResolveDataName(name, kCableFiles);
}

void TScannerModule::SaveCableList(const std::string& name) {
    const std::string path = CompleteCableListName(name);
    IniFile ini;
    // The layout is Version and CableCount, followed by four keys per row with the row number
    // appended, numbered from 0 to count-1.
    ini.WriteInteger(kCableSection, "Version", 1);
    ini.WriteInteger(kCableSection, "CableCount", CableStdsCount());
    for (std::size_t n = 0; n < CableStds.size(); ++n) {
        const std::string k = std::to_string(n);
        const TCableStd& row = CableStds[n];
        ini.WriteString(kCableSection, "CableName" + k, row.Name);
        ini.WriteFloat(kCableSection, "Velocity" + k, row.Velocity);
        ini.WriteFloat(kCableSection, "CableLoss" + k, row.CableLoss);
        ini.WriteFloat(kCableSection, "Frequency" + k, row.Frequency);
    }
    // Replaces an existing file only once the new one is complete.
    ini.SaveToFile(path);
    // The name is only recorded after a successful save.
    CableListFile = path;
}

void TScannerModule::LoadCableList(const std::string& name) {
    const std::string path = CompleteCableListName(name);
    // Every read failure raised by this method names the resolved path.
    const auto fail = [&](std::string_view reason) {
        return EFileError(FileErrorText("Cannot read cable list file", path, reason));
    };
    TCableStds rows;
    try {
        IniFile ini;
        ini.LoadFromBytes(ReadFileOrThrow(path, "cable list file", kMaxSettingsFileSize));
        if (!ini.SectionExists(kCableSection))
            throw fail("no section \"CableList\"");
        // A missing or zero count gives an empty table, which is why CopyToUserRow and the index
        // helpers check for no rows.
        const std::int32_t count =
            ClampToRange(ini.ReadInteger(kCableSection, "CableCount", 0), 0, kMaxCableStds);
        const std::int32_t present =
            ini.CountPresentRows(kCableSection, {"CableName", "Velocity", "CableLoss", "Frequency"}, count);
        // If fewer rows than the count have all four keys present, the whole file is rejected.
        if (present < count)
            throw fail(IniFile::MissingRowsText(count, present));
        rows.reserve(static_cast<std::size_t>(count));
        for (std::int32_t n = 0; n < count; ++n) {
            const std::string k = std::to_string(n);
            TCableStd row;
            row.Name = LimitCableName(ini.ReadString(kCableSection, "CableName" + k, ""));
            row.Velocity = ClampVelocity(ReadFinite(ini, kCableSection, "Velocity" + k, 1.0));
            row.CableLoss = ClampCableLoss(ReadFinite(ini, kCableSection, "CableLoss" + k, 0.0));
            row.Frequency = ReadFinite(ini, kCableSection, "Frequency" + k, 1000.0);
            rows.push_back(std::move(row));
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure becomes EFileError, so the catch in LoadFromIni covers it too.
        throw fail("out of memory");
    }
    // The table and the file name change only after every row has been read; any failure leaves
    // both as they were.
    CableStds = std::move(rows);
    CableListFile = path;
}

} // namespace zorvat
