/*
 * Turns the command line into four process-wide flags: ScanCommandLine finds the words,
 * SetStartupFlags stores them in atomics, and GetStartupFlags and the Is readers read them from
 * any thread. The argc/argv form joins the arguments into one line first, so both forms scan
 * alike.
 */
#include "platform/CommandLine.h"

#include <atomic>

namespace zorvat {

namespace {

std::atomic<bool> g_service{false};
std::atomic<bool> g_factory{false};
std::atomic<bool> g_demo{false};
std::atomic<bool> g_english{false};

} // namespace

StartupFlags ScanCommandLine(std::string_view commandLine) {
    const auto has = [&](std::string_view word) { return commandLine.find(word) != std::string_view::npos; };
    StartupFlags flags;
    flags.service = has("EnableService");
    // A line holding both words gives service true and factory false.
    flags.factory = !flags.service && has("FactoryMode");
    flags.demo = has("DemoMode");
    flags.english = has("English");
    return flags;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        // Null entries are skipped without adding a blank, so {"a", null, "b"} joins to "a b".
        if (argv[i] == nullptr)
            continue;
        if (!line.empty())
            line += ' ';
        line += argv[i];
    }
    return line;
}

void ParseCommandLine(std::string_view commandLine) {
    SetStartupFlags(ScanCommandLine(commandLine));
}

void ParseCommandLine(int argc, const char* const* argv) {
    ParseCommandLine(JoinCommandLine(argc, argv));
}

void SetStartupFlags(const StartupFlags& flags) {
    g_service = flags.service;
    g_factory = flags.factory;
    g_demo = flags.demo;
    g_english = flags.english;
}

StartupFlags GetStartupFlags() {
    return {g_service, g_factory, g_demo, g_english};
}

bool IsServiceMode() {
    return g_service;
}
bool IsFactoryMode() {
    return g_factory;
}
bool IsDemoMode() {
    return g_demo;
}
bool IsEnglish() {
    return g_english;
}

} // namespace zorvat
