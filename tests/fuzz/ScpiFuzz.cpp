// The automation server's input: bytes cut into lines in pieces of any size give the same lines as the
// whole, no line passes the bound, every line parses to its end, and a session running the lines against
// the node tree answers whole lines and keeps its error queue bounded.
#include "FuzzSupport.h"

#include "automation/AutomationTestSupport.h"
#include "automation/ScpiLines.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <vector>

namespace {

using namespace zorvat;

// A small bound, so that overruns happen often; the server's is far larger.
constexpr std::size_t kBound = 300;

struct Bench : test::AutomationFixture {
    Bench() { SetDataFolder(fuzz::Folder()); }
    void TestBody() override {}
    using test::AutomationFixture::dispatcher;
    using test::AutomationFixture::scanner;
};

struct Split {
    std::vector<std::string> Lines;
    std::size_t Overruns = 0;
};

Split Cut(std::string_view bytes, std::size_t piece) {
    TScpiLineSplitter splitter(kBound);
    Split out;
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
        out.Overruns += splitter.Feed(bytes.substr(pos, piece));
        while (splitter.HasLine())
            out.Lines.push_back(splitter.TakeLine());
    }
    return out;
}

void Parse(std::string_view line) {
    TScpiParser parser(line);
    // Every unit takes at least one character: more units than characters is a parser that stands still.
    for (std::size_t units = 0; units <= line.size() + 1; ++units) {
        const TScpiParseResult next = parser.Next();
        if (!std::holds_alternative<TScpiUnit>(next))
            return;
    }
    fuzz::Require(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static Bench bench;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes = fuzz::Text(data + 1, size - 1);
    const Split whole = Cut(bytes, std::max<std::size_t>(bytes.size(), 1));
    const Split pieces = Cut(bytes, piece);
    fuzz::Require(whole.Lines == pieces.Lines && whole.Overruns == pieces.Overruns);

    TScpiSession session;
    bool answered = true;
    session.OnResponse = [&](const std::string& text) { answered = !text.empty() && text.back() == '\n'; };
    for (const std::string& line : whole.Lines) {
        fuzz::Require(line.size() <= kBound && line.find('\n') == std::string::npos);
        Parse(line);
        // A sweep wait ends with the sweep; a line that waits on further is left to the destructor.
        for (int turn = 0; turn < 3 && session.IsWaiting(); ++turn) {
            bench.scanner.EndSweep();
            bench.dispatcher.AdvanceBy(100);
        }
        if (session.IsWaiting())
            break;
        session.Execute(line);
        fuzz::Require(answered && session.GetErrorCount() <= TScpiSession::kErrorQueueLimit);
    }
    return 0;
}
