// The program as a whole: the process-wide seams (dispatcher, USB backend, trace analysis, power meter,
// scanner link) and the global modules, created in their fixed order and freed in the opposite order.
// main() runs one; the end-to-end tests run one in process with a temporary data folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvat {

class Sleeper;
class TAppFonts;
class TMainFrm;

struct TProgramOptions {
    // The whole command line, program path included (the start-up words are searched in it).
    std::string CommandLine;
    // Empty: the default data folder.
    std::string DataFolder;
    // Paces the demo-mode emulator; null: real time.
    Sleeper* EmulatorPacing = nullptr;
    // Tells the user about a failure at the end of the run (a calibration kit that could not be saved);
    // default: a message box.
    std::function<void(const std::string& message)> ReportError;
};

class TProgram {
public:
    // Needs a QApplication. Creates everything up to the shown main window; its deferred start follows
    // from the event loop.
    explicit TProgram(TProgramOptions options);
    // Runs the shutdown when the window did not, saves the calibration kits, frees the modules.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TMainFrm& MainWindow() const;
    const TAppFonts& Fonts() const;
    // Names of the global modules in the order they were created.
    const std::vector<std::string>& CreationOrder() const;
    // From here on, failures (a failed autosave at the shutdown, a kit file that cannot be saved) go to
    // the diagnostics sink as errors instead of a message box that nobody is there to close: for an end
    // that a signal started.
    void ReportUnattended();

private:
    struct Modules;
    std::unique_ptr<Modules> modules_;
};

// The program entry behind main(): start-up words, the application, the modules, the event loop. A
// failure that escapes is shown to the user; the result is 0.
int RunProgram(int argc, char** argv);

} // namespace zorvat
