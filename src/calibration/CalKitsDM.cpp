/*
 * Keeps the calibration kits and computes what their standards should measure. A module owns one
 * kit list; each kit holds four standards (short, open, load, thru) with polynomial, offset-line
 * and optional Touchstone data. Start-up builds the built-in kits, then overlays each kit with its
 * numbered file in the kit folder. Shutdown rewrites the file of each changed kit and deletes the
 * file of each kit back at its defaults. Edits reach the module's OnChange through the chain
 * standard, kit, list, module, and the model functions take their reference impedance from that
 * module.
 */
#include "calibration/CalKitsDM.h"

#include "model/NumericUtils.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/LanguageDM.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <numbers>

namespace zorvat {

// Set by the first module constructed and cleared only by that module's destructor; it serves as
// the fallback reference impedance for kits outside any module.
TCalKitsModule* CalKitsModule = nullptr;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Indexed by a standard's position in its kit, which is the order CreateDefaultKits creates them
// in: short, open, load, thru.
constexpr std::array<std::string_view, kStdCount> kStdSections = {"Short", "Open", "Load", "Thru"};
constexpr std::array<std::string_view, 4> kCKeys = {"C0", "C1", "C2", "C3"};
constexpr std::array<std::string_view, 4> kLKeys = {"L0", "L1", "L2", "L3"};

// One thousandth of the unit each coefficient is entered in (fF, fF/Hz ... pH, ps, ohm).
constexpr std::array<double, 4> kCTolerance = {1e-18, 1e-30, 1e-39, 1e-48};
constexpr std::array<double, 4> kLTolerance = {1e-15, 1e-27, 1e-36, 1e-45};
constexpr double kDelayTolerance = 1e-15;
constexpr double kZ0Tolerance = 0.001;

// Absolute and inclusive: a difference exactly equal to eps still counts as equal.
bool Within(double a, double b, double eps) {
    return std::fabs(a - b) <= eps;
}

// Reaches the module only when the kit's owner is a TCalKits; a kit held elsewhere gives nullptr,
// so its changes notify nobody.
TCalKitsModule* ModuleOfKit(const TCalKit* kit) {
    if (kit == nullptr)
        return nullptr;
    if (auto* kits = dynamic_cast<TCalKits*>(kit->GetOwner()))
        return kits->GetModule();
    return nullptr;
}

// The kit's own module first, then the global module, and 50 ohm when neither exists.
double ReferenceImpedance(const TCalKit& kit) {
    if (const TCalKitsModule* module = ModuleOfKit(&kit))
        return module->GetSystemZ0();
    return CalKitsModule != nullptr ? CalKitsModule->GetSystemZ0() : 50.0;
}

// ---- Built-in kits ----

struct BuiltInKit {
    std::string_view Label;
    // When set, Label is passed through Translate before it becomes the kit's name.
    bool Translated;
    std::string_view ShortName;
    TCalStdCoefficients Short;
    std::string_view OpenName;
    TCalStdCoefficients Open;
    // Used for both the Load and the Thru standard of the kit.
    TCalStdCoefficients LoadAndThru;
};

// Leaves C and L at TCalStdCoefficients' defaults; only the three offset values are set.
TCalStdCoefficients Offset(double delay, double z0, double loss) {
    TCalStdCoefficients c;
    c.OffsetDelay = delay;
    c.OffsetZ0 = z0;
    c.OffsetLoss = loss;
    return c;
}

TCalStdCoefficients OpenWith(std::array<double, 4> cap, double delay, double z0, double loss) {
    TCalStdCoefficients c = Offset(delay, z0, loss);
    for (std::size_t i = 0; i < 4; ++i)
        c.C[i] = cap[i];
    return c;
}

TCalStdCoefficients ShortWith(std::array<double, 4> ind, double delay, double z0, double loss) {
    TCalStdCoefficients c = Offset(delay, z0, loss);
    for (std::size_t i = 0; i < 4; ++i)
        c.L[i] = ind[i];
    return c;
}

// All three standards get zero delay and zero loss at impedance z0.
BuiltInKit EmptyKit(std::string_view label, bool translated, double z0) {
    return {label, translated, "Short", Offset(0, z0, 0), "Open", Offset(0, z0, 0), Offset(0, z0, 0)};
}

// Kits 0 to 11; kit 12 depends on the service switch, kit 13 is always empty.
std::vector<BuiltInKit> BuiltInKits(bool serviceMode) {
    const TCalStdCoefficients z50 = Offset(0, 50, 0);
    const TCalStdCoefficients z50Loss = Offset(0, 50, 7e8);
    const TCalStdCoefficients z75Loss = Offset(0, 75, 1.13e9);
    const TCalStdCoefficients short85032F =
        ShortWith({3.3998e-12, -4.96481e-22, 3.48314e-32, -7.847e-43}, 4.5955e-11, 49.992, 1.087e9);
    const TCalStdCoefficients open85032F =
        OpenWith({8.9939e-14, 2.5368e-24, -2.6499e-34, 1.34e-44}, 4.119e-11, 50, 9.3e8);

    // A kit's position in this list is also its file number (KitFileName), so inserting or
    // reordering kits would load saved files into different kits.
    std::vector<BuiltInKit> kits = {
        EmptyKit("Not defined 50 Ohm", true, 50),
        EmptyKit("Not defined 75 Ohm", true, 75),
        {"QV3-110 -F-", false, "Short -F-", Offset(5.0368e-11, 50, 0), "Open -F-", Offset(4.1095e-11, 50, 0),
         z50},
        {"QV3-110 -M-", false, "Short -M-", Offset(5.0368e-11, 50, 0), "Open -M-",
         OpenWith({1.9951e-13, 1.3274e-25, -2.1797e-34, 2.627e-44}, 4.1095e-11, 50, 0), z50},
        {"QV7 Type-N -F-", false, "Short -F-", Offset(9.3e-14, 50, 7e8), "Open -F-",
         OpenWith({1.191e-13, -3.7e-26, 2.63e-35, 5.5e-45}, -1.368e-11, 50, 7e8), z50},
        {"QV7 Type-N -M-", false, "Short -M-", Offset(1.782e-11, 50, 2.1e9), "Open -M-",
         OpenWith({6.414e-14, -1.4307e-25, 8.292e-35, 7.6e-46}, 1.74e-11, 50, 7e8), z50},
        {"Agilent 85032B -F-", false, "Short -F-", Offset(9.3e-14, 49.992, 7e8), "Open -F-",
         OpenWith({1.1909e-13, -3.6955e-26, 2.6258e-35, 5.5136e-45}, 0, 50, 7e8), z50Loss},
        {"Agilent 85032B -M-", false, "Short -M-", Offset(1.7817e-11, 50.209, 2.1002e9), "Open -M-",
         OpenWith({6.214e-14, -1.4307e-25, 8.292e-35, 7.6e-46}, 1.7411e-11, 50, 7e8), z50Loss},
        {"Agilent 85036B -F-", false, "Short -F-", Offset(0, 75, 1.13e9), "Open -F-",
         OpenWith({6.35e-14, 8.4e-26, 5.6e-35, 0}, 0, 75, 1.13e9), z75Loss},
        {"Agilent 85036B -M-", false, "Short -M-", Offset(1.7544e-11, 75, 1.13e9), "Open -M-",
         OpenWith({4.1e-14, 4e-26, 5e-36, 0}, 1.7544e-11, 75, 1.13e9), z75Loss},
        {"Agilent 85032F -F-", false, "Short -F-", short85032F, "Open -F-", open85032F, z50},
        {"Agilent 85032F -M-", false, "Short -M-", short85032F, "Open -M-", open85032F, z50},
    };
    // Slot 12 holds a real kit only with the service switch; otherwise it is an empty 50 ohm kit,
    // keeping the count and the file numbers the same.
    if (serviceMode) {
        kits.push_back({"Type III -M-", false, "Short -M-", Offset(8.3e-14, 50, 2.1002e9), "Open -M-",
                        OpenWith({6.214e-14, -1.4307e-25, 8.292e-35, 7.6e-46}, -8.3e-14, 50, 7e8), z50Loss});
    } else {
        kits.push_back(EmptyKit("Empty", true, 50));
    }
    kits.push_back(EmptyKit("Empty", true, 50));
    return kits;
}

// Takes everything from the last dot on and upper-cases it, so "kit.s1p" gives ".S1P" and a name
// without a dot gives "".
std::string UpperExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

void CreateFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw EFileError(FileErrorText("Cannot create folder", folder, ec.message()));
}

