/*
 * Builds a Touchstone file as one string and writes it. The header fields come from the device,
 * calibrator and calibration kits modules. Then come four comment lines, the option line and one
 * line per range point. A two-port file has four columns, S11, S21, S12 and S22, and a one-port
 * file has the single chosen parameter. Only S11 and S21 are read from the range; the other two
 * are written as zero.
 */
#include "model/TouchstoneWriter.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "model/Range.h"
#include "platform/LanguageDM.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <numbers>

namespace zorvat {

namespace {

// CR LF on every line, whatever the platform.
constexpr std::string_view kEol = "\r\n";
// Value columns keep nine significant digits; frequencies need twelve to stay distinct in 10 Hz steps
// above 10 GHz.
constexpr int kValueDigits = 9;
constexpr int kFrequencyDigits = 12;
// Column labels are padded with spaces to 31 characters; longer labels stay as they are.
constexpr std::size_t kLabelWidth = 31;
// 20 log10 of this is -400 dB: the DB value of a zero, which every reader parses.
constexpr double kDbFloorMagnitude = 1e-20;

// A reference impedance set through the range environment takes precedence, then the calibration
// kits module's value, and 50 ohms when neither is present.
double ReferenceImpedance() {
    const auto& z0 = RangeEnvironment().SystemZ0;
    if (z0)
        return z0();
    return CalKitsModule != nullptr ? CalKitsModule->GetSystemZ0() : 50.0;
}

// The stream's default number output: at most six significant digits, no trailing zeros (50, 75.5).
std::string FormatShort(double x) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    // A conversion failure writes "0" rather than leaving the option line without a number.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be read, the date text is empty and the date line ends after the
    // colon.
    if (::localtime_r(&now, &local) == nullptr)
        return {};
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

void AppendValue(std::string& line, double x) {
    line += '\t';
    // Non-negative values get a space where a minus sign would go, so the columns line up; NaN
    // also fails x < 0 and gets the space.
    if (!(x < 0))
        line += ' ';
    line += FormatScientific(x, kValueDigits);
}

// Example: S21 in DB format with user method "RT" gives "S21: dB/Ang RT", padded to 31 characters.
// Only S11 and S21 index UserMethods, which holds two entries.
std::string ColumnLabel(std::int32_t parameter, std::int32_t format, const TouchstoneHeader& header) {
    std::string label = TouchstoneParamName(parameter) + ": " + TouchstoneFormatLabel(format);
    if (parameter == kTouchS11 || parameter == kTouchS21) {
        const std::string& method = header.UserMethods[static_cast<std::size_t>(parameter)];
        if (!method.empty())
            label += " " + method;
    }
    if (label.size() < kLabelWidth)
        label.append(kLabelWidth - label.size(), ' ');
    return label;
}

} // namespace

std::string FormatScientific(double x, int significantDigits) {
    if (x == 0)
        x = 0; // no "-0" in files
    char buf[64];
    // Scientific precision counts digits after the point, so it is one less than the significant
    // digits. For example 1e8 with 9 digits gives "1.00000000e+08", which is then upper-cased.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, significantDigits - 1);
    if (ec != std::errc())
        return "0";
    std::string text(buf, end);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TouchstoneOptions LimitTouchstoneOptions(TouchstoneOptions options) {
    // Any file type other than two-port becomes one-port, matching the writer, which writes one
    // column for them.
    options.FileType = options.FileType == kTouchTwoPort ? kTouchTwoPort : kTouchOnePort;
    options.DataFormat = std::clamp(options.DataFormat, kTouchRI, kTouchDB);
    options.Parameter = std::clamp(options.Parameter, kTouchS11, kTouchS22);
    return options;
}

std::string TouchstoneFormatWord(std::int32_t format) {
    switch (format) {
    case kTouchRI:
        return "RI";
    case kTouchMA:
        return "MA";
    case kTouchDB:
        return "DB";
    default:
        return {};
    }
}

std::string TouchstoneFormatLabel(std::int32_t format) {
    switch (format) {
    case kTouchRI:
        return "Re/Im";
    case kTouchMA:
        return "Mag/Ang";
    case kTouchDB:
        return "dB/Ang";
    default:
        return {};
    }
}

std::string TouchstoneParamName(std::int32_t parameter) {
    switch (parameter) {
    case kTouchS11:
        return "S11";
    case kTouchS21:
        return "S21";
    case kTouchS12:
        return "S12";
    case kTouchS22:
        return "S22";
    default:
        return {};
    }
}

std::array<double, 2> TouchstoneValues(std::int32_t format, double re, double im) {
    const double magnitude = std::hypot(re, im);
    // atan2 gives the angle in (-180, 180] degrees. For example re = 0, im = 1 gives 90.
    const double degrees = std::atan2(im, re) * (180.0 / std::numbers::pi);
    switch (format) {
    case kTouchMA:
        return {magnitude, degrees};
    case kTouchDB:
        // Example: x = 0 in DB gives magnitude 0, floored to 1e-20, so the column reads -400 and
        // 0.
        return {20.0 * std::log10(std::max(magnitude, kDbFloorMagnitude)), degrees};
    default:
        return {re, im};
    }
}

// A missing module leaves that part of the header at its default: empty strings, serial 0, no user
// methods.
TouchstoneHeader TouchstoneHeaderFromModules() {
    TouchstoneHeader h;
    if (Device != nullptr) {
        h.VendorName = Device->GetVendorName();
        h.ModelName = Device->GetModelName();
        h.HardwareVersion = Device->GetHardwareVersion();
        h.FirmwareVersion = Device->GetFirmwareVersion();
    }
    if (CalibratorModule != nullptr) {
        h.SerialNumber = CalibratorModule->SerialNumber;
        h.UserMethods = {CalibratorModule->UserMethodName(0), CalibratorModule->UserMethodName(1)};
    }
    h.ReferenceImpedance = ReferenceImpedance();
    h.DateText = LocalDateText();
    return h;
}

std::string FormatTouchstone(const TRange& range, const TouchstoneOptions& options,
                             const TouchstoneHeader& header) {
    // A format the writer does not know would give an option line no reader accepts.
    const std::int32_t format = std::clamp(options.DataFormat, kTouchRI, kTouchDB);
    std::vector<std::int32_t> columns;
    if (options.FileType == kTouchTwoPort)
        columns = {kTouchS11, kTouchS21, kTouchS12, kTouchS22};
    else
        columns = {options.Parameter};

    std::string out;
    out += "! " + header.VendorName + ", " + header.ModelName + ", " + std::to_string(header.SerialNumber) +
           ", " + header.HardwareVersion + "/" + header.FirmwareVersion;
    out += kEol;
    out += "! " + TranslateAnsi("Date") + ": " + header.DateText;
    out += kEol;
    out += "! " + TranslateAnsi("Data: Format [Calibration Info]");
    out += kEol;
    // The extra tab leaves room for the frequency column's width before the parameter labels.
    out += "! " + TranslateAnsi("Frequency") + "\t";
    for (std::int32_t p : columns)
        out += "\t" + ColumnLabel(p, format, header);
    out += kEol;
    // Example: DB format at 50 ohms gives "# Hz S DB R 50".
    out += "# Hz S " + TouchstoneFormatWord(format) + " R " + FormatShort(header.ReferenceImpedance);
    out += kEol;

    const std::int32_t n = range.GetPointCount();
    std::string line;
    for (std::int32_t i = 0; i < n; ++i) {
        // Range frequencies are in MHz, scaled to Hz for the "# Hz" option line. For example 100
        // MHz is written "1.00000000000E+08".
        line = FormatScientific(range.GetPointFrequency(i) * 1e6, kFrequencyDigits);
        for (std::int32_t p : columns) {
            // S12 and S22 are not measured: they are written as a zero of the file's format.
            const TComplex x =
                p == kTouchS11 || p == kTouchS21 ? range.GetPointSParameter(p, i) : TComplex(0, 0);
            const auto v = TouchstoneValues(format, x.real(), x.imag());
            AppendValue(line, v[0]);
            AppendValue(line, v[1]);
        }
        out += line;
        out += kEol;
    }
    return out;
}

void WriteTouchstone(const TRange& range, const std::string& fileName, const TouchstoneOptions& options) {
    // The header is read first, so its date is the time of formatting.
    const std::string text = FormatTouchstone(range, options, TouchstoneHeaderFromModules());
    try {
        WriteFileAtomic(fileName, text);
    } catch (const std::exception& e) {
        // Any standard exception from the atomic write is rethrown with the file name, so callers
        // only need to catch EExportError.
        throw EExportError("Cannot write the Touchstone file " + fileName + ": " + e.what());
    }
}

} // namespace zorvat
