// The automation server's input: bytes cut into lines in pieces of any size give the same lines as the
// whole, no line passes the bound, every line parses to its end, and a session running the lines against
// the node tree answers whole lines and keeps its error queue bounded. The bench runs in a sandbox
// (FuzzSandbox.h): the lines may set the clock or name any path.
#pragma once

#include "FuzzSupport.h"

#include "automation/AutomationTestSupport.h"
#include "automation/ScpiLines.h"

#include <algorithm>
#include <vector>

namespace zorvat::fuzz {

// A small bound, so that overruns happen often; the server's is far larger.
constexpr std::size_t kScpiBound = 300;

struct ScpiSplit {
    std::vector<std::string> Lines;
    std::size_t Overruns = 0;
};

inline ScpiSplit CutScpi(std::string_view bytes, std::size_t piece) {
    TScpiLineSplitter splitter(kScpiBound);
    ScpiSplit out;
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
        out.Overruns += splitter.Feed(bytes.substr(pos, piece));
        while (splitter.HasLine())
            out.Lines.push_back(splitter.TakeLine());
    }
    return out;
}

inline void ParseScpi(std::string_view line) {
    TScpiParser parser(line);
    // Every unit takes at least one character: more units than characters is a parser that stands still.
    for (std::size_t units = 0; units <= line.size() + 1; ++units) {
        const TScpiParseResult next = parser.Next();
        if (!std::holds_alternative<TScpiUnit>(next))
            return;
    }
    Require(false);
}

struct ScpiBench : test::AutomationFixture {
    void TestBody() override {}

    // One input: its first byte is the piece size, the rest the bytes a client sends.
    void Run(const std::uint8_t* data, std::size_t size) {
        if (size == 0)
            return;
        const std::size_t piece = 1 + data[0] % 64;
        const std::string_view bytes = Text(data + 1, size - 1);
        const ScpiSplit whole = CutScpi(bytes, std::max<std::size_t>(bytes.size(), 1));
        const ScpiSplit pieces = CutScpi(bytes, piece);
        Require(whole.Lines == pieces.Lines && whole.Overruns == pieces.Overruns);

        TScpiSession session;
        bool answered = true;
        session.OnResponse = [&](const std::string& text) {
            answered = !text.empty() && text.back() == '\n';
        };
        for (const std::string& line : whole.Lines) {
            Require(line.size() <= kScpiBound && line.find('\n') == std::string::npos);
            ParseScpi(line);
            // A sweep wait ends with the sweep; a line that waits on further is left to the destructor.
            for (int turn = 0; turn < 3 && session.IsWaiting(); ++turn) {
                scanner.EndSweep();
                dispatcher.AdvanceBy(100);
            }
            if (session.IsWaiting())
                break;
            session.Execute(line);
            Require(answered && session.GetErrorCount() <= TScpiSession::kErrorQueueLimit);
        }
    }
};

} // namespace zorvat::fuzz
