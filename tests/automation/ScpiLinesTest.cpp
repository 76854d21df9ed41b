// The server's input cut into lines: terminators, a line over the bound dropped whole through its end
// however the bytes arrive, and a client that went away leaving nothing behind.
#include "automation/ScpiLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// What a run of pieces produced: the complete lines in order, and the sum of the overrun counts
// Feed returned.
struct Cut {
    std::vector<std::string> Lines;
    std::size_t Overruns = 0;
};

// Lines are drained after every piece, so they come out in arrival order however the input was
// split.
Cut Feed(TScpiLineSplitter& splitter, const std::vector<std::string>& pieces) {
    Cut out;
    for (const std::string& piece : pieces) {
        out.Overruns += splitter.Feed(piece);
        while (splitter.HasLine())
            out.Lines.push_back(splitter.TakeLine());
    }
    return out;
}

TEST(ScpiLines, LinesEndAtNewlineWhateverThePieces) {
    // The bound is 10 characters: a 10-character line passes, while an 11th character overruns
    // once. Everything up to the next newline is then dropped, so in the split case "abc" and
    // "def" go with the long line and only X survives. A CR before LF is removed, and empty lines
    // stay as empty strings.
    const struct {
        const char* What;
        std::vector<std::string> Pieces;
        std::vector<std::string> Lines;
        std::size_t Overruns;
    } cases[] = {
        {"CR LF and LF", {"*IDN?\r\nSYST:ERR?\n"}, {"*IDN?", "SYST:ERR?"}, 0},
        {"split anywhere", {"*ID", "N?\r", "\nA", "B\n"}, {"*IDN?", "AB"}, 0},
        {"empty lines kept", {"\n\r\n"}, {"", ""}, 0},
        {"no terminator yet", {"*OPC?"}, {}, 0},
        {"exactly the bound", {"1234567890\n"}, {"1234567890"}, 0},
        {"over the bound in one piece", {"12345678901\n*OPC?\n"}, {"*OPC?"}, 1},
        {"over the bound across pieces, dropped through its end",
         {"12345", "678901", "abc", "def\nX\n"},
         {"X"},
         1},
        {"two long lines", {"12345678901\n", "abcdefghijk\nY\n"}, {"Y"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh splitter per case, bound 10, so no half line carries over between cases.
        TScpiLineSplitter splitter(10);
        const Cut cut = Feed(splitter, c.Pieces);
        EXPECT_EQ(cut.Lines, c.Lines);
        EXPECT_EQ(cut.Overruns, c.Overruns);
    }
}

TEST(ScpiLines, ClearForgetsQueuedLinesAndTheLineBegun) {
    TScpiLineSplitter splitter(10);
    // Two complete lines are queued and "half" waits for its newline; Clear drops all three.
    EXPECT_EQ(splitter.Feed("A\nB\nhalf"), 0u);
    EXPECT_EQ(splitter.QueuedLines(), 2u);
    splitter.Clear();
    EXPECT_FALSE(splitter.HasLine());
    const Cut cut = Feed(splitter, {"C\n"});
    EXPECT_EQ(cut.Lines, std::vector<std::string>{"C"});
    // A line being dropped for its length is forgotten too: what follows is read again.
    EXPECT_EQ(splitter.Feed("12345678901"), 1u);
    splitter.Clear();
    EXPECT_EQ(Feed(splitter, {"D\n"}).Lines, std::vector<std::string>{"D"});
}

TEST(ScpiLines, HttpRequestLinesAndBrowserHeadersAreToldFromScpi) {
    const struct {
        const char* Line;
        bool Http;
    } cases[] = {
        {"POST / HTTP/1.1", true},
        {"GET /index.html?a=b HTTP/1.0", true},
        {"options * http/1.1", true},
        {"Host: 127.0.0.1:5025", true},
        {"host:127.0.0.1", false},
        {"Origin: null", true},
        {"Content-Length: 19", true},
        {"Sec-Fetch-Mode: no-cors", true},
        {"Host:", true},
        {"SENS1:SWE:POIN 777", false},
        {"MMEM:STOR:STAT 'a HTTP/1.1'", false},
        {"HCOP:IMM", false},
        {":SENS:FREQ:STAR 1e9;STOP 2e9", false},
        {"*IDN?", false},
        {"SYST:DATE 2024,2,29", false},
        {"POST /", false},
        {"POST  HTTP/1.1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeHttp(c.Line), c.Http) << c.Line;
}

} // namespace
} // namespace zorvat::test
