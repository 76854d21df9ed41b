// Touchstone export (".s1p", ".s2p") of a channel's range: the corrected S-parameters as the scanner
// stored them in the points, after the fixture simulation, never a trace's processed values.
//
// Callers (main window, Files dialog, automation server, state-file writers) use:
//     WriteTouchstone(range, "/path/name.s2p", {.FileType = kTouchTwoPort, .DataFormat = kTouchDB});
//     WriteTouchstone(range, "/path/name.s1p", {.FileType = kTouchOnePort, .DataFormat = kTouchRI,
//                                                .Parameter = kTouchS21});
// The caller chooses folder, name and extension; the writer only writes. A file that cannot be written
// raises EExportError and leaves an earlier file of that name untouched.
#pragma once

#include "instrument/CodedError.h"
#include "platform/FileUtil.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

class TRange;

// File types: two-port (four columns); any other value writes one column.
inline constexpr std::int32_t kTouchOnePort = 0;
inline constexpr std::int32_t kTouchTwoPort = 1;
// Data formats.
inline constexpr std::int32_t kTouchRI = 0;
inline constexpr std::int32_t kTouchMA = 1;
inline constexpr std::int32_t kTouchDB = 2;
// Parameters of a one-column file.
inline constexpr std::int32_t kTouchS11 = 0;
inline constexpr std::int32_t kTouchS21 = 1;
inline constexpr std::int32_t kTouchS12 = 2;
inline constexpr std::int32_t kTouchS22 = 3;

// The main window's three Touchstone settings (TouchType, TouchFormat, S1PPort), in this order. Name the
// fields when calling: other code passes the same three numbers in other orders.
struct TouchstoneOptions {
    std::int32_t FileType = kTouchTwoPort;
    std::int32_t DataFormat = kTouchRI;
    std::int32_t Parameter = kTouchS11;
};

// Settings read from a state file or typed elsewhere, brought to what the callers offer: file type 0 or 1,
// data format 0..2, parameter 0..3.
TouchstoneOptions LimitTouchstoneOptions(TouchstoneOptions options);

// "RI", "MA", "DB"; empty for any other value.
std::string TouchstoneFormatWord(std::int32_t format);
// "Re/Im", "Mag/Ang", "dB/Ang"; empty for any other value.
std::string TouchstoneFormatLabel(std::int32_t format);
// "S11", "S21", "S12", "S22"; empty for any other value.
std::string TouchstoneParamName(std::int32_t parameter);

// The two numbers of a column for value x. Every reader takes them back: DB is 20 log10 of |x| floored
// at 1e-20 (-400 dB), so a zero never becomes -INF, and an unmeasured parameter (x = 0) reads back as
// nothing rather than as 0 dB, total reflection.
std::array<double, 2> TouchstoneValues(std::int32_t format, double re, double im);

// What the header says about the instrument and the calibration; read from the modules by default.
struct TouchstoneHeader {
    std::string VendorName;
    std::string ModelName;
    std::uint32_t SerialNumber = 0;
    std::string HardwareVersion;
    std::string FirmwareVersion;
    // User calibration methods ("RT", "F1", ...) of S11 and S21; empty without one.
    std::array<std::string, 2> UserMethods;
    double ReferenceImpedance = 50.0;
    // Local date and time, "YYYY-MM-DD hh:mm:ss" whatever the user's regional settings.
    std::string DateText;
};

// From the device, calibrator and calibration kits modules (each optional) and the local clock now.
TouchstoneHeader TouchstoneHeaderFromModules();

// The whole file: lines end with CR LF, numbers use '.', values have nine significant digits and
// frequencies twelve, so a narrow sweep at 13 GHz keeps every point distinct.
std::string FormatTouchstone(const TRange& range, const TouchstoneOptions& options,
                             const TouchstoneHeader& header);

// An export that could not be written. The message names the file for the user; Code() is the
// automation server's error code.
class EExportError : public EFileError {
public:
    static constexpr int kCode = 257;
    explicit EExportError(const std::string& message) : EFileError(message) {}
    int Code() const noexcept { return kCode; }
    // The same failure as the coded error that the automation server returns.
    ECodedError ToCoded() const { return CreateAbortErrorWithCode(what(), kCode); }
};

// Creates or replaces the file (through a temporary file and a rename) with the header of the modules.
// EExportError when it cannot be written.
void WriteTouchstone(const TRange& range, const std::string& fileName, const TouchstoneOptions& options);

// Shared with the CSV export: x in the given significant digits, scientific, at least two exponent
// digits, upper-case E, '.' whatever the locale (1.00000000E+08 for 100 MHz with 9 digits). -0 is 0.
std::string FormatScientific(double x, int significantDigits);

} // namespace zorvat
