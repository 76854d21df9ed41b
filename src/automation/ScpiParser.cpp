/*
 * Splits one line of SCPI program text into units, one unit per call to Next. Next skips blanks
 * and empty ';' units, then reads a header with ReadMnemonic and an optional '?'. It then reads
 * comma-separated parameters with ReadParameter and consumes the closing ';'. Every reader moves
 * the shared Pos cursor over Text, and a reader that finds bad input returns an error instead of
 * going on. Fail records a failure in Failed, so each later Next call returns TScpiEnd without
 * reading further. Message supplies the standard text that goes with each error code.
 */
#include "automation/ScpiParser.h"

#include <cctype>
#include <charconv>

namespace zorvat {

namespace scpistd {
std::string_view Message(int code) {
    switch (code) {
    case kCommandError:
        return "Command error";
    case kSyntaxError:
        return "Syntax error";
    case kInvalidSeparator:
        return "Invalid separator";
    case kDataTypeError:
        return "Data type error";
    case kParameterNotAllowed:
        return "Parameter not allowed";
    case kMissingParameter:
        return "Missing parameter";
    case kUndefinedHeader:
        return "Undefined header";
    case kHeaderSuffix:
        return "Header suffix out of range";
    case kInvalidCharacterInNumber:
        return "Invalid character in number";
    case kInvalidSuffix:
        return "Invalid suffix";
    case kInvalidStringData:
        return "Invalid string data";
    case kDataOutOfRange:
        return "Data out of range";
    case kDeviceSpecific:
        return "Device-specific error";
    case kQueueOverflow:
        return "Queue overflow";
    case kInputBufferOverrun:
        return "Input buffer overrun";
    default:
        return "Error";
    }
}
} // namespace scpistd

namespace {

// Only space, tab and carriage return count as blanks, so any other control character after a
// header or parameter ends up as a syntax or separator error.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
// The cast to unsigned char keeps std::isalpha defined for bytes above 127, which a plain char
// would pass as negative values.
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsWordChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}

// Pairs a standard code with its standard text, so every parser error reads the same as the
// protocol's list.
TScpiParseError Error(int code) {
    return TScpiParseError{code, std::string(scpistd::Message(code))};
}

// Suffixes above this are out of any range the tree has; refusing them keeps the number in 32 bits.
constexpr std::size_t kMaxSuffixDigits = 9;

} // namespace

void TScpiParser::SkipBlanks() {
    while (!AtEnd() && IsBlank(Text[Pos]))
        ++Pos;
}

// Marks the parser as failed before returning the error, so the caller gets this one error and
// then only TScpiEnd.
TScpiParseResult TScpiParser::Fail(TScpiParseError error) {
    Failed = true;
    return error;
}

// A mnemonic must start with a letter and runs over letters, digits and '_'. Trailing digits
// become the suffix, so "SENS2" gives Letters "SENS" and Suffix 2, while "FREQ" leaves Suffix
// empty.
std::optional<TScpiParseError> TScpiParser::ReadMnemonic(TScpiMnemonic& out) {
    if (!IsLetter(Peek()))
        return Error(scpistd::kSyntaxError);
    const std::size_t start = Pos;
    while (!AtEnd() && IsWordChar(Text[Pos]))
        ++Pos;
    out.Token = std::string(Text.substr(start, Pos - start));
    // Counts back over trailing digits only. For "A_1" this stops at '_', giving Letters "A_" and
    // Suffix 1.
    std::size_t letters = out.Token.size();
    while (letters > 0 && IsDigit(out.Token[letters - 1]))
        --letters;
    out.Letters = out.Token.substr(0, letters);
    if (letters < out.Token.size()) {
        const std::string digits = out.Token.substr(letters);
        // Nine digits are at most 999999999, which is below 2^31-1, so std::stoi cannot throw on
        // what passes this check.
        if (digits.size() > kMaxSuffixDigits)
            return Error(scpistd::kHeaderSuffix);
        out.Suffix = std::stoi(digits);
    }
    return std::nullopt;
}