// A file that is already absent is not an error; only a failing removal throws.
void RemoveFileIfPresent(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec)
        throw EFileError(FileErrorText("Cannot delete file", path, ec.message()));
}

} // namespace

// ---- TCalStd ----

TCalStd::TCalStd(TObject* owner, std::string name, const TCalStdCoefficients& values)
    : TFObject(owner), Name(name), DefaultName(std::move(name)), Values(values), Defaults(values) {}

// An index outside 0 to 3 reads as 0 instead of failing.
double TCalStd::GetC(int i) const {
    return i >= 0 && i < 4 ? Values.C[i] : 0.0;
}

double TCalStd::GetL(int i) const {
    return i >= 0 && i < 4 ? Values.L[i] : 0.0;
}

// Index 0 is the delay, 1 the offset impedance and 2 the loss; any other index reads as 0.
double TCalStd::GetOffsetParam(int i) const {
    switch (i) {
    case 0:
        return Values.OffsetDelay;
    case 1:
        return Values.OffsetZ0;
    case 2:
        return Values.OffsetLoss;
    default:
        return 0.0;
    }
}

// Notifies through the owning kit's module; a standard outside a kit or module notifies nobody.
// The setters below call it even when the index was out of range and nothing changed.
void TCalStd::Changed() {
    auto* kit = dynamic_cast<TCalKit*>(GetOwner());
    if (const TCalKitsModule* module = ModuleOfKit(kit))
        module->FireChange(this);
}

