// The automation server's start-up words and its registration record. The switches are whole
// parameters made of '/' or '-' and the word, in any case: "REGSERVER" (write the record, end with 0),
// "UNREGSERVER" (remove it, end with 0), "AUTOMATION" (started for a client: end with the last session),
// "EMBEDDING" (a normal start). A plain start writes the record anew. The port option "/Port=N" (or
// "-port=N", "--port=N", "--port N") picks the SCPI port, 0 for any free one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

inline constexpr int kDefaultScpiPort = 5025;
inline constexpr std::string_view kAutomationProgId = "KT90.Application";
inline constexpr std::string_view kAutomationVersion = "1.0";

struct TAutomationSwitches {
    bool RegisterServer = false;
    bool UnregisterServer = false;
    bool Automation = false;
    bool Embedding = false;
    int Port = kDefaultScpiPort;
    // Set when the port option is there but its value is no port number; Port keeps the default.
    std::string PortError;

    // What the start-up does with the record: REGSERVER is tested first, then UNREGSERVER; AUTOMATION and
    // EMBEDDING leave it alone; a plain start writes it.
    bool WritesRecord() const { return RegisterServer || (!UnregisterServer && !Automation && !Embedding); }
    // The program ends right after the record's switch.
    bool EndsAtOnce() const { return RegisterServer || UnregisterServer; }
};

// args: the parameters after the program path.
TAutomationSwitches ParseAutomationSwitches(const std::vector<std::string>& args);

// What the start-up hook does before any window exists: "REGSERVER" and "UNREGSERVER" write or remove
// the record and end the program (exit code 0, or 1 with a message when that failed). Every other start
// goes on; its record is written once the server listens (WriteAutomationRecord with the port taken).
struct TAutomationStartup {
    bool EndNow = false;
    int ExitCode = 0;
    std::string Message; // for the user; empty when all went well
};
TAutomationStartup ApplyAutomationSwitches(const TAutomationSwitches& switches,
                                           const std::string& programPath);

// The record under the data folder: "KT90.Application.reg", an ini text with ProgID, Version, Path, Host
// and Port.
std::string AutomationRecordPath();
// Written whole or not at all; the error says what and why.
bool WriteAutomationRecord(const std::string& programPath, int port, std::string& error);
// A missing record is no failure.
bool RemoveAutomationRecord(std::string& error);

} // namespace zorvat
