#include "model/NumericUtils.h"

#include "instrument/CodedError.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/TextUtil.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>

namespace zorvat {

namespace {

constexpr std::string_view kListSeparators = " |;!:\"\t";
// The separators by byte value: list splitting looks each byte up once.
constexpr std::array<bool, 256> kIsListSeparator = [] {
    std::array<bool, 256> table{};
    for (char c : kListSeparators)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();
constexpr double kSingularReplacement = 1e-9;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the plain decimal grammar (sign, digits, one point, exponent) that std::from_chars is more
// lenient about ("inf", "nan"), and reports where the mantissa and the exponent are.
struct DecimalShape {
    std::size_t mantissaBegin = 0;
    std::size_t mantissaEnd = 0;
    std::size_t exponentBegin = std::string_view::npos;
};

bool CheckDecimal(std::string_view s, DecimalShape& shape) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    shape.mantissaBegin = i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    shape.mantissaEnd = i;
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        shape.exponentBegin = i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t expDigits = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == expDigits)
            return false;
    }
    return i == s.size();
}

// Decimal order of magnitude of a checked number whose value did not fit a double: tells an
// underflow (order below 0) from an overflow.
long long DecimalOrder(std::string_view s, const DecimalShape& shape) {
    long long integerDigits = 0; // from the first significant one
    long long zerosAfterPoint = 0;
    bool afterPoint = false;
    for (std::size_t i = shape.mantissaBegin; i < shape.mantissaEnd; ++i) {
        if (s[i] == '.')
            afterPoint = true;
        else if (!afterPoint && (integerDigits > 0 || s[i] != '0'))
            ++integerDigits;
        else if (afterPoint && integerDigits == 0 && s[i] == '0')
            ++zerosAfterPoint;
        else if (afterPoint)
            break;
    }
    const long long order = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    long long exponent = 0;
    if (shape.exponentBegin != std::string_view::npos) {
        std::size_t i = shape.exponentBegin;
        const bool negative = s[i] == '-';
        if (s[i] == '+' || s[i] == '-')
            ++i;
        for (; i < s.size(); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return order + exponent;
}

// A trimmed number with '.' as its decimal point, read where it stands.
bool ParseDecimal(std::string_view s, double& value) {
    DecimalShape shape;
    if (!CheckDecimal(s, shape))
        return false;
    const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc() && ptr == end)
        return true;
    if (ec == std::errc::result_out_of_range && ptr == end && DecimalOrder(s, shape) < 0) {
        value = s.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    return false;
}

// A trimmed number with '.' or ',' as its decimal point; only a ',' costs a copy. The plain grammar has no
// ',', so a text that has one always takes the second path.
bool ParseAnySeparator(std::string_view s, double& value) {
    if (ParseDecimal(s, value))
        return true;
    if (s.find(',') == std::string_view::npos)
        return false;
    std::string copy(s);
    std::replace(copy.begin(), copy.end(), ',', '.');
    return ParseDecimal(copy, value);
}

} // namespace

double StrToFloatAnySeparator(std::string_view text) {
    // The program's decimal point is always '.', so there is no process-wide separator to set here.
    double value = 0;
    if (ParseAnySeparator(TrimBlanks(text), value))
        return value;
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

TComplex PolarToComplex(double magnitude, double angle) {
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

namespace {

// |z| without hypot's cost where the squares cannot overflow or underflow.
double FastAbs(const TComplex& z) {
    const double m = std::sqrt(std::norm(z));
    return std::isfinite(m) && m > 1e-150 ? m : ComplexAbs(z);
}

} // namespace

TComplex InterpolateComplex(const TComplex& a, const TComplex& b, double t) {
    // On a point itself (the usual case: a calibration made on the sweep's own frequencies) the value is
    // the point's, exactly, and costs nothing.
    if (t == 0.0)
        return a;
    if (ComplexIsZero(a) || ComplexIsZero(b))
        return {a.real() + t * (b.real() - a.real()), a.imag() + t * (b.imag() - a.imag())};
    // The angle from a to b, already within [-pi, pi], is the argument of b times conj(a); turning a by
    // a fraction of it spares computing both arguments.
    const TComplex turn = b * std::conj(a);
    double d = std::atan2(turn.imag(), turn.real());
    if (!std::isfinite(turn.real()) || !std::isfinite(turn.imag())) {
        // The product overflowed: take the two arguments apart.
        d = std::atan2(b.imag(), b.real()) - std::atan2(a.imag(), a.real());
        while (d > std::numbers::pi)
            d -= 2 * std::numbers::pi;
        while (d < -std::numbers::pi)
            d += 2 * std::numbers::pi;
    }
    const double magA = FastAbs(a);
    const double mag = magA + t * (FastAbs(b) - magA);
    const double angle = t * d;
    return a * TComplex(std::cos(angle), std::sin(angle)) * (mag / magA);
}

void StepValueByDecade(double& value, int steps, double minStep) {
    if (!std::isfinite(value))
        return;
    double step = minStep;
    const double magnitude = std::fabs(value);
    if (magnitude > minStep && magnitude > 0) {
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude))) - 1;
        step = std::max(minStep, std::pow(10.0, exponent));
    }
    // A step of zero (or a nonsensical negative minimum) cannot move or snap the value.
    if (!(step > 0))
        return;
    value = RoundToMultiple(step, value + steps * step);
}

