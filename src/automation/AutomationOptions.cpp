/*
 * Reads the automation switches from the command line and registers or unregisters the server.
 * ParseAutomationSwitches scans the arguments once: flags accumulate, so a switch counts wherever
 * it appears, and the last port value wins. ApplyAutomationSwitches then either ends the program
 * after writing or removing the record file in the data folder, or lets it start with any port
 * error as its message. The record is a small ini-style text written atomically.
 */
#include "automation/AutomationOptions.h"

#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/TextUtil.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace zorvat {

namespace {

// The word after one '/' or '-' (or "--"); empty when the parameter is no switch.
std::string_view SwitchWord(std::string_view arg) {
    // "--" is tested before a single '-', so "--port" gives "port", not "-port".
    if (arg.starts_with("--"))
        return arg.substr(2);
    if (arg.starts_with('/') || arg.starts_with('-'))
        return arg.substr(1);
    return {};
}

std::optional<int> PortNumber(std::string_view text) {
    int port = -1;
    // from_chars takes no leading '+' or spaces; "8080x" fails the end test and "70000" the range
    // test.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

TAutomationSwitches ParseAutomationSwitches(const std::vector<std::string>& args) {
    TAutomationSwitches s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = SwitchWord(args[i]);
        if (word.empty())
            continue;
        // The |= keeps a flag once any argument has set it, so repeats and order do not matter.
        s.RegisterServer |= SameText(word, "REGSERVER");
        s.UnregisterServer |= SameText(word, "UNREGSERVER");
        s.Automation |= SameText(word, "AUTOMATION");
        s.Embedding |= SameText(word, "EMBEDDING");

        std::optional<std::string_view> value;
        // "port=8080" gives "8080"; "port=" alone is too short for this branch and does not equal
        // "port", so it is skipped.
        if (word.size() > 5 && SameText(word.substr(0, 5), "port="))
            value = word.substr(5);
        else if (SameText(word, "port") && i + 1 < args.size())
            value = args[++i];
        if (!value)
            continue;
        if (const auto port = PortNumber(*value)) {
            // A later valid port clears an earlier error: "-port=x -port=80" gives port 80 and no
            // error.
            s.Port = *port;
            s.PortError.clear();
        } else {
            s.PortError = "Invalid automation port \"" + std::string(*value) + "\": expected 0 to 65535";
        }
    }
    return s;
}

TAutomationStartup ApplyAutomationSwitches(const TAutomationSwitches& switches,
                                           const std::string& programPath) {
    TAutomationStartup result;
    // The program goes on starting; the message is empty unless a port value was bad.
    if (!switches.EndsAtOnce()) {
        result.Message = switches.PortError;
        return result;
    }
    result.EndNow = true;
    // When both register and unregister switches are given, registering wins.
    const bool done = switches.RegisterServer
                          ? WriteAutomationRecord(programPath, switches.Port, result.Message)
                          : RemoveAutomationRecord(result.Message);
    result.ExitCode = done ? 0 : 1;
    return result;
}

std::string AutomationRecordPath() {
    return DataPath(std::string(kAutomationProgId) + ".reg");
}

bool WriteAutomationRecord(const std::string& programPath, int port, std::string& error) {
    const std::string path = AutomationRecordPath();
    std::ostringstream out;
    out << "[" << kAutomationProgId << "]\n"
        << "ProgID=" << kAutomationProgId << "\n"
        << "Version=" << kAutomationVersion << "\n"
        << "Path=" << programPath << "\n"
        << "Host=127.0.0.1\n"
        << "Port=" << port << "\n";
    try {
        WriteFileAtomic(path, out.str());
    } catch (const EFileError& e) {
        error = std::string("The automation registration is not written. ") + e.what();
        return false;
    }
    return true;
}

bool RemoveAutomationRecord(std::string& error) {
    const std::string path = AutomationRecordPath();
    std::error_code ec;
    // A file that is already missing is no error: remove then reports false without setting ec.
    std::filesystem::remove(path, ec);
    if (ec) {
        error = "Cannot remove the automation registration \"" + path + "\": " + ec.message();
        return false;
    }
    return true;
}

} // namespace zorvat
