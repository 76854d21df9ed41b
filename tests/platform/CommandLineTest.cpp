/*
 * Checks how the startup flags come from the command line. ScanCommandLine looks for each
 * case-sensitive word anywhere in the whole text, and ParseCommandLine stores the result in
 * process-wide flags, which each test clears again with SetStartupFlags({}).
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(CommandLine, WordsAreFoundAnywhereWithCase) {
    struct Case {
        std::string line;
        StartupFlags expected; // service, factory, demo, english
    };
    // When both FactoryMode and EnableService are present, only service is set, so service mode
    // takes precedence over factory mode.
    const Case cases[] = {
        {"/usr/bin/zorvat", {}},
        {"/usr/bin/zorvat EnableService", {true, false, false, false}},
        {"/usr/bin/zorvat FactoryMode", {false, true, false, false}},
        {"/usr/bin/zorvat FactoryMode EnableService", {true, false, false, false}},
        {"/usr/bin/zorvat enableservice factorymode demomode english", {}},
        {"/usr/bin/zorvat DemoMode English", {false, false, true, true}},
        {"/home/DemoMode/zorvat", {false, false, true, false}},    // the program path counts too
        {"zorvat --NoEnglishPlease", {false, false, false, true}}, // inside a longer word
        {"zorvat XEnableServiceX DemoModeEnglish", {true, false, true, true}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanCommandLine(c.line), c.expected) << c.line;
}

TEST(CommandLine, ArgumentsAreJoinedIntoOneLine) {
    // JoinCommandLine separates the arguments with single spaces, so "Demo" and "Mode" become
    // "Demo Mode" and no longer form the word.
    const char* argv[] = {"/opt/zorvat/zorvat", "Demo", "Mode", "English"};
    EXPECT_EQ(JoinCommandLine(4, argv), "/opt/zorvat/zorvat Demo Mode English");
    ParseCommandLine(4, argv);
    EXPECT_FALSE(IsDemoMode()); // split over two arguments it is no longer the word
    EXPECT_TRUE(IsEnglish());
    SetStartupFlags({});
}

TEST(CommandLine, FlagsAreStoredProcessWide) {
    ParseCommandLine("zorvat FactoryMode DemoMode");
    EXPECT_FALSE(IsServiceMode());
    EXPECT_TRUE(IsFactoryMode());
    EXPECT_TRUE(IsDemoMode());
    EXPECT_FALSE(IsEnglish());
    SetStartupFlags({true, false, false, true});
    EXPECT_TRUE(IsServiceMode());
    EXPECT_FALSE(IsFactoryMode());
    EXPECT_EQ(GetStartupFlags(), (StartupFlags{true, false, false, true}));
    SetStartupFlags({});
    EXPECT_EQ(GetStartupFlags(), StartupFlags{});
}

} // namespace
} // namespace zorvat
