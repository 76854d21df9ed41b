// The start-up words of the command line, each a process-wide flag set once by the program entry.
#pragma once

#include <string>
#include <string_view>

namespace zorvat {

struct StartupFlags {
    bool service = false; // "EnableService"
    bool factory = false; // "FactoryMode", only without "EnableService"
    bool demo = false;    // "DemoMode"
    bool english = false; // "English"

    bool operator==(const StartupFlags&) const = default;
};

// Each word is searched case-sensitively anywhere in the whole line, program path included, so it also
// matches inside a longer word.
StartupFlags ScanCommandLine(std::string_view commandLine);
// The arguments joined with blanks, as one command line.
std::string JoinCommandLine(int argc, const char* const* argv);

// Scans and stores the flags.
void ParseCommandLine(std::string_view commandLine);
void ParseCommandLine(int argc, const char* const* argv);
// Tests set the flags directly.
void SetStartupFlags(const StartupFlags& flags);
StartupFlags GetStartupFlags();

bool IsServiceMode();
bool IsFactoryMode();
bool IsDemoMode();
bool IsEnglish();

} // namespace zorvat
