// The whole program in demo mode for the state-file target and its seeds: a headless application, a
// private instance-claim folder, the emulator unpaced, the window started and the sweep on hold.
#pragma once

#include "app/MainFrm.h"
#include "app/Program.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace zorvat::fuzz {

class DemoProgram {
public:
    explicit DemoProgram(const std::string& dataFolder) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        SetInstanceClaimFolder(claims.Path());
        TProgramOptions options;
        options.CommandLine = "zorvat DemoMode English";
        options.DataFolder = dataFolder;
        options.EmulatorPacing = &noPacing;
        options.ReportError = [](const std::string&) {};
        program = std::make_unique<TProgram>(std::move(options));
        Main().ReportLinkError = [](const std::string&) {};
        Check(WaitFor([this] { return Main().IsStarted(); }), "the deferred start");
        Check(WaitFor([this] { return Main().GetStatusText(TStatusPanel::Ready) == "Ready"; }),
              "the first sweep");
        Hold();
    }
    ~DemoProgram() {
        program.reset();
        SetDataFolder("");
        SetInstanceClaimFolder("");
    }

    TMainFrm& Main() { return program->MainWindow(); }

    // Stops the sweep and waits until the scanner is idle.
    void Hold() {
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
        Check(WaitFor([] { return GetScanner()->GetState() == TScanner::kStateIdle; }), "the hold");
    }

    // Runs the event loop until done() holds; false after 30 s.
    static bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 30000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Gives the transport threads their turn while the loop has nothing to do.
            QThread::msleep(1);
        }
        return true;
    }

    static void Check(bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "The demo program did not reach %s\n", what);
            std::abort();
        }
    }

private:
    int argc = 1;
    char name[8] = "zorvat";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    test::TempDir claims;
    FakeSleeper noPacing;
    std::unique_ptr<TProgram> program;
};

} // namespace zorvat::fuzz