void TCalStd::SetC(int i, double v) {
    if (i >= 0 && i < 4)
        Values.C[i] = v;
    Changed();
}

void TCalStd::SetL(int i, double v) {
    if (i >= 0 && i < 4)
        Values.L[i] = v;
    Changed();
}

void TCalStd::SetOffsetParam(int i, double v) {
    switch (i) {
    case 0:
        Values.OffsetDelay = v;
        break;
    case 1:
        Values.OffsetZ0 = v;
        break;
    case 2:
        Values.OffsetLoss = v;
        break;
    default:
        break;
    }
    Changed();
}

// Data counts as present only when it has at least one frequency and a file name is set.
bool TCalStd::EffectiveUseDatabase(bool wanted) const {
    return wanted && TouchstoneData.GetFrequencyCount() > 0 && !TouchstoneFile.empty();
}

// Stores the effective value, so asking for true without loaded data leaves the flag false and
// fires no change.
void TCalStd::SetUseDatabaseStd(bool v) {
    const bool effective = EffectiveUseDatabase(v);
    if (effective == UseDatabaseStd)
        return;
    UseDatabaseStd = effective;
    Changed();
}

// The extension test ignores case. A one-port file loads into S21 for the standard named "Thru"
// and into S11 for any other; every other extension loads as two-port.
void TCalStd::ReadTouchstoneData() {
    if (UpperExtension(TouchstoneFile) == ".S1P")
        TouchstoneData.LoadOnePortFile(TouchstoneFile, Name == "Thru" ? 21 : 11);
    else
        TouchstoneData.LoadTwoPortFile(TouchstoneFile);
}

