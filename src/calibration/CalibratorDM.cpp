// The calibrator module's life, its sets, marks and switches.
#include "calibration/CalibratorDM.h"

#include "calibration/CalKitsDM.h"
#include "instrument/CodedError.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/FPoint.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/LanguageDM.h"
#include "platform/Registry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zorvat {

// Set by the first module constructed and cleared only by that module's destructor, so a later
// instance never replaces or clears it.
TCalibratorModule* CalibratorModule = nullptr;

namespace {

// Upper bound of SetSerialNumber: larger values, including negative inputs wrapped to unsigned,
// are clamped to it.
constexpr std::uint32_t kMaxSerialNumber = 99999999;
// Days from 1899-12-30 (day 0 of the date-time) to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Bounds check shared by the table accessors: s picks the standard row, c the channel column.
// Out-of-range pairs read as false or are ignored instead of indexing the arrays.
bool ValidStandard(int s, int c) {
    return s >= 0 && s < kCalStandardCount && c >= 0 && c < kCalChannelCount;
}

// Settings of a set that never stored a standard: nothing to compare equal with a real sweep.
RangeParam EmptySettings() {
    RangeParam p;
    p.NPoints = 0;
    p.CommonIFBW = 0;
    p.OutputPower = 0;
    p.MinPower = 0;
    p.MaxPower = 0;
    p.FOMMultiplier0 = p.FOMMultiplier1 = 0;
    p.FOMDivider0 = p.FOMDivider1 = 0;
    p.FOMAdjPeriod = 0;
    p.ZConvValue0 = p.ZConvValue1 = 0;
    p.AverageFactor = 0;
    return p;
}

} // namespace

// Counts whole seconds since the Unix epoch, adds the local zone offset and the sub-second part,
// then converts seconds to days past kUnixEpochDays.
TDateTime NowDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only tm_gmtoff is used from the local breakdown: the zone's offset from UTC in seconds,
    // daylight saving included.
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Local time, as the date-time of the original platform holds it.
    const double fraction =
        std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(seconds);
    return kUnixEpochDays +
           (static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) + fraction) / kSecondsPerDay;
}

std::string FormatDateTime(TDateTime t) {
    // NaN and infinities become day 0, so the conversion to an integer below stays defined.
    if (!std::isfinite(t))
        t = 0;
    const double limit = 2958465.0; // 9999-12-31
    // Clamping keeps totalSeconds well inside int64 and the printed year within four digits.
    t = ClampToRange(t, -693593.0, limit);
    const auto totalSeconds =
        static_cast<std::int64_t>(std::floor((t - kUnixEpochDays) * kSecondsPerDay + 0.5));
    // Floor division, so rest is always 0..86399: totalSeconds = -1 gives days = -1 and rest =
    // 86399, printed as 23:59:59 of 1969-12-31.
    std::int64_t days = totalSeconds >= 0 ? totalSeconds / 86400 : -((-totalSeconds + 86399) / 86400);
    std::int64_t rest = totalSeconds - days * 86400;
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // In the March-based count January and February belong to the following year, hence the +1.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[32];
    // The output is always 19 characters, which fits buf. The year is clamped again only to keep
    // the format width.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d",
                  static_cast<int>(ClampToRange(y, 0, 9999)), static_cast<int>(m), static_cast<int>(d),
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return buf;
}

std::optional<TDateTime> ParseDateTime(std::string_view text) {
    // "YYYY-MM-DD hh:mm:ss", digits exactly where FormatDateTime puts them.
    constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
    // Checking the length first means the pattern loop and the digit reads below never index past
    // the text.
    if (text.size() != kPattern.size())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Each 'd' position needs an ASCII digit and every other position the literal separator,
        // so signs, spaces and other separators are refused.
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i])
            return std::nullopt;
    }
    const auto number = [text](std::size_t at, std::size_t width) {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + width; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    // Fields sit at fixed offsets: year 0..3, month 5..6, day 8..9, hours 11..12, minutes 14..15,
    // seconds 17..18.
    const std::int64_t y = number(0, 4), m = number(5, 2), d = number(8, 2);
    const std::int64_t hh = number(11, 2), mm = number(14, 2), ss = number(17, 2);
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    constexpr std::array<std::int64_t, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Year 0 is refused, so FormatDateTime output for year 0 does not parse back. Four digits cap
    // the year at 9999.
    if (y < 1 || m < 1 || m > 12 || hh > 23 || mm > 59 || ss > 59)
        return std::nullopt;
    const std::int64_t monthDays = kMonthDays[static_cast<std::size_t>(m - 1)] + (m == 2 && leap ? 1 : 0);
    // For example 2023-02-29 is refused and 2024-02-29 accepted.
    if (d < 1 || d > monthDays)
        return std::nullopt;
    // Days since 1970-01-01 from the civil date (H. Hinnant's algorithm).
    const std::int64_t yy = m <= 2 ? y - 1 : y;
    const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const std::int64_t yoe = yy - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    const std::int64_t seconds = days * 86400 + hh * 3600 + mm * 60 + ss;
    // No zone offset is removed: the text is read as the same local-time day count that
    // NowDateTime produces and FormatDateTime prints.
    return kUnixEpochDays + static_cast<double>(seconds) / kSecondsPerDay;
}

