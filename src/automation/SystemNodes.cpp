// SYSTem: program-wide commands and settings of no channel: the preset, local and remote operation,
// hiding and showing the main window, the computer's date and time, the distance unit, the system
// correction, the cable table, the beepers (declared, without effect), and READy, the application
// object's ready state on the wire. The window's remote mode takes the mouse from the charts and menus
// while a client is in charge; LOCal or PRESet gives it back.
#include "automation/ScpiMembers.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"
#include "platform/LocalClock.h"

#include <array>
#include <cmath>

namespace zorvat {

using namespace scpimembers;

namespace {

[[noreturn]] void DataOutOfRange() {
    // Marked noreturn, so a caller can end a branch with it and needs no return after it.
    ThrowCoded("Data out of range", scpierr::kDataRange);
}

// Three numbers, each a whole number within its range; the shape first (220), then the values (222),
// so that nothing is converted or set from a date the system would have to guess at.
std::array<int, 3> ClockFields(const TScpiValue& v, std::array<std::pair<int, int>, 3> limits) {
    // Only an array of exactly three numbers is accepted. A single number, text or an array of two
    // gives a parameter error before any range is looked at.
    const auto* a = std::get_if<TScpiArray>(&v);
    if (a == nullptr || a->size() != 3)
        ThrowCoded("Parameter error", scpierr::kParameterError);
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double x = (*a)[i];
        // The negated test also rejects NaN, because every comparison with NaN is false. 2.5 fails
        // the floor test, and a month of 13 fails its limits, so either one gives a
        // data-out-of-range error.
        if (!(x >= limits[i].first && x <= limits[i].second) || x != std::floor(x))
            DataOutOfRange();
        // The value is whole and lies within limits at this point, so the cast cannot overflow or
        // drop a fraction.
        out[i] = static_cast<int>(x);
    }
    return out;
}

bool IsLeapYear(int y) {
    // Follows the Gregorian rule: 2024 and 2000 are leap years, but 1900 is not, since it is
    // divisible by 100 and not by 400.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be between 1 and 12, because it indexes the table at m − 1. For example,
    // (2024, 2) gives 29, (2023, 2) gives 28 and (2023, 4) gives 30.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

void SetClock(const TLocalDateTime& t) {
    // The clock's Set reports failure by returning false, for example when the process lacks the
    // right. That failure becomes an execution error rather than passing silently.
    if (!GetLocalClock().Set(t))
        ThrowCoded("Execution error", scpierr::kExecution);
}

void PutDate(const TScpiValue& v) {
    const auto [year, month, day] = ClockFields(v, {{{1970, 9999}, {1, 12}, {1, 31}}});
    // ClockFields lets any day from 1 to 31 through; this check rejects dates that do not exist.
    // For example, 2023-04-31 and 2023-02-29 give a data-out-of-range error, while 2024-02-29
    // passes.
    if (day > DaysInMonth(year, month))
        DataOutOfRange();
    // Starting from the present time changes only the date, so the hour, minute and second the
    // clock already has stay as they are.
    TLocalDateTime t = GetLocalClock().Now();
    t.Year = year;
    t.Month = month;
    t.Day = day;
    SetClock(t);
}

void PutTime(const TScpiValue& v) {
    const auto [hour, minute, second] = ClockFields(v, {{{0, 23}, {0, 59}, {0, 59}}});
    TLocalDateTime t = GetLocalClock().Now();
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    // The milliseconds are cleared so the clock lands on the exact second that was sent. The date
    // is taken from Now and stays unchanged.
    t.Millisecond = 0;
    SetClock(t);
}

TCalibratorModule& Calibrator() {
    // The calibrator is a global that may be absent. Every correction member goes through this
    // check, so each one fails with coded error 0 rather than a null dereference.
    if (CalibratorModule == nullptr)
        ThrowCoded("The calibrator is not available", 0);
    return *CalibratorModule;
}

// ---- The cable table ----

const TCableStd* SelectedCable() {
    TScannerModule& module = Scanners();
    // With an empty table there is no selected row, so NAME answers an empty string instead of
    // indexing a row that does not exist.
    if (module.CableStdsCount() == 0)
        return nullptr;
    return &module.CableStdsItem(module.GetCableStdIndex());
}

const TScpiNodeClass& CableClass() {
    static const TScpiNodeClass cls{
        "SCPI_SYSTem_CABLe",
        {
            Property("COUNt", TScpiType::Long,
                     [](const TScpiNode&) -> TScpiValue { return Scanners().CableStdsCount(); }),
            Property(
                "ACTive", TScpiType::Long,
                [](const TScpiNode&) -> TScpiValue { return Scanners().GetCableStdIndex(); },
                // Only rows that exist; the module would clamp, which a script would not notice.
                [](const TScpiNode&, const TScpiValue& v) {
                    const std::int32_t row = AsLong(v);
                    // Rows are zero-based here, as the getter reports them, unlike the one-based
                    // ACTive of SERVice. With three cables, rows 0 to 2 are accepted and 3 is
                    // refused.
                    if (row < 0 || row >= Scanners().CableStdsCount())
                        DataOutOfRange();
                    Scanners().SetCableStdIndex(row);
                }),
            Property(
                "VELocity", TScpiType::Double,
                [](const TScpiNode&) -> TScpiValue { return Scanners().VelocityFactor; },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetVelocityFactor(AsDouble(v)); }),
            Property(
                "CLOSs", TScpiType::Double,
                [](const TScpiNode&) -> TScpiValue { return Scanners().CableLoss; },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetCableLoss(AsDouble(v)); }),
            Property(
                "CSTAte", TScpiType::Bool,
                [](const TScpiNode&) -> TScpiValue { return Scanners().EnableCableLoss; },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetCableLossEnabled(AsBool(v)); }),
            Property("NAME", TScpiType::Word,
                     [](const TScpiNode&) -> TScpiValue {
                         // A null row, meaning an empty cable table, gives an empty name.
                         const TCableStd* row = SelectedCable();
                         return row != nullptr ? row->Name : std::string();
                     }),
            CommandWith(
                "SAVE", TScpiIndexRule::None, {TScpiType::Text},
                [](const TScpiNode&, const TScpiArgs& args) { Scanners().SaveCableList(AsWord(args[0])); }),
            CommandWith(
                "LOAD", TScpiIndexRule::None, {TScpiType::Text},
                [](const TScpiNode&, const TScpiArgs& args) { Scanners().LoadCableList(AsWord(args[0])); }),
        }};
    return cls;
}