// Setting the name already held returns early, so it does not reload the file.
void TCalStd::SetTouchstoneFile(const std::string& name) {
    if (name == TouchstoneFile)
        return;
    TouchstoneFile = name;
    ReadTouchstoneData();
    Changed();
}

// Each coefficient is compared within its own tolerance and the loss with NearlyEqual; a renamed
// standard, a raised database flag or any Touchstone file name makes it non-default.
bool TCalStd::IsDefault() const {
    if (Name != DefaultName)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!Within(Values.C[i], Defaults.C[i], kCTolerance[i]))
            return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!Within(Values.L[i], Defaults.L[i], kLTolerance[i]))
            return false;
    }
    return Within(Values.OffsetDelay, Defaults.OffsetDelay, kDelayTolerance) &&
           Within(Values.OffsetZ0, Defaults.OffsetZ0, kZ0Tolerance) &&
           NearlyEqual(Values.OffsetLoss, Defaults.OffsetLoss) && !UseDatabaseStd && TouchstoneFile.empty();
}

// Fires no change; callers that need one, such as ResetSelectedKit, fire it themselves.
void TCalStd::RestoreDefaults() {
    Name = DefaultName;
    Values = Defaults;
    UseDatabaseStd = false;
    TouchstoneFile.clear();
}

void TCalStd::SaveStdToIni(IniFile& ini, std::string_view section) const {
    ini.WriteString(section, "Name", Name);
    for (std::size_t i = 0; i < 4; ++i)
        ini.WriteFloat(section, kCKeys[i], Values.C[i]);
    for (std::size_t i = 0; i < 4; ++i)
        ini.WriteFloat(section, kLKeys[i], Values.L[i]);
    ini.WriteFloat(section, "OffsetDelay", Values.OffsetDelay);
    ini.WriteFloat(section, "OffsetZ0", Values.OffsetZ0);
    ini.WriteFloat(section, "OffsetLoss", Values.OffsetLoss);
    ini.WriteBool(section, "UseDatabaseStd", UseDatabaseStd);
    ini.WriteString(section, "TouchstoneFile", TouchstoneFile);
}

// A key missing from the section keeps the current value, except the database flag, which defaults
// to off, and the file name, which defaults to none.
void TCalStd::LoadStdFromIni(const IniFile& ini, std::string_view section) {
    Name = ini.ReadString(section, "Name", Name);
    for (std::size_t i = 0; i < 4; ++i)
        Values.C[i] = ini.ReadFloat(section, kCKeys[i], Values.C[i]);
    for (std::size_t i = 0; i < 4; ++i)
        Values.L[i] = ini.ReadFloat(section, kLKeys[i], Values.L[i]);
    Values.OffsetDelay = ini.ReadFloat(section, "OffsetDelay", Values.OffsetDelay);
    Values.OffsetZ0 = ini.ReadFloat(section, "OffsetZ0", Values.OffsetZ0);
    Values.OffsetLoss = ini.ReadFloat(section, "OffsetLoss", Values.OffsetLoss);
    const bool wanted = ini.ReadBool(section, "UseDatabaseStd", false);
    TouchstoneFile = ini.ReadString(section, "TouchstoneFile", "");
    // The models take a flagged standard's response from its data, so the data must be there.
    if (!TouchstoneFile.empty())
        ReadTouchstoneData();
    // Must follow the read above: EffectiveUseDatabase looks at the loaded data, so a flag saved
    // as on stays off when the file named cannot supply any frequencies.
    UseDatabaseStd = EffectiveUseDatabase(wanted);
}

// ---- TCalKit ----

TCalKit::TCalKit(TObject* owner, std::string name)
    : TFContainer(owner), Name(name), DefaultName(std::move(name)) {}

void TCalKit::FireChange(TObject* sender) const {
    if (const TCalKitsModule* module = ModuleOfKit(this))
        module->FireChange(sender);
}