// ---- Stored standard ----

TStandardRange::TStandardRange(TObject* owner, const TRange& source) : TRange(owner, source, NoBuild{}) {
    CopyPointSetups(source);
}

void TStandardRange::BeforeDestruction() {
    // Clears the set's slot only while it still points at this range. This keeps the set from
    // freeing a range the scanner already destroyed, and leaves a slot that now holds another
    // standard alone.
    if (Holder != nullptr && *Holder == this)
        *Holder = nullptr;
    TRange::BeforeDestruction();
}

bool TStandardRange::SamePoints(const TRange& other) const {
    if (other.GetPointCount() != GetPointCount())
        return false;
    for (std::int32_t i = 0; i < GetPointCount(); ++i) {
        // The points are compared pairwise with a 1e-4 tolerance. A different count returns false
        // at once, and two ranges with no points compare equal.
        if (std::fabs(other.GetPointFrequency(i) - GetPointFrequency(i)) > 1e-4)
            return false;
    }
    return true;
}

// ---- Calibration set ----

TCalibr::TCalibr() : Settings(EmptySettings()) {}

TCalibr::~TCalibr() {
    FreeTerms();
    for (auto& row : Standards) {
        for (auto*& r : row)
            FreeAndNil(r);
    }
}

void TCalibr::FreeTerms() {
    FreeAndNil(Terms);
    // The revision goes up on every call, even when Terms was already null, so anything
    // interpolated under the old revision is never reused.
    ++TermsRevision;
}

void TCalibr::DropStandard(int s, int c) {
    const auto si = static_cast<std::size_t>(s);
    const auto ci = static_cast<std::size_t>(c);
    FreeAndNil(Standards[si][ci]);
    // The flag is cleared with the pointer, so HasStandard reports false for this slot.
    HasData[si][ci] = false;
}

