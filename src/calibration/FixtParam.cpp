#include "calibration/FixtParam.h"

#include "model/NumericUtils.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <exception>
#include <new>
#include <numbers>

namespace zorvat {

namespace {

enum class DataFormat { RealImag, MagAngle, DbAngle };

struct OptionLine {
    double UnitFactor = 1.0; // to hertz
    DataFormat Format = DataFormat::MagAngle;
};

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Parts separated by runs of blanks and tabs; quoted text stays one part (without its quotes).
std::vector<std::string> SplitOptionLine(std::string_view line) {
    std::vector<std::string> parts;
    std::string current;
    bool inPart = false;
    char quote = 0;
    for (char c : line) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                current += c;
            continue;
        }
        if (IsBlank(c)) {
            if (inPart)
                parts.push_back(std::move(current));
            current.clear();
            inPart = false;
            continue;
        }
        inPart = true;
        if (c == '"' || c == '\'')
            quote = c;
        else
            current += c;
    }
    if (inPart)
        parts.push_back(std::move(current));
    return parts;
}

// "# <unit> S <format> R <impedance>": exactly six parts; the impedance is not used.
bool ParseOptionLine(std::string_view line, OptionLine& out) {
    const std::vector<std::string> parts = SplitOptionLine(line);
    if (parts.size() != 6 || parts[0] != "#" || parts[2] != "S")
        return false;
    const std::string unit = Upper(parts[1]);
    if (unit == "HZ")
        out.UnitFactor = 1.0;
    else if (unit == "KHZ")
        out.UnitFactor = 1e3;
    else if (unit == "MHZ")
        out.UnitFactor = 1e6;
    else if (unit == "GHZ")
        out.UnitFactor = 1e9;
    else
        return false;
    const std::string format = Upper(parts[3]);
    if (format == "RI")
        out.Format = DataFormat::RealImag;
    else if (format == "MA")
        out.Format = DataFormat::MagAngle;
    else if (format == "DB")
        out.Format = DataFormat::DbAngle;
    else
        return false;
    return true;
}

TComplex MakeValue(DataFormat format, double a, double b) {
    switch (format) {
    case DataFormat::RealImag:
        return {a, b};
    case DataFormat::MagAngle:
        return PolarToComplex(a, b * (1.0 / 180.0) * std::numbers::pi);
    case DataFormat::DbAngle:
        return PolarToComplex(std::pow(10.0, a * 0.05), b * (1.0 / 180.0) * std::numbers::pi);
    }
    return {};
}

// Blank lines and comment lines carry nothing; a comment may be indented.
bool IsSkippedLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (IsBlank(line[i]) || line[i] == '\r'))
        ++i;
    return i == line.size() || line[i] == '!';
}

bool ValidTarget(int target) {
    return target == 11 || target == 12 || target == 21 || target == 22;
}

// The file's text; empty with the reason when it cannot be read.
std::string ReadFixtureFile(const std::string& name, std::string& reason) {
    try {
        const std::string path = MakeFixtureFileName(name, false);
        // Never waits on a FIFO or device, and refuses a file beyond any real Touchstone file.
        FileContent content = ReadFileContent(path, kMaxTouchstoneFileSize);
        if (!content) {
            reason = content.Reason;
            if (content.Error != ENOENT)
                Diag("files", DiagLevel::Info,
                     FileErrorText("Cannot read Touchstone file", path, content.Reason));
            return {};
        }
        return std::string(content.Bytes.begin(), content.Bytes.end());
    } catch (const std::exception& e) {
        // An unusable name is a file without data, as for any other reader failure.
        reason = e.what();
        return {};
    }
}

} // namespace

void TFixtParam::Clear() {
    LoadError.clear();
    Frequencies.clear();
    S11.clear();
    S21.clear();
    S12.clear();
    S22.clear();
}

void TFixtParam::LoadOnePortFile(const std::string& name, int target) {
    Clear();
    std::string reason;
    if (ValidTarget(target))
        ParseOrClear(ReadFixtureFile(name, reason), false, target);
    else
        reason = "no parameter named " + std::to_string(target);
    NoteLoadResult(reason);
}