void TCalKit::SetName(std::string name) {
    Name = std::move(name);
    FireChange(this);
}

// Default only when its own name and every standard are at their built-in state.
bool TCalKit::IsDefault() const {
    if (Name != DefaultName)
        return false;
    for (int i = 0; i < GetCount(); ++i) {
        if (!GetStandard(i)->IsDefault())
            return false;
    }
    return true;
}

// Fires no change, as with TCalStd::RestoreDefaults.
void TCalKit::RestoreDefaults() {
    Name = DefaultName;
    for (int i = 0; i < GetCount(); ++i)
        GetStandard(i)->RestoreDefaults();
}

// Writes at most kStdCount standards, each into the section named for its position.
void TCalKit::SaveKitToIni(IniFile& ini) const {
    ini.WriteString("CalKit", "Name", Name);
    for (int i = 0; i < kStdCount && i < GetCount(); ++i)
        GetStandard(i)->SaveStdToIni(ini, kStdSections[static_cast<std::size_t>(i)]);
}

void TCalKit::LoadKitFromIni(const IniFile& ini) {
    Name = ini.ReadString("CalKit", "Name", Name);
    for (int i = 0; i < kStdCount && i < GetCount(); ++i)
        GetStandard(i)->LoadStdFromIni(ini, kStdSections[static_cast<std::size_t>(i)]);
}

// A name without a folder part makes sure the kit folder exists before ResolveDataName resolves
// it; a name with a path leaves folders alone.
std::string TCalKit::ResolveFileName(const std::string& name) {
    if (NormalizePath(name).find('/') == std::string::npos)
        CreateFolder(TCalKitsModule::KitFolder());
    return ResolveDataName(name, kCalKitFiles);
}

void TCalKit::SaveToFile(const std::string& name) const {
    const std::string path = ResolveFileName(name);
    IniFile ini;
    SaveKitToIni(ini);
    // 8-bit text without byte-order mark, as other programs exchange these files.
    WriteFileAtomic(path, ini.GetText());
}

// Out of memory while reading becomes an EFileError naming the path; other errors from
// ReadFileOrThrow pass through. One change fires after the whole kit is loaded.
void TCalKit::LoadFromFile(const std::string& name) {
    const std::string path = ResolveFileName(name);
    IniFile ini;
    try {
        ini.LoadFromBytes(ReadFileOrThrow(path, "calibration kit file", kMaxSettingsFileSize));
    } catch (const std::bad_alloc&) {
        throw EFileError(FileErrorText("Cannot read calibration kit file", path, "out of memory"));
    }
    LoadKitFromIni(ini);
    FireChange(this);
}

// ---- TCalKits ----

TCalKitsModule* TCalKits::GetModule() const {
    return dynamic_cast<TCalKitsModule*>(GetOwner());
}

// An index out of range is ignored. Otherwise the system impedance follows the new kit's Load
// offset impedance: selecting the built-in kit 1 sets 75 ohm. When that impedance changes,
// SetSystemZ0 fires one change before the one here.
void TCalKits::SelectKit(std::int32_t i) {
    if (i < 0 || i >= GetCount())
        return;
    SelectedIndex = i;
    if (TCalKitsModule* module = GetModule()) {
        module->SetSystemZ0(GetKit(i)->GetStandard(kStdLoad)->GetOffsetZ0());
        module->FireChange(this);
    }
}

// The stored index is range-checked as a 64-bit value before it is narrowed, so a huge stored
// number cannot wrap into a valid index.
void TCalKits::SelectStoredKit(std::optional<std::int64_t> storedIndex) {
    if (!storedIndex || *storedIndex < 0 || *storedIndex >= GetCount())
        return;
    SelectKit(static_cast<std::int32_t>(*storedIndex));
}

// ---- TCalKitsModule ----

TCalKitsModule::TCalKitsModule(TObject* owner) {
    (void)owner;
    if (CalKitsModule == nullptr)
        CalKitsModule = this;
}