void ParseDoubleList(std::string_view text, std::vector<double>& list) {
    list.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* const begin = p;
        while (p != end && !kIsListSeparator[static_cast<unsigned char>(*p)])
            ++p;
        const std::string_view piece =
            TrimBlanks(std::string_view(begin, static_cast<std::size_t>(p - begin)));
        if (!piece.empty()) {
            double value = 0;
            if (!ParseAnySeparator(piece, value))
                return;
            list.push_back(value);
        }
        if (p == end)
            return;
        ++p;
    }
}

double RoundToMultiple(double step, double x) {
    const long double s = step;
    return static_cast<double>(s * std::floor(static_cast<long double>(x) / s + 0.5L));
}

std::int32_t AbsInt(std::int32_t x) {
    if (x == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return x < 0 ? -x : x;
}

// ---- 2x2 matrices ----

namespace {
TComplex NonZero(const TComplex& z) {
    return ComplexIsZero(z) ? TComplex(kSingularReplacement, 0.0) : z;
}
} // namespace

TMatrix2x2 MultiplyMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
    return {a[kM11] * b[kM11] + a[kM12] * b[kM21], a[kM11] * b[kM12] + a[kM12] * b[kM22],
            a[kM21] * b[kM11] + a[kM22] * b[kM21], a[kM21] * b[kM12] + a[kM22] * b[kM22]};
}

TMatrix2x2 SubtractMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

TMatrix2x2 InvertMatrix2x2(const TMatrix2x2& m) {
    const TComplex inv = 1.0 / NonZero(m[kM11] * m[kM22] - m[kM12] * m[kM21]);
    return {inv * m[kM22], -inv * m[kM12], -inv * m[kM21], inv * m[kM11]};
}

TMatrix2x2 SParamsToTParams(const TMatrix2x2& s) {
    const TComplex q = NonZero(s[kM21]);
    return {1.0 / q, -s[kM22] / q, s[kM11] / q, s[kM12] - s[kM11] * s[kM22] / q};
}

TMatrix2x2 TParamsToSParams(const TMatrix2x2& t) {
    const TComplex q = NonZero(t[kM11]);
    return {t[kM21] / q, t[kM22] - t[kM21] * t[kM12] / q, 1.0 / q, -t[kM12] / q};
}

// ---- Files and folders ----

namespace {

constexpr std::string_view kFolderSeparators = "/\\";

void CreateFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw EFileError(FileErrorText("Cannot create folder", folder, ec.message()));
}

} // namespace

