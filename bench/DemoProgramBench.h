// The whole program in demo mode for the benchmarks that drive it: a private data folder and instance
// claims, the emulator without pacing, errors kept quiet, and a wait that runs the event loop meanwhile.
#pragma once

#include "app/MainFrm.h"
#include "app/Program.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace zorvat {

inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class DemoProgram {
public:
    // name: the data folder's prefix in the temporary folder. Waits until the emulator is connected.
    DemoProgram(const std::string& name, int width, int height)
        : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder / "claims");
        SetInstanceClaimFolder((folder / "claims").string());
        TProgramOptions options;
        options.CommandLine = "zorvat DemoMode English";
        options.DataFolder = folder.string();
        options.EmulatorPacing = &noPacing;
        options.ReportError = [](const std::string&) {};
        program = std::make_unique<TProgram>(std::move(options));
        Main().ReportLinkError = [](const std::string&) {};
        Main().resize(width, height);
        connected =
            RunEventsUntil([this] { return Main().GetStatusText(TStatusPanel::Ready) == "Ready"; }, 20000);
    }
    // Must run while the application object lives: the program's widgets go with it.
    ~DemoProgram() {
        program.reset();
        SetDataFolder("");
        SetInstanceClaimFolder("");
        std::filesystem::remove_all(folder);
    }
    DemoProgram(const DemoProgram&) = delete;
    DemoProgram& operator=(const DemoProgram&) = delete;

    TMainFrm& Main() { return program->MainWindow(); }
    bool Connected() const { return connected; }
    std::string Folder() const { return folder.string(); }

private:
    std::filesystem::path folder;
    FakeSleeper noPacing; // the emulator's pacing, for the program's whole life
    std::unique_ptr<TProgram> program;
    bool connected = false;
};

} // namespace zorvat