TCalKitsModule::~TCalKitsModule() {
    FreeAndNil(Kits);
    if (CalKitsModule == this)
        CalKitsModule = nullptr;
}

// The defaults must exist first: LoadKits only overlays files onto kits already in the list.
void TCalKitsModule::DataModuleCreate() {
    CreateDefaultKits();
    LoadKits();
}

void TCalKitsModule::DataModuleDestroy() const {
    SaveKits();
}

void TCalKitsModule::FireChange(TObject* sender) const {
    if (OnChange)
        OnChange(sender);
}

// The comparison is made before clamping to 5 to 250 ohm: 300 becomes 250, and it fires a change
// even when 250 was already set.
void TCalKitsModule::SetSystemZ0(double z) {
    if (NearlyEqual(z, SystemZ0))
        return;
    SystemZ0 = ClampToRange(z, 5.0, 250.0);
    FireChange(this);
}

// Only the selected kit is reset; the system impedance is left as it was.
void TCalKitsModule::ResetSelectedKit() {
    if (Kits == nullptr)
        return;
    Kits->GetSelectedKit()->RestoreDefaults();
    FireChange(this);
}

// Each kit gets four standards in section order, with Load and Thru built from the same
// coefficients. Selecting kit 0 at the end also sets the system impedance from kit 0's Load, which
// is 50 ohm.
void TCalKitsModule::CreateDefaultKits() {
    FreeAndNil(Kits);
    Kits = Create<TCalKits>(this);
    for (const BuiltInKit& def : BuiltInKits(IsServiceMode())) {
        const std::string label = def.Translated ? Translate(def.Label) : std::string(def.Label);
        auto* kit = Create<TCalKit>(Kits, label);
        Create<TCalStd>(kit, std::string(def.ShortName), def.Short);
        Create<TCalStd>(kit, std::string(def.OpenName), def.Open);
        Create<TCalStd>(kit, "Load", def.LoadAndThru);
        Create<TCalStd>(kit, "Thru", def.LoadAndThru);
    }
    Kits->SelectKit(0);
}

std::string TCalKitsModule::KitFolder() {
    return DataPath("CalKit");
}

// Numbered from 1 with at least two digits: index 0 gives CalKit01.dat, index 11 CalKit12.dat,
// index 99 CalKit100.dat.
std::string TCalKitsModule::KitFileName(std::int32_t index) {
    std::string number = std::to_string(index + 1);
    if (number.size() < 2)
        number.insert(0, "0");
    return KitFolder() + "/CalKit" + number + ".dat";
}

