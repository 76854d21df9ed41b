// The number-list reader parses in place; these tests hold it to the copying reader it replaced, kept
// below as the reference, on awkward lines, on every seed file of the Touchstone and emulation readers and
// on many generated variants of them. Values must match bit for bit, signed zeros included.
#include "instrument/CodedError.h"
#include "model/NumericUtils.h"

#include "platform/TextUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zorvat {
namespace {

// ---- The reference: the reader as it was, copying each piece into a string ----
namespace reference {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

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

long long DecimalOrder(std::string_view s, const DecimalShape& shape) {
    long long integerDigits = 0;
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

bool StrToFloat(std::string_view text, double& out) {
    std::string s(TrimBlanks(text));
    std::replace(s.begin(), s.end(), ',', '.');
    DecimalShape shape;
    if (CheckDecimal(s, shape)) {
        const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
        const char* end = s.data() + s.size();
        double value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
        if (ec == std::errc() && ptr == end) {
            out = value;
            return true;
        }
        if (ec == std::errc::result_out_of_range && ptr == end && DecimalOrder(s, shape) < 0) {
            out = s.front() == '-' ? -0.0 : 0.0;
            return true;
        }
    }
    return false;
}

std::vector<double> ParseList(std::string_view text) {
    std::vector<double> list;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(" |;!:\"\t", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = TrimBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        if (piece.empty())
            continue;
        double value = 0;
        if (!StrToFloat(piece, value))
            break;
        list.push_back(value);
    }
    return list;
}

} // namespace reference

std::string Printable(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// The list and every value's bits, and for a single piece the same verdict from StrToFloatAnySeparator.
void ExpectSameAsReference(std::string_view line) {
    const std::vector<double> expected = reference::ParseList(line);
    std::vector<double> actual{42.0}; // the reader clears what it is given
    ParseDoubleList(line, actual);
    ASSERT_EQ(actual.size(), expected.size()) << "line '" << Printable(line) << "'";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << "value " << i << " of line '" << Printable(line) << "': " << actual[i] << " against "
            << expected[i];

    double single = 0;
    if (reference::StrToFloat(line, single)) {
        double value = 0;
        EXPECT_NO_THROW(value = StrToFloatAnySeparator(line)) << "text '" << Printable(line) << "'";
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(single))
            << "text '" << Printable(line) << "'";
    } else {
        EXPECT_THROW(StrToFloatAnySeparator(line), EConvertError) << "text '" << Printable(line) << "'";
    }
}

TEST(NumberListReference, AwkwardLinesReadAsBefore) {
    const std::vector<std::string> lines = {
        // Separators of every kind, runs of them, at either end, and none at all.
        "", " ", "\t\t", "1", " 1 ", "1 2\t3|4;5!6:7\"8", "1||2;;;3", "|1|", "!1 2", "1 2 !comment 3",
        "1:2:3", "\"1\" \"2\"", ";;", "1 2 3 4 5 6 7 8 9", "1 2 3 4 5 6 7 8 9 10",
        // Blanks the splitter does not split at but trimming removes, and ones it keeps inside a piece.
        "1\r", "1 2\r", "\v1\f 2\v", "1\n2", "1\r2", "\r", "1 \x0B 2",
        // Decimal points and signs.
        "1,5", "1,5 2,25", "-1,5e3", "1,", ",5", ",", "1,2,3", "1.2.3", "1,2.3", "+1", "-1", "+-1", "--1",
        "+", "-", ".", "+.5", "-.5e-2", "5.", "-0", "+0", "-0.0", "0.000",
        // Exponent forms.
        "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "e5", ".e5", "1.e5", "1e5.0", "1e05", "1e-0", "1d5",
        "1e5 2E-3 3e+02",
        // Out of range: underflow to a signed zero, overflow ends the list.
        "1e-400", "-1e-400", "0.0000000001e-320", "4.9e-324", "2.4e-324", "1e-320", "1e400", "-1e400",
        "1e308 1e309 3", "100000000000000000000000000000e-330", "1e99999999999999999999",
        "-1e-99999999999999999999", "0e99999", "0.0e-99999", "000000000000000000001e-330",
        // Words from_chars alone would take.
        "inf", "-inf", "nan", "NaN", "infinity", "0x1p3", "1 nan 2", "1 inf", "1e5x", "1 2x 3",
        // Long digit strings.
        "0.10000000000000000555111512312578270211815834045410156250000000001",
        "123456789012345678901234567890", "1.7976931348623157e308", "1.7976931348623159e308",
        // Bytes beyond ASCII and a NUL.
        std::string("1 \0 2", 5), "1 \xC2\xA0 2", "\xFF",
        "1\xE2\x80\x83"
        "2",
        // Touchstone lines as files have them.
        "1.000000000e+08 -1.234567890e-01 9.876543210e-01 0 0 0 0 0 0",
        "  100\t0.5\t-0.25\t! trailing comment", "0.5 0.1 0.2 0.8 -0.3 0.79 -0.31 0.05 -0.1\r",
        "1 2 3 ! 4 5 6", "# Hz S RI R 50", "1e9,1 2", "1;2;3"};
    for (const std::string& line : lines)
        ExpectSameAsReference(line);
}

std::vector<std::string> SeedLines() {
    std::vector<std::string> lines;
    for (const char* folder : {"touchstone", "emulation"}) {
        const std::filesystem::path dir = std::filesystem::path(ZORVAT_TEST_DATA) / "fuzz" / folder;
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::string line;
            std::istringstream split(text.str());
            while (std::getline(split, line))
                lines.push_back(line);
        }
    }
    return lines;
}

TEST(NumberListReference, SeedFilesAndTheirVariantsReadAsBefore) {
    const std::vector<std::string> seeds = SeedLines();
    ASSERT_GT(seeds.size(), 20u);
    for (const std::string& line : seeds)
        ExpectSameAsReference(line);

    // Variants: bytes of the grammar's alphabet put in, taken out or changed, from a fixed seed.
    const std::string alphabet = "0123456789+-.,eE \t|;!:\"\r\v\fx";
    std::mt19937 random(20240611u);
    for (int round = 0; round < 20000; ++round) {
        std::string line = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const char c = alphabet[random() % alphabet.size()];
            const std::size_t at = line.empty() ? 0 : random() % (line.size() + 1);
            switch (random() % 3) {
            case 0:
                line.insert(at, 1, c);
                break;
            case 1:
                if (at < line.size())
                    line.erase(at, 1);
                break;
            default:
                if (at < line.size())
                    line[at] = c;
                break;
            }
        }
        ExpectSameAsReference(line);
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace zorvat
