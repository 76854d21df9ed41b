// Every trace-side node class that clients were promised is reachable under its name, holds each of its
// members with the promised kind, and answers each query and command over the wire with something other
// than an undefined header. The list is tests/data/automation/trace_side_members.txt.
#include "TraceSideTestSupport.h"

#include <fstream>
#include <sstream>

namespace zorvat::test {
namespace {

// Path lists the node names from the root, and each member pairs its promised name with a kind:
// "n" child, "c" call, or letters g/p for a property's get and put.
struct CatalogueClass {
    std::vector<std::string> Path;
    std::vector<std::pair<std::string, std::string>> Members; // name as promised, kind
};

std::vector<CatalogueClass> ReadCatalogue() {
    // If the file cannot be opened the result is empty, which the size check in the first test
    // catches.
    std::ifstream in(std::string(ZORVAT_TEST_DATA) + "/automation/trace_side_members.txt");
    std::vector<CatalogueClass> out;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream words(line);
        CatalogueClass c;
        std::string word;
        bool members = false;
        // Words before a lone ":" form the path, and each word after it is split at its first
        // colon into name and kind.
        while (words >> word) {
            if (word == ":") {
                members = true;
            } else if (!members) {
                c.Path.push_back(word);
            } else {
                const auto colon = word.find(':');
                c.Members.emplace_back(word.substr(0, colon), word.substr(colon + 1));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The wire drops a trailing underscore ("SET_" is SET).
std::string WireName(std::string name) {
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

class TraceSideCatalogueTest : public TraceSideFixture {
protected:
    // Walks from the root, taking each step's child with suffix 1.
    TScpiNode Resolve(const CatalogueClass& c) {
        TScpiNode node = ScpiRoot();
        for (const std::string& step : c.Path)
            node = GetChild(node, ScpiMember(node, WireName(step)), 1);
        return node;
    }
    // Builds the short-form header, joining every path step and then the member with colons.
    static std::string Header(const CatalogueClass& c, const std::string& member) {
        std::string h;
        for (const std::string& step : c.Path)
            h += std::string(ScpiShortForm(WireName(step))) + ":";
        return h + std::string(ScpiShortForm(WireName(member)));
    }
};

TEST_F(TraceSideCatalogueTest, EveryPromisedClassAndMemberIsThere) {
    const std::vector<CatalogueClass> catalogue = ReadCatalogue();
    ASSERT_GE(catalogue.size(), 40u) << "the catalogue file was read";
    for (const CatalogueClass& c : catalogue) {
        // The expected class name is "SCPI" followed by each wire-form path step after an
        // underscore.
        std::string name = "SCPI";
        for (const std::string& step : c.Path)
            name += "_" + WireName(step);
        SCOPED_TRACE(name);
        TScpiNode node;
        // ScpiGuard turns a failure during resolution into a value, so the message can be printed
        // instead of the test aborting.
        const auto failure = ScpiGuard([&] { node = Resolve(c); });
        ASSERT_FALSE(failure.has_value()) << failure->Message;
        EXPECT_EQ(node.Class->Name, name);
        // Equal counts together with each promised member being found mean there is no extra
        // member.
        EXPECT_EQ(node.Class->Members.size(), c.Members.size()) << "no member beyond the promised ones";
        for (const auto& [promised, kind] : c.Members) {
            const TScpiMember* m = node.Class->Find(WireName(promised));
            ASSERT_NE(m, nullptr) << promised;
            if (kind == "n") {
                EXPECT_EQ(m->Kind, TScpiMemberKind::Child) << promised;
            } else if (kind == "c") {
                EXPECT_EQ(m->Kind, TScpiMemberKind::Call) << promised;
            } else {
                EXPECT_EQ(m->Kind, TScpiMemberKind::Property) << promised;
                // A property's getter and putter must be present exactly when its kind contains
                // 'g' and 'p'.
                EXPECT_EQ(m->Get != nullptr, kind.find('g') != std::string::npos) << promised;
                EXPECT_EQ(m->Put != nullptr, kind.find('p') != std::string::npos) << promised;
            }
        }
    }
}

TEST_F(TraceSideCatalogueTest, NoPromisedQueryOrCommandIsAnUndefinedHeader) {
    SetLinear(21);
    RecordingSession s;
    for (const CatalogueClass& c : ReadCatalogue()) {
        for (const auto& [member, kind] : c.Members) {
            // Only calls and readable properties are sent; children and put-only properties are
            // skipped.
            if (kind != "c" && kind.find('g') == std::string::npos)
                continue;
            // The leading colon starts at the root. Calls are sent bare and readable properties as
            // queries.
            const std::string line = ":" + Header(c, member) + (kind == "c" ? "" : "?");
            s.Run(line);
            const std::string error = s.NextError();
            // Any outcome except an undefined header passes; only the header's resolution is
            // checked.
            EXPECT_NE(error.substr(0, 5), "-113,") << line;
            // *CLS empties the queue so the next NextError reports this line's error alone.
            s.Run("*CLS");
        }
    }
}

} // namespace
} // namespace zorvat::test