void TCalKitsModule::SaveKits() const {
    if (Kits == nullptr)
        return;
    // Every kit is attempted even after a failure, so one unwritable file does not lose the
    // others; the first error is rethrown at the end.
    std::exception_ptr firstError;
    for (std::int32_t i = 0; i < Kits->GetCount(); ++i) {
        try {
            CreateFolder(KitFolder());
            const std::string path = KitFileName(i);
            const TCalKit* kit = Kits->GetKit(i);
            // A kit at its defaults keeps no file, so a later start rebuilds it from the built-in
            // values.
            if (kit->IsDefault()) {
                RemoveFileIfPresent(path);
            } else {
                IniFile ini;
                kit->SaveKitToIni(ini);
                ini.SaveToFile(path);
            }
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void TCalKitsModule::LoadKits() {
    if (Kits == nullptr)
        return;
    for (std::int32_t i = 0; i < Kits->GetCount(); ++i) {
        const std::string path = KitFileName(i);
        // A kit without a readable file keeps its built-in state; start-up goes on whatever the file is.
        const FileContent content = ReadFileContent(path, kMaxSettingsFileSize);
        if (!content) {
            // A missing file is the normal case for an unchanged kit and is not reported; any
            // other read error is logged as a warning.
            if (content.Error != ENOENT)
                Diag("files", DiagLevel::Warning,
                     FileErrorText("Cannot read calibration kit file", path, content.Reason));
            continue;
        }
        IniFile ini;
        ini.LoadFromBytes(content.Bytes);
        Kits->GetKit(i)->LoadKitFromIni(ini);
    }
}

std::string StdTypeName(int type) {
    switch (type) {
    case kStdShort:
        return "SHORt";
    case kStdOpen:
        return "OPEN";
    case kStdLoad:
        return "LOAD";
    case kStdThru:
        return "THRU";
    default:
        // Any value other than the four standard types gives "NONE".
        return "NONE";
    }
}

// ---- Standard models ----

namespace {

// Loss, phase and characteristic impedance of a lossy offset line at f (hertz).
struct OffsetLine {
    TComplex Gamma1; // reflection of the line's impedance against zr
    TComplex GammaL; // propagation alpha*l + j*beta*l
};

// With w = 2 pi f, s = sqrt(f / 1 GHz) and the offset loss (given at 1 GHz):
//   alpha l = s loss delay / (2 Z0),   beta l = w delay + alpha l,
//   Zc = Z0 + (1 - j) s loss / (2 w),  G1 = (Zc - Zr) / (Zc + Zr).
OffsetLine MakeOffsetLine(double f, double delay, double z0, double loss, double zr) {
    // s scales the loss, which is given at 1 GHz, with the square root of frequency: at 4 GHz s is
    // 2.
    const double omega = kTwoPi * f;
    const double s = std::sqrt(f * 1e-9);
    // Example: loss 7e8, delay 1e-11 s, Z0 50 and f 1 GHz give alpha l = 7e8 * 1e-11 / 100 = 7e-5.
    const double alphaL = s * (loss * delay / (2.0 * z0));
    const double betaL = omega * delay + alphaL;
    const TComplex zc = TComplex(z0, 0.0) + TComplex(1.0, -1.0) * ((loss / (2.0 * omega)) * s);
    OffsetLine line;
    // ComplexSubReal gives zc - zr; G1 is zero only when the line's impedance equals the
    // reference.
    line.Gamma1 = ComplexSubReal(zc, zr) / (zc + zr);
    line.GammaL = TComplex(alphaL, betaL);
    return line;
}

// k0 + k1 f + k2 f^2 + k3 f^3, summed in the order the stored kits were characterised with.
double Cubic(const double (&k)[4], double f) {
    // Example: k = {1, 2, 0, 0} and f = 3 give 3 * 2 + 1 = 7.
    return f * k[1] + k[0] + f * f * k[2] + f * f * f * k[3];
}

TComplex DatabaseValue(const TCalStd& standard, double f, bool transmission) {
    TComplex s11;
    TComplex s21;
    TComplex s12;
    TComplex s22;
    // Interpolate is given the frequency scaled by 1e-6, so 1 GHz is passed as 1000; only S21 or
    // S11 is returned.
    standard.GetTouchstoneData().Interpolate(f * 1e-6, s11, s21, s12, s22);
    return transmission ? s21 : s11;
}

} // namespace

TComplex OffsetLineReflection(double f, const TComplex& gammaL, double delay, double z0, double loss,
                              double zr) {
    // No line at all; the general formula would only add rounding, or NaN for a zero impedance.
    if (delay == 0.0)
        return gammaL;
    const OffsetLine line = MakeOffsetLine(f, delay, z0, loss, zr);
    // The termination GL seen through the line, with e = exp(-2 gl):
    // G = G1 + e (GL - G1 - G1^2 GL + G1^3) / (1 - G1 GL - G1 e (G1 - GL))
    //   = (G1 (1 - e) + GL (e - G1^2)) / (1 - G1^2 e - G1 GL (1 - e))
    // The first form is the one evaluated.
    const TComplex g1 = line.Gamma1;
    // e is exp(-2 gamma l), the round trip through the line.
    const TComplex e = std::exp(-2.0 * line.GammaL);
    const TComplex d = 1.0 - g1 * gammaL - g1 * e * (g1 - gammaL);
    return g1 + e * (gammaL - g1 - g1 * g1 * gammaL + g1 * g1 * g1) / d;
}

TComplex OffsetLineTransmission(double f, double delay, double z0, double loss, double zr) {
    // No line passes the signal unchanged, with transmission 1.
    if (delay == 0.0)
        return {1.0, 0.0};
    const OffsetLine line = MakeOffsetLine(f, delay, z0, loss, zr);
    const TComplex g1sq = line.Gamma1 * line.Gamma1;
    // S21 = (1 - G1^2) e^(-gl) / (1 - G1^2 e^(-2 gl))
    return (1.0 - g1sq) * std::exp(-line.GammaL) / (1.0 - g1sq * std::exp(-2.0 * line.GammaL));
}

// A flagged standard is taken from its Touchstone data. Otherwise the inductance polynomial gives
// theta; with L = 0, theta is 0 and the termination is -1 before the offset line is applied.
TComplex ShortReflection(const TCalKit& kit, double f) {
    const TCalStd& standard = *kit.GetStandard(kStdShort);
    if (standard.GetUseDatabaseStd())
        return DatabaseValue(standard, f, false);
    const double zr = ReferenceImpedance(kit);
    const double omega = kTwoPi * f;
    const TCalStdCoefficients& c = standard.GetCoefficients();
    // (j w L - Zr) / (j w L + Zr) = -exp(-2j theta), theta = atan2(w L, Zr)
    const double theta = std::atan2(omega * Cubic(c.L, f), zr);
    const TComplex gammaL = -std::exp(TComplex(0.0, -2.0 * theta));
    return OffsetLineReflection(f, gammaL, c.OffsetDelay, c.OffsetZ0, c.OffsetLoss, zr);
}

// With C = 0, theta is 0 and the termination is +1, an ideal open, before the offset line.
TComplex OpenReflection(const TCalKit& kit, double f) {
    const TCalStd& standard = *kit.GetStandard(kStdOpen);
    if (standard.GetUseDatabaseStd())
        return DatabaseValue(standard, f, false);
    const double zr = ReferenceImpedance(kit);
    const double omega = kTwoPi * f;
    const TCalStdCoefficients& c = standard.GetCoefficients();
    // (1 - j w C Zr) / (1 + j w C Zr) = exp(-2j theta), theta = atan2(w C Zr, 1)
    const double theta = std::atan2(omega * Cubic(c.C, f) * zr, 1.0);
    const TComplex gammaL = std::exp(TComplex(0.0, -2.0 * theta));
    return OffsetLineReflection(f, gammaL, c.OffsetDelay, c.OffsetZ0, c.OffsetLoss, zr);
}

// The load is modelled as a perfect match, 0, seen through its offset line.
TComplex LoadReflection(const TCalKit& kit, double f) {
    const TCalStd& standard = *kit.GetStandard(kStdLoad);
    if (standard.GetUseDatabaseStd())
        return DatabaseValue(standard, f, false);
    const TCalStdCoefficients& c = standard.GetCoefficients();
    return OffsetLineReflection(f, TComplex(0.0, 0.0), c.OffsetDelay, c.OffsetZ0, c.OffsetLoss,
                                ReferenceImpedance(kit));
}

// Only the offset line shapes the thru; with zero delay it returns 1.
TComplex ThruTransmission(const TCalKit& kit, double f) {
    const TCalStd& standard = *kit.GetStandard(kStdThru);
    if (standard.GetUseDatabaseStd())
        return DatabaseValue(standard, f, true);
    const TCalStdCoefficients& c = standard.GetCoefficients();
    return OffsetLineTransmission(f, c.OffsetDelay, c.OffsetZ0, c.OffsetLoss, ReferenceImpedance(kit));
}

} // namespace zorvat