std::string GetProgramFolder() {
    std::string folder = GetDataFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string SetDefaultExtension(std::string& fileName, std::string_view ext) {
    const auto sep = fileName.find_last_of(kFolderSeparators);
    const std::string_view filePart =
        sep == std::string::npos ? std::string_view(fileName) : std::string_view(fileName).substr(sep + 1);
    if (!filePart.empty() && filePart.find('.') == std::string_view::npos)
        fileName += ext;
    return fileName;
}

std::string GetFixtureFolder(bool create) {
    const std::string folder = GetProgramFolder() + "FixtureSim";
    if (create)
        CreateFolder(folder);
    return folder + "/";
}

std::string MakeFixtureFileName(std::string fileName, bool create) {
    // Names stored on the original platform separate folders with '\'.
    fileName = ResolveDataName(fileName, kFixtureFiles);
    if (create) {
        const auto sep = fileName.find_last_of('/');
        CreateFolder(sep == 0 ? std::string("/") : fileName.substr(0, sep));
        namespace fs = std::filesystem;
        std::error_code ec;
        if (fs::exists(fileName, ec) && !fs::remove(fileName, ec))
            throw EFileError(FileErrorText("Cannot delete file", fileName, ec.message()));
        if (ec)
            throw EFileError(FileErrorText("Cannot delete file", fileName, ec.message()));
    }
    return fileName;
}

// ---- Readouts ----

namespace {

std::string WithUnit(std::string number, std::string_view unit) {
    if (!unit.empty()) {
        number += ' ';
        number += unit;
    }
    return number;
}

struct NumberPattern {
    int minIntegerDigits = 0;
    int requiredDecimals = 0;
    int totalDecimals = 0;
    bool thousands = false;
    std::string prefix; // literal text before the first placeholder
    std::string suffix; // literal text after the last placeholder
};

// The sections of a pattern split at ';' outside quotes: positive, negative, zero.
std::vector<std::string_view> PatternSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

// The placeholders '0' and '#', the decimal point and the thousands separator ',' shape the number;
// quoted text and any other character is literal text, kept before or after the number as it stands
// before the first or after the last placeholder (literals between placeholders are dropped).
NumberPattern ParsePattern(std::string_view pattern) {
    NumberPattern p;
    bool seenPlaceholder = false;
    bool afterPoint = false;
    int placeholder = 0;
    std::string pending; // literal text since the last placeholder
    auto literal = [&](std::string_view text) {
        if (seenPlaceholder)
            pending += text;
        else
            p.prefix += text;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            literal(pattern.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (c == '0' || c == '#') {
            seenPlaceholder = true;
            pending.clear();
            if (!afterPoint) {
                if (c == '0')
                    ++p.minIntegerDigits;
            } else {
                ++placeholder;
                if (c == '0')
                    p.requiredDecimals = placeholder;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == ',') {
            p.thousands = p.thousands || !afterPoint;
        } else {
            literal(std::string_view(&pattern[i], 1));
        }
    }
    p.totalDecimals = placeholder;
    p.suffix = pending;
    return p;
}

std::string GroupThousands(const std::string& integer) {
    std::string grouped;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += ',';
        grouped += integer[i];
    }
    return grouped;
}

// |value| x 10^decimals rounded half away from zero, as decimal digits. Rounds the shortest exact
// text of the value, so 2.675 to two decimals gives 268 as it reads, not as its binary neighbour.
std::string ScaledRoundedDigits(double magnitude, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (IsDigit(c))
            digits += c;
    }
    std::string_view expText = text.substr(e + 1);
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
    // value = 0.d1d2d3... x 10^(exp10 + 1): keep the digits down to the last decimal.
    const long keep = static_cast<long>(exp10) + 1 + decimals;
    std::string kept;
    bool roundUp = false;
    if (keep <= 0) {
        roundUp = keep == 0 && digits[0] >= '5';
        kept = "0";
    } else {
        kept = digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(keep), digits.size()));
        kept.resize(static_cast<std::size_t>(keep), '0');
        roundUp =
            static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
    }
    if (roundUp) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    return kept;
}

} // namespace

std::string FormatFixedDigits(int digits, std::string_view unit, double value) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 9);
    std::string number(buf, res.ptr);
    if (number.empty() || number.front() != '-')
        number.insert(number.begin(), ' ');
    number.resize(std::min<std::size_t>(number.size(), static_cast<std::size_t>(std::max(0, digits + 2))));
    return WithUnit(std::move(number), unit);
}

// The magnitude in one section's shape; isZero tells whether it rounded to zero.
static std::string FormatMagnitude(const NumberPattern& p, double magnitude, bool& isZero) {
    std::string scaled = ScaledRoundedDigits(magnitude, p.totalDecimals);
    const auto decimals = static_cast<std::size_t>(p.totalDecimals);
    if (scaled.size() < decimals + 1)
        scaled.insert(0, decimals + 1 - scaled.size(), '0');
    std::string integer = scaled.substr(0, scaled.size() - decimals);
    std::string fraction = scaled.substr(scaled.size() - decimals);
    while (fraction.size() > static_cast<std::size_t>(p.requiredDecimals) && fraction.back() == '0')
        fraction.pop_back();
    const auto firstSignificant = integer.find_first_not_of('0');
    const std::size_t significant =
        firstSignificant == std::string::npos ? 0 : integer.size() - firstSignificant;
    const std::size_t width = std::max(significant, static_cast<std::size_t>(p.minIntegerDigits));
    if (width > integer.size())
        integer.insert(0, width - integer.size(), '0');
    else
        integer.erase(0, integer.size() - width);
    isZero = scaled.find_first_not_of('0') == std::string::npos;
    std::string number = p.thousands ? GroupThousands(integer) : integer;
    if (!fraction.empty())
        number += "." + fraction;
    return number;
}