void TFixtParam::LoadTwoPortFile(const std::string& name) {
    Clear();
    std::string reason;
    ParseOrClear(ReadFixtureFile(name, reason), true, 0);
    NoteLoadResult(reason);
}

void TFixtParam::NoteLoadResult(const std::string& readError) {
    if (!Frequencies.empty())
        LoadError.clear();
    else if (!readError.empty())
        LoadError = readError;
    else if (LoadError.empty())
        LoadError = "no Touchstone data";
}

void TFixtParam::ParseOnePortText(std::string_view text, int target) {
    Clear();
    if (ValidTarget(target))
        ParseOrClear(text, false, target);
}

void TFixtParam::ParseTwoPortText(std::string_view text) {
    Clear();
    ParseOrClear(text, true, 0);
}

void TFixtParam::ParseOrClear(std::string_view text, bool twoPort, int target) {
    try {
        Parse(text, twoPort, target);
    } catch (const std::bad_alloc&) {
        // A file the memory cannot hold is a file without data, as for any other reader failure.
        Clear();
        LoadError = "out of memory";
    }
}

void TFixtParam::Parse(std::string_view text, bool twoPort, int target) {
    OptionLine options;
    bool haveOptions = false;
    std::vector<double> numbers;
    std::size_t pos = 0;
    std::size_t unused = 0;
    // Unusable lines are skipped without a word to the user; a developer hears how many.
    struct NoteUnused {
        const std::size_t& Count;
        ~NoteUnused() {
            if (Count != 0)
                Diag("files", DiagLevel::Debug,
                     "Touchstone data: " + std::to_string(Count) + " line(s) skipped as unusable");
        }
    } note{unused};
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Longer lines are no Touchstone data we can use; skipping keeps the rest of the file.
        if (line.size() > kMaxLineLength) {
            ++unused;
            continue;
        }
        if (IsSkippedLine(line))
            continue;
        if (!haveOptions) {
            if (!ParseOptionLine(line, options)) {
                Diag("files", DiagLevel::Debug, "Touchstone data: no usable option line; nothing read");
                LoadError = "no usable option line";
                return;
            }
            haveOptions = true;
            continue;
        }
        ParseDoubleList(line, numbers);
        if (numbers.size() != (twoPort ? 9u : 3u)) {
            ++unused;
            continue;
        }
        const double fMHz = numbers[0] * options.UnitFactor * 1e-6;
        // A repeated frequency keeps its first line, so no interval has zero width.
        if (!Frequencies.empty() && NearlyEqual(fMHz, Frequencies.back()))
            continue;
        Frequencies.push_back(fMHz);
        if (twoPort) {
            S11.push_back(MakeValue(options.Format, numbers[1], numbers[2]));
            S21.push_back(MakeValue(options.Format, numbers[3], numbers[4]));
            S12.push_back(MakeValue(options.Format, numbers[5], numbers[6]));
            S22.push_back(MakeValue(options.Format, numbers[7], numbers[8]));
        } else {
            const TComplex v = MakeValue(options.Format, numbers[1], numbers[2]);
            S11.push_back(target == 11 ? v : TComplex());
            S12.push_back(target == 12 ? v : TComplex());
            S21.push_back(target == 21 ? v : TComplex());
            S22.push_back(target == 22 ? v : TComplex());
        }
    }
}

void TFixtParam::Interpolate(double fMHz, TComplex& s11, TComplex& s21, TComplex& s12, TComplex& s22) const {
    s11 = s21 = s12 = s22 = TComplex();
    const std::size_t n = Frequencies.size();
    if (n < 2)
        return;
    std::size_t i = 1;
    while (i < n - 1 && Frequencies[i] <= fMHz)
        ++i;
    const double width = Frequencies[i] - Frequencies[i - 1];
    // The readers drop repeated frequencies; should two neighbours still be equal, take the lower one.
    const double t = width != 0.0 ? (fMHz - Frequencies[i - 1]) / width : 0.0;
    s11 = InterpolateComplex(S11[i - 1], S11[i], t);
    s21 = InterpolateComplex(S21[i - 1], S21[i], t);
    s12 = InterpolateComplex(S12[i - 1], S12[i], t);
    s22 = InterpolateComplex(S22[i - 1], S22[i], t);
}

} // namespace zorvat