// The first character picks the parameter kind: a quote gives a string, a digit, sign or '.' gives
// a number, and a letter gives a word.
std::optional<TScpiParseError> TScpiParser::ReadParameter(TScpiParameter& out) {
    const char c = Peek();
    // Either quote character may open a string, and only the same character closes it. Inside, a
    // doubled quote stands for one, so 'it''s' gives it's. ';' and ',' inside are kept as text. A
    // missing closing quote gives kInvalidStringData.
    if (c == '"' || c == '\'') {
        ++Pos;
        out.Type = TScpiParameter::Kind::String;
        while (true) {
            if (AtEnd())
                return Error(scpistd::kInvalidStringData);
            if (Text[Pos] == c) {
                if (Pos + 1 < Text.size() && Text[Pos + 1] == c) {
                    out.Text += c;
                    Pos += 2;
                    continue;
                }
                ++Pos;
                return std::nullopt;
            }
            out.Text += Text[Pos++];
        }
    }
    // Any run of digits and dots is taken here. "1.2.3" is accepted by this scan and only refused
    // when it is converted below.
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
        const std::size_t start = Pos;
        if (Peek() == '+' || Peek() == '-')
            ++Pos;
        while (!AtEnd() && (IsDigit(Text[Pos]) || Text[Pos] == '.'))
            ++Pos;
        if (Peek() == 'e' || Peek() == 'E') {
            const std::size_t mark = Pos;
            ++Pos;
            if (Peek() == '+' || Peek() == '-')
                ++Pos;
            // With no digit after the 'e' (as in "5E" or "2E+"), the cursor returns to the letter,
            // so it is read as the start of a unit suffix instead of an exponent.
            if (!IsDigit(Peek()))
                Pos = mark; // no exponent: the letter starts a suffix
            while (!AtEnd() && IsDigit(Text[Pos]))
                ++Pos;
        }
        out.Type = TScpiParameter::Kind::Number;
        out.Text = std::string(Text.substr(start, Pos - start));
        std::string_view digits = out.Text;
        // std::from_chars does not accept a leading '+', so the sign is dropped before converting;
        // Text still holds it as written.
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        // The whole scanned text must convert. "1.2.3" stops at the second dot and gives
        // kInvalidCharacterInNumber. A lone "+" or "." gives the same. A value beyond double range
        // gives kDataOutOfRange.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out.Number);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return Error(ec == std::errc::result_out_of_range ? scpistd::kDataOutOfRange
                                                              : scpistd::kInvalidCharacterInNumber);
        // A unit may follow after blanks, as in "10 GHZ". If no letter follows, the cursor goes
        // back to just after the number, so the caller still sees the blanks before a ',' or ';'.
        const std::size_t afterNumber = Pos;
        SkipBlanks();
        if (!IsLetter(Peek())) {
            Pos = afterNumber;
            return std::nullopt;
        }
        const std::size_t unit = Pos;
        while (!AtEnd() && IsLetter(Text[Pos]))
            ++Pos;
        out.Suffix = std::string(Text.substr(unit, Pos - unit));
        // A suffix is letters only. Something like "5MS2" or "5M_" is refused here instead of
        // being split into odd pieces.
        if (IsDigit(Peek()) || Peek() == '_')
            return Error(scpistd::kInvalidSuffix);
        return std::nullopt;
    }
    if (IsLetter(c)) {
        const std::size_t start = Pos;
        while (!AtEnd() && IsWordChar(Text[Pos]))
            ++Pos;
        out.Type = TScpiParameter::Kind::Word;
        out.Text = std::string(Text.substr(start, Pos - start));
        return std::nullopt;
    }
    // A leading '#' gets the data type error instead of the generic syntax error.
    if (c == '#')
        return Error(scpistd::kDataTypeError);
    return Error(scpistd::kSyntaxError);
}

// Returns one unit per call. The header and its parameters must be separated by blanks, and ';'
// ends the unit.
TScpiParseResult TScpiParser::Next() {
    while (true) {
        if (Failed)
            return TScpiEnd{};
        SkipBlanks();
        if (AtEnd())
            return TScpiEnd{};
        // Empty units (";;", a trailing ';') are passed over.
        if (Text[Pos] != ';')
            break;
        ++Pos;
    }

    TScpiUnit unit;
    // A common command is '*' and a single mnemonic with no digits at its end. "*ESE2" is a syntax
    // error, and a following ':' fails the header-end check below.
    if (Peek() == '*') {
        ++Pos;
        unit.Common = true;
        TScpiMnemonic m;
        if (auto e = ReadMnemonic(m))
            return Fail(*e);
        if (m.Suffix)
            return Fail(Error(scpistd::kSyntaxError));
        unit.Header.push_back(std::move(m));
    } else {
        // A leading ':' marks the header as absolute, telling the session to start from the root
        // instead of the current path.
        if (Peek() == ':') {
            ++Pos;
            unit.Absolute = true;
        }
        while (true) {
            TScpiMnemonic m;
            if (auto e = ReadMnemonic(m))
                return Fail(*e);
            unit.Header.push_back(std::move(m));
            if (Peek() != ':')
                break;
            ++Pos;
        }
    }
    if (Peek() == '?') {
        ++Pos;
        unit.Query = true;
    }

    // The header ends at a blank, ';' or the end of the line.
    if (!AtEnd() && Text[Pos] != ';' && !IsBlank(Text[Pos]))
        return Fail(Error(scpistd::kSyntaxError));
    SkipBlanks();
    // Parameters are read only when something other than ';' follows the header.
    if (!AtEnd() && Text[Pos] != ';') {
        while (true) {
            TScpiParameter p;
            if (auto e = ReadParameter(p))
                return Fail(*e);
            unit.Parameters.push_back(std::move(p));
            SkipBlanks();
            // A ',' must be followed by another parameter, so "X 1," and "X 1,;" give
            // kMissingParameter.
            if (Peek() != ',')
                break;
            ++Pos;
            SkipBlanks();
            if (AtEnd() || Peek() == ';')
                return Fail(Error(scpistd::kMissingParameter));
        }
        // After the last parameter only ';' or the end of the line may follow. "X 1 2" gives
        // kInvalidSeparator.
        if (!AtEnd() && Text[Pos] != ';')
            return Fail(Error(scpistd::kInvalidSeparator));
    }
    // The ';' is consumed here, so the next call starts on the following unit.
    if (!AtEnd())
        ++Pos; // the ';'
    return unit;
}

} // namespace zorvat
