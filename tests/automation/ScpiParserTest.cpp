// The IEEE 488.2 reader as tables: headers, suffixes, parameters, and malformed units with their errors.
#include "automation/ScpiParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// The units of a line, each written back as "[*|:]MNEM[n]:MNEM[n][?] p|p|..." with strings in <>; a parse
// error ends the list as "E<code>".
std::vector<std::string> Units(const std::string& line) {
    // Collects one rendered string per unit; the loop ends only at the end of the line or at the
    // first parse error.
    std::vector<std::string> out;
    TScpiParser parser(line);
    while (true) {
        TScpiParseResult r = parser.Next();
        // An empty line reaches the end at once, so it yields an empty list.
        if (std::holds_alternative<TScpiEnd>(r))
            return out;
        // An error is rendered as "E" plus its code, so -102 becomes "E-102". It ends the list, so
        // well-formed units after a malformed one never show.
        if (const auto* e = std::get_if<TScpiParseError>(&r)) {
            out.push_back("E" + std::to_string(e->Code));
            return out;
        }
        const TScpiUnit& u = std::get<TScpiUnit>(r);
        // Common wins over absolute, so a unit can only begin with "*", ":" or nothing.
        std::string text = u.Common ? "*" : u.Absolute ? ":" : "";
        for (std::size_t i = 0; i < u.Header.size(); ++i) {
            if (i > 0)
                text += ':';
            text += u.Header[i].Letters;
            // The numeric suffix is optional and rendered in brackets, so SENS2 becomes "SENS[2]"
            // and SENS stays bare.
            if (u.Header[i].Suffix)
                text += "[" + std::to_string(*u.Header[i].Suffix) + "]";
        }
        if (u.Query)
            text += '?';
        for (std::size_t i = 0; i < u.Parameters.size(); ++i) {
            const TScpiParameter& p = u.Parameters[i];
            // The first parameter follows a space and later ones are joined with "|" rather than
            // ",". This keeps separators apart from commas inside strings, as in "<it's;a,b>".
            text += i == 0 ? " " : "|";
            switch (p.Type) {
            case TScpiParameter::Kind::Number: {
                char buffer[32];
                // %g keeps six significant digits and normalises the text, so 1e9 prints as
                // "1e+09" and .5 as "0.5". The expected strings in the tables follow this form.
                std::snprintf(buffer, sizeof buffer, "%g", p.Number);
                text += buffer;
                // A unit written after a number is kept apart in braces, e.g. 1.5GHz becomes
                // "1.5{GHz}" and 1e3ms becomes "1000{ms}".
                if (!p.Suffix.empty())
                    text += "{" + p.Suffix + "}";
                break;
            }
            case TScpiParameter::Kind::Word:
                text += p.Text;
                break;
            case TScpiParameter::Kind::String:
                text += "<" + p.Text + ">";
                break;
            }
        }
        out.push_back(text);
    }
}

TEST(ScpiParserTest, WellFormedLines) {
    const struct {
        const char* Line;
        std::vector<std::string> Units;
    } cases[] = {
        {"*IDN?", {"*IDN?"}},
        {"*rst", {"*rst"}},
        {":SENS2:FREQ:STAR 1e9", {":SENS[2]:FREQ:STAR 1e+09"}},
        {"sense:frequency:start +1.5E6", {"sense:frequency:start 1.5e+06"}},
        {"IEEE4882:IDN?", {"IEEE[4882]:IDN?"}},
        {"SENS:FREQ:STAR 1e9;STOP 2e9", {"SENS:FREQ:STAR 1e+09", "STOP 2e+09"}},
        {"TRIG:SEQ:SING;*OPC?", {"TRIG:SEQ:SING", "*OPC?"}},
        {"  CALC:PAR:DEF  \"Abs A\"  ", {"CALC:PAR:DEF <Abs A>"}},
        {"X 'it''s;a,b'", {"X <it's;a,b>"}},
        {"X \"say \"\"hi\"\"\"", {"X <say \"hi\">"}},
        {"SENS:SEGM:DATA 5, 0,1 ,0,0,0,1,-1.5,.5,2", {"SENS:SEGM:DATA 5|0|1|0|0|0|1|-1.5|0.5|2"}},
        {"INIT:CONT ON", {"INIT:CONT ON"}},
        {"A;;B;", {"A", "B"}},
        {"", {}},
        {"A\r", {"A"}},
        // Units behind numbers, joined or after a blank; the session decides whether they fit.
        {"FREQ:STAR 1.5GHz;STOP 2 MHZ", {"FREQ:STAR 1.5{GHz}", "STOP 2{MHZ}"}},
        {"X 1e3ms,2", {"X 1000{ms}|2"}},
    };
    // The line is streamed into the failure message so a failing row can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(Units(c.Line), c.Units) << c.Line;
}

// Units before the bad one are still delivered: "A 1;B 'open;C" gives "A 1" and then E-151.
TEST(ScpiParserTest, MalformedUnitsStopTheLineWithTheirStandardError) {
    const struct {
        const char* Line;
        std::vector<std::string> Units;
    } cases[] = {
        {"SENS:FREQ:", {"E-102"}},
        {":", {"E-102"}},
        {"SENS::FREQ", {"E-102"}},
        {"SENS:FREQ:STAR=1", {"E-102"}},
        {"A 1;B 'open;C", {"A 1", "E-151"}},
        {"A 1 2;B", {"E-103"}},
        {"A 1,;B", {"E-109"}},
        {"A 1..2", {"E-121"}},
        {"A 1e9Hz2", {"E-131"}},
        {"A 1e999", {"E-222"}},
        {"A #15hello", {"E-104"}},
        {"A (1)", {"E-102"}},
        {"*IDN2?", {"E-102"}},
        {"SENS1234567890:FREQ?", {"E-114"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Units(c.Line), c.Units) << c.Line;
}

} // namespace
} // namespace zorvat::test