std::string FormatFloatWithUnit(std::string_view pattern, std::string_view unit, double value) {
    if (std::isnan(value))
        return WithUnit("NAN", unit);
    if (std::isinf(value))
        return WithUnit(value < 0 ? "-INF" : "INF", unit);
    if (pattern.empty()) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, value);
        return WithUnit(std::string(buf, res.ptr), unit);
    }
    const std::vector<std::string_view> sections = PatternSections(pattern);
    const NumberPattern positive = ParsePattern(sections[0]);
    bool isZero = false;
    std::string number = FormatMagnitude(positive, std::fabs(value), isZero);
    // A value that rounds to zero in the first section takes the zero section; a negative one takes the
    // negative section, which carries its own sign (an empty section means the first one).
    if (isZero && sections.size() > 2 && !sections[2].empty()) {
        const NumberPattern zero = ParsePattern(sections[2]);
        return WithUnit(zero.prefix + FormatMagnitude(zero, 0.0, isZero) + zero.suffix, unit);
    }
    if (value < 0 && !isZero && sections.size() > 1 && !sections[1].empty()) {
        const NumberPattern negative = ParsePattern(sections[1]);
        number = FormatMagnitude(negative, std::fabs(value), isZero);
        return WithUnit(negative.prefix + number + negative.suffix, unit);
    }
    const std::string sign = (value < 0 && !isZero) ? "-" : "";
    return WithUnit(sign + positive.prefix + number + positive.suffix, unit);
}

std::string FormatGeneral(double value, int digits) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    digits = std::clamp(digits, 1, 17);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string text(buf, res.ptr);
    const auto e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // Plain notation while the digits reach the units and the value is not below 1e-5.
    if (exponent >= digits || exponent < -5) {
        std::string mantissa = text.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0')
                mantissa.pop_back();
            if (mantissa.back() == '.')
                mantissa.pop_back();
        }
        return mantissa + "E" + std::to_string(exponent);
    }
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                        std::max(0, digits - 1 - exponent));
    text.assign(buf, res.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// ---- Colours ----

namespace {

// The classic desktop scheme, by system colour index.
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0x000000, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4};

TColor PackChannels(int r, int g, int b) {
    return static_cast<TColor>(std::clamp(r, 0, 255)) | static_cast<TColor>(std::clamp(g, 0, 255)) << 8 |
           static_cast<TColor>(std::clamp(b, 0, 255)) << 16;
}

int ScaleChannel(std::uint8_t c, double factor) {
    const double v = std::trunc(c * factor);
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, 255.0));
}

int StepChannel(int c, int steps) {
    return c > 128 ? c - 5 * steps : c + 5 * steps;
}

} // namespace

TColor ColorToRGB(TColor color) {
    if ((color & kSystemColorFlag) == 0)
        return color;
    const TColor index = color & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
}

std::uint8_t GetRedValue(TColor color) {
    return static_cast<std::uint8_t>(ColorToRGB(color) & 0xFF);
}
std::uint8_t GetGreenValue(TColor color) {
    return static_cast<std::uint8_t>((ColorToRGB(color) >> 8) & 0xFF);
}
std::uint8_t GetBlueValue(TColor color) {
    return static_cast<std::uint8_t>((ColorToRGB(color) >> 16) & 0xFF);
}

TColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
}

TColor InvertColor(TColor color) {
    return MakeColor(static_cast<std::uint8_t>(255 - GetRedValue(color)),
                     static_cast<std::uint8_t>(255 - GetGreenValue(color)),
                     static_cast<std::uint8_t>(255 - GetBlueValue(color)));
}

TColor GrayColor(TColor color) {
    const auto m =
        static_cast<std::uint8_t>((GetRedValue(color) + GetGreenValue(color) + GetBlueValue(color)) / 3);
    return MakeColor(m, m, m);
}

TColor ScaleColor(TColor color, double factor) {
    return PackChannels(ScaleChannel(GetRedValue(color), factor), ScaleChannel(GetGreenValue(color), factor),
                        ScaleChannel(GetBlueValue(color), factor));
}

TColor StepColor(TColor color, int steps) {
    // Clamped so that a large step count cannot spill into the neighbouring channel.
    const int n = std::clamp(steps, -1000, 1000);
    return PackChannels(StepChannel(static_cast<int>(color & 0xFF), n),
                        StepChannel(static_cast<int>((color >> 8) & 0xFF), n),
                        StepChannel(static_cast<int>((color >> 16) & 0xFF), n));
}

} // namespace zorvat