void TCalibr::DropAllStandards() {
    for (int s = 0; s < kCalStandardCount; ++s) {
        for (int c = 0; c < kCalChannelCount; ++c) {
            DropStandard(s, c);
            // NewMarks are reset too. RequestedMethod, FullPort, MeasureTimes, Settings, Segments,
            // KitLabel and CalDate are left untouched.
            NewMarks[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = false;
        }
    }
    // Every channel's method returns to 0, kMethodNone, whose name is empty.
    Method = {};
}

void TCalibr::Clear() {
    FreeTerms();
    DropAllStandards();
}

bool TCalibr::HasStandard(int s, int c) const {
    if (!ValidStandard(s, c))
        return false;
    const auto si = static_cast<std::size_t>(s);
    const auto ci = static_cast<std::size_t>(c);
    // Both are required: a slot whose pointer was detached, or one without data, counts as having
    // no standard.
    return HasData[si][ci] && Standards[si][ci] != nullptr;
}

const TStandardRange* TCalibr::GetStandard(int s, int c) const {
    // Null both for a missing standard and for indexes out of range.
    return HasStandard(s, c) ? Standards[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] : nullptr;
}

bool TCalibr::IsNewlyMeasured(int s, int c) const {
    return ValidStandard(s, c) && NewMarks[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
}

void TCalibr::SetNewMark(int s, int c, bool v) {
    if (ValidStandard(s, c))
        NewMarks[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = v;
}

void TCalibr::ClearNewMarks() {
    NewMarks = {};
}

bool TCalibr::IsFullPort(int c) const {
    return c >= 0 && c < kCalChannelCount && FullPort[static_cast<std::size_t>(c)];
}

void TCalibr::SelectMethod(int c, std::int32_t code) {
    if (c < 0 || c >= kCalChannelCount)
        return;
    // Only the request is recorded, for the given channel. Method, which MethodName reports, is
    // not changed here.
    RequestedMethod[static_cast<std::size_t>(c)] = code;
    LastChannel = c;
}

std::string TCalibr::MethodCodeName(std::int32_t code) {
    switch (code) {
    case kMethodRT:
        return "RT";
    case kMethodRO:
        return "RO";
    case kMethodRS:
        return "RS";
    case kMethodF1:
        return "F1";
    case kMethodOP:
        return "OP";
    // kMethodNone and any unknown code give an empty name.
    default:
        return "";
    }
}

std::string TCalibr::MethodName(int c) const {
    if (c < 0 || c >= kCalChannelCount)
        return "";
    return MethodCodeName(Method[static_cast<std::size_t>(c)]);
}

// ---- Module ----

TCalibratorModule::TCalibratorModule() {
    // The sets exist from construction on, so the accessors that dereference them work before
    // DataModuleCreate, which replaces them.
    UserCal = std::make_unique<TCalibr>();
    SystemCalHigh = std::make_unique<TCalibr>();
    SystemCalLow = std::make_unique<TCalibr>();
    if (CalibratorModule == nullptr)
        CalibratorModule = this;
}

TCalibratorModule::~TCalibratorModule() {
    // Callbacks still waiting in the dispatcher or the scanner module find the module gone.
    Life.End();
    // Teardown also runs here, so a module destroyed without an explicit DataModuleDestroy still
    // ends its sweeps and withdraws from the scanner and the ranges.
    DataModuleDestroy();
    if (CalibratorModule == this)
        CalibratorModule = nullptr;
}

void TCalibratorModule::DataModuleCreate() {
    OnChange = nullptr;
    OnEepromDone = nullptr;
    EepromBusy = false;
    Temperature = 0;
    CalDateText.clear();
    SerialNumber = 0;
    CalVersion = 2;
    // Replacing the sets destroys the previous ones, and with them their terms and standards, so a
    // repeated create starts empty.
    UserCal = std::make_unique<TCalibr>();
    SystemCalHigh = std::make_unique<TCalibr>();
    SystemCalLow = std::make_unique<TCalibr>();
    ECal = std::make_unique<TECal>();
    // The callback captures the module. DataModuleDestroy resets ECal before the module goes away.
    ECal->OnChange = [this] { FireChange(); };
    if (CalKitsModule != nullptr) {
        // Any failure to read leaves the kit selection as it was.
        const auto stored =
            Registry(RegistryRoot::CurrentUser).ReadInteger(TLangModule::GetRegistryKey(), "CalKitNumber");
        // A missing value is taken as nothing stored, and the kit selection stays as it was.
        if (stored)
            CalKitsModule->GetKits()->SelectStoredKit(*stored);
    }
    SystemCorrectionOff = false;
    UserCorrectionOff = false;
    AdjustBusy = false;
    // An EEPROM read at connection replaces what the files give.
    LoadFactoryFiles();
    // Only the program's module corrects the sweeps.
    if (CalibratorModule != this)
        return;
    if (TScanner* scanner = GetScanner())
        scanner->SetCalibrator(this);
    RangeEnvironment().Calibrator = this;
}

void TCalibratorModule::DataModuleDestroy() {
    // An unfinished calibration sweep ends as aborted and an adjustment as not stored, both before
    // the scanner link is withdrawn.
    if (Sweep)
        FinishCalibrationSweep(kCalSweepAborted);
    if (Adjust)
        FinishAdjust(false);
    AbandonEeprom();
    TScanner* scanner = GetScanner();
    // Only the global module installed itself, so only it uninstalls from the scanner.
    if (scanner != nullptr && CalibratorModule == this)
        scanner->SetCalibrator(nullptr);
    if (RangeEnvironment().Calibrator == this)
        RangeEnvironment().Calibrator = nullptr;
    // The stored standards are scanner children: free them while the scanner lives.
    for (auto* set : {UserCal.get(), SystemCalHigh.get(), SystemCalLow.get()}) {
        if (set != nullptr)
            set->Clear();
    }
    ECal.reset();
}

void TCalibratorModule::ListenForECal(UsbBackend& backend, Dispatcher& ui, bool searchNow) {
    // Outside DataModuleCreate .. DataModuleDestroy there is no link, and the call does nothing.
    if (!ECal)
        return;
    ECal->GetLink().Listen(backend, ui);
    if (!searchNow)
        return;
    // No broadcast announces a unit that was there before the program started.
    ui.Post([this, alive = Life.Watch()] {
        if (alive.Lives() && ECal)
            ECal->GetLink().OnDeviceChange();
    });
}

void TCalibratorModule::FireChange() {
    if (OnChange)
        OnChange(this);
}

TCalibr& TCalibratorModule::SystemCalibration() {
    const bool synthesizer =
        Device != nullptr && (Device->ModelIndex == kModelKT3 || Device->ModelIndex == kModelKT90);
    // The low set needs both a KT3 or KT90 and the attenuator. Without a Device or a ScannerModule
    // the high set is used.
    if (synthesizer && ScannerModule != nullptr && ScannerModule->Attenuator20dB)
        return *SystemCalLow;
    return *SystemCalHigh;
}

bool TCalibratorModule::IsStandardAllowed(int s, int c) const {
    // Without a device the default slot constants apply.
    const int slotA = Device != nullptr ? Device->SlotA : kSlotA;
    const int slotB = Device != nullptr ? Device->SlotB : kSlotB;
    const int slotR = Device != nullptr ? Device->SlotR : kSlotR;
    switch (s) {
    // Thru only on slot B; Short and Open on slot A or R; Load only on slot A, and only when the
    // device reports a receiver there (always, without a device).
    case kCalThru:
        return c == slotB;
    case kCalShort:
    case kCalOpen:
        return c == slotA || c == slotR;
    case kCalLoad:
        return c == slotA && (Device == nullptr || Device->HasReceiver(slotA));
    default:
        return false;
    }
}

void TCalibratorModule::MarkStandard(int s, int c, bool on) {
    if (s < 0 || s >= kCalStandardCount)
        return;
    // Only switching a mark on is checked: clearing is accepted for any channel, and an invalid
    // channel is then simply ignored.
    if (on && !IsStandardAllowed(s, c))
        throw CreateAbortError("Invalid argument in method Calibrate");
    if (c >= 0 && c < kCalChannelCount)
        StandardMarks[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = on;
}

void TCalibratorModule::ClearStandardMarks() {
    StandardMarks = {};
}

bool TCalibratorModule::IsStandardMarked(int s, int c) const {
    return ValidStandard(s, c) && StandardMarks[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
}

void TCalibratorModule::SaveCalKitNumber() const {
    if (CalKitsModule == nullptr)
        return;
    try {
        Registry(RegistryRoot::CurrentUser)
            .WriteInteger(TLangModule::GetRegistryKey(), "CalKitNumber",
                          CalKitsModule->GetKits()->GetSelectedIndex());
    } catch (const std::exception& e) {
        // A registry failure is logged as a warning instead of propagating, so the caller carries
        // on.
        Diag("calibration", DiagLevel::Warning,
             std::string("Cannot store the calibration kit number: ") + e.what());
    }
}

void TCalibratorModule::ClearUserCalibration() {
    UserCal->Clear();
    FireChange();
}

void TCalibratorModule::ClearSystemCalibration() {
    // Both system sets are cleared, whichever one is in use.
    SystemCalHigh->Clear();
    SystemCalLow->Clear();
    FireChange();
}

// Only the user set is cleared, and both corrections are switched back on. The system sets stay.
void TCalibratorModule::Preset() {
    UserCal->Clear();
    SystemCorrectionOff = false;
    UserCorrectionOff = false;
    FireChange();
}

void TCalibratorModule::SetSystemCorrectionOff(bool b) {
    // An unchanged value fires no event.
    if (b == SystemCorrectionOff)
        return;
    SystemCorrectionOff = b;
    FireChange();
}

void TCalibratorModule::SetUserCorrectionOff(bool b) {
    if (b == UserCorrectionOff)
        return;
    UserCorrectionOff = b;
    FireChange();
}

void TCalibratorModule::SetSerialNumber(std::int64_t n) {
    // Taken as unsigned 32-bit, as the original's cardinal parameter: -1 is the largest value.
    const auto value = static_cast<std::uint32_t>(n);
    // n = -1 becomes 4294967295 and is clamped to 99999999. OnChange fires even when the value is
    // unchanged.
    SerialNumber = std::min(value, kMaxSerialNumber);
    FireChange();
}

void TCalibratorModule::SetCalVersion(std::int32_t v) {
    // 0 becomes 1 and 5 becomes 2. Only a real change fires OnChange and rebuilds and restarts the
    // scanner's sweeps.
    v = ClampToRange(v, 1, 2);
    if (v == CalVersion)
        return;
    CalVersion = v;
    FireChange();
    if (ScannerModule != nullptr) {
        ScannerModule->Rebuild();
        ScannerModule->Start(0);
    }
}

bool TCalibratorModule::IsSystemCalMissing() const {
    // Counts as missing only when neither system set has terms.
    return !SystemCalHigh->HasCalibration() && !SystemCalLow->HasCalibration();
}

std::string TCalibratorModule::UserMethodName(int c) const {
    return UserCal->MethodName(c);
}

void TCalibr::SaveToFile(const std::string& path) const {
    std::vector<std::uint8_t> stream;
    // The whole stream is built in memory before anything is written.
    SaveToStream(stream);
    WriteFileAtomic(path, stream);
}

bool TCalibr::LoadFromFile(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    // A missing or unreadable file returns false without touching the set.
    if (!bytes)
        return false;
    return LoadFromStream(*bytes);
}

} // namespace zorvat
