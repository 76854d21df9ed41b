// The IEEE 488.2 program message of one line, read unit by unit: units separated by ';', a leading ':'
// for the root, mnemonics joined by ':' with an optional numeric suffix, '?' for a query, then
// parameters separated by ',': numbers (with a unit suffix behind them, blank or not), character data (ON, OFF, words), and quoted strings ('...' or
// "...", a doubled quote standing for one). Common commands start with '*'. Quoted strings may hold ';'
// and ','; nothing is split on characters alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvat {

struct TScpiMnemonic {
    std::string Token;                  // as written ("SENS2", "IEEE4882")
    std::string Letters;                // without the trailing digits ("SENS", "IEEE")
    std::optional<std::int32_t> Suffix; // the trailing digits, when there are any
};

struct TScpiParameter {
    enum class Kind { Number, Word, String };
    Kind Type = Kind::Word;
    std::string Text; // as written, for strings without quotes
    double Number = 0;
    std::string Suffix; // the unit written behind a number ("GHZ", "ms"), as written; the session checks it
};

struct TScpiUnit {
    bool Common = false;   // "*IDN?": one mnemonic without suffix
    bool Absolute = false; // a leading ':'
    std::vector<TScpiMnemonic> Header;
    bool Query = false;
    std::vector<TScpiParameter> Parameters;
};

struct TScpiParseError {
    int Code = -102;
    std::string Message = "Syntax error";
};

struct TScpiEnd {};

using TScpiParseResult = std::variant<TScpiEnd, TScpiUnit, TScpiParseError>;

class TScpiParser {
public:
    // The parser reads the text in place: the caller keeps it alive and unchanged.
    explicit TScpiParser(std::string_view line) : Text(line) {}
    // The next unit; TScpiEnd at the end of the line. After an error the rest of the line is not read.
    TScpiParseResult Next();

private:
    bool AtEnd() const { return Pos >= Text.size(); }
    char Peek() const { return AtEnd() ? '\0' : Text[Pos]; }
    void SkipBlanks();
    std::optional<TScpiParseError> ReadMnemonic(TScpiMnemonic& out);
    std::optional<TScpiParseError> ReadParameter(TScpiParameter& out);
    TScpiParseResult Fail(TScpiParseError error);

    std::string_view Text;
    std::size_t Pos = 0;
    bool Failed = false;
};

// Standard errors of the protocol layer.
namespace scpistd {
inline constexpr int kCommandError = -100;
inline constexpr int kSyntaxError = -102;
inline constexpr int kInvalidSeparator = -103;
inline constexpr int kDataTypeError = -104;
inline constexpr int kParameterNotAllowed = -108;
inline constexpr int kMissingParameter = -109;
inline constexpr int kUndefinedHeader = -113;
inline constexpr int kHeaderSuffix = -114;
inline constexpr int kInvalidCharacterInNumber = -121;
inline constexpr int kInvalidSuffix = -131;
inline constexpr int kInvalidStringData = -151;
inline constexpr int kDataOutOfRange = -222;
inline constexpr int kDeviceSpecific = -300;
inline constexpr int kQueueOverflow = -350;
inline constexpr int kInputBufferOverrun = -363;
// The standard message of a code above, or "Error".
std::string_view Message(int code);
} // namespace scpistd

} // namespace zorvat