// ---- Beepers: declared, without effect ----

const TScpiNodeClass& BeeperCompleteClass() {
    // IMMediate is accepted and does nothing, and STATe always answers false. A client can
    // therefore switch beeps "off" or trigger one without any error.
    static const TScpiNodeClass cls{
        "SCPI_SYSTem_BEEPer_COMPlete",
        {
            Optional(Command("IMMediate", [](const TScpiNode&) {})),
            Constant("STATe", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return false; }),
        }};
    return cls;
}

const TScpiNodeClass& BeeperWarningClass() {
    // Behaves the same as the completion beeper: IMMediate does nothing and STATe always reads
    // false.
    static const TScpiNodeClass cls{
        "SCPI_SYSTem_BEEPer_WARNing",
        {
            Optional(Command("IMMediate", [](const TScpiNode&) {})),
            Constant("STATe", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return false; }),
        }};
    return cls;
}

const TScpiNodeClass& BeeperClass() {
    // Only groups the two beepers; it adds no member of its own.
    static const TScpiNodeClass cls{"SCPI_SYSTem_BEEPer",
                                    {
                                        Child("COMPlete", BeeperCompleteClass),
                                        Child("WARNing", BeeperWarningClass),
                                    }};
    return cls;
}

const TScpiNodeClass& SystemCorrectionClass() {
    // The calibrator keeps an "off" flag, so both directions invert it: writing true clears
    // SystemCorrectionOff, and a set flag reads back as false.
    static const TScpiNodeClass cls{
        "SCPI_SYSTem_CORRection",
        {
            Optional(Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode&) -> TScpiValue { return !Calibrator().SystemCorrectionOff; },
                [](const TScpiNode&, const TScpiValue& v) {
                    Calibrator().SetSystemCorrectionOff(!AsBool(v));
                })),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SystemClass() {
    // REMote and RWLock both pass a non-zero remote mode (1 and 2), and LOCal passes 0. PRESet
    // also resets the window as a whole through Preset.
    static const TScpiNodeClass cls{
        "SCPI_SYSTem",
        {
            Command("PRESet", [](const TScpiNode&) { MainWindow().Preset(); }),
            Command("LOCal", [](const TScpiNode&) { MainWindow().SetRemoteMode(0); }),
            Command("REMote", [](const TScpiNode&) { MainWindow().SetRemoteMode(1); }),
            Command("RWLock", [](const TScpiNode&) { MainWindow().SetRemoteMode(2); }),
            Child("BEEPer", BeeperClass),
            Child("CORRection", SystemCorrectionClass),
            Property(
                "DATE", TScpiType::Array,
                [](const TScpiNode&) -> TScpiValue {
                    const TLocalDateTime t = GetLocalClock().Now();
                    // The date goes out as an array of three numbers in the same shape PutDate
                    // accepts, so a query's answer can be written back unchanged.
                    return TScpiArray{double(t.Year), double(t.Month), double(t.Day)};
                },
                [](const TScpiNode&, const TScpiValue& v) { PutDate(v); }),
            Property(
                "TIME", TScpiType::Array,
                [](const TScpiNode&) -> TScpiValue {
                    const TLocalDateTime t = GetLocalClock().Now();
                    // Only whole seconds go out; the milliseconds are not sent. PutTime sets them
                    // to zero on a write.
                    return TScpiArray{double(t.Hour), double(t.Minute), double(t.Second)};
                },
                [](const TScpiNode&, const TScpiValue& v) { PutTime(v); }),
            Child("CABLe", CableClass),
            Property(
                "DTFUnit", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return Scanners().GetDistanceUnitsText(); },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetDistanceUnitsText(AsWord(v)); }),
            Command("HIDe", [](const TScpiNode&) { MainWindow().SetWindowShown(false); }),
            Command("SHOw", [](const TScpiNode&) { MainWindow().SetWindowShown(true); }),
            // The program's own: the application object's Ready (connected and not in standby).
            Property("READy", TScpiType::Bool,
                     [](const TScpiNode&) -> TScpiValue { return ApplicationReady(); }),
        }};
    return cls;
}

} // namespace zorvat
