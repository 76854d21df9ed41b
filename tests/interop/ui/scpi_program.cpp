// The whole program headless in demo mode behind its automation server, for test_scpi_program.py: the
// real main window with its state files and Touchstone export, the calibrator and the kits. Prints the
// server's line once the instrument is ready and ends, shutting down as the program does, when its
// standard input closes.
// Usage: interop_scpi_program <data folder>
#include "app/MainFrm.h"
#include "app/Program.h"
#include "automation/AutomationOptions.h"
#include "automation/server/AutomationServer.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace zorvat;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder + "/claims");
    SetInstanceClaimFolder(folder + "/claims");
    FakeSleeper noPacing;
    TProgramOptions options;
    options.CommandLine = "zorvat DemoMode English";
    options.DataFolder = folder;
    options.EmulatorPacing = &noPacing;
    options.ReportError = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
    int code = 0;
    {
        TProgram program(options);
        TMainFrm& main = program.MainWindow();
        main.ReportLinkError = options.ReportError;
        QElapsedTimer clock;
        clock.start();
        while (!(main.IsStarted() && main.GetStatusText(TStatusPanel::Ready) == "Ready")) {
            if (clock.elapsed() > 20000) {
                std::fprintf(stderr, "the demo instrument never became ready\n");
                return 1;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        QObject automation;
        QString error;
        TAutomationSwitches switches = ParseAutomationSwitches({"/Port=0"});
        StartAutomation(switches, app.applicationFilePath().toStdString(), &automation, &error);
        std::fflush(stdout);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            code = 1;
        } else {
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
                char buffer[256];
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                    app.quit();
            });
            QApplication::exec();
        }
        main.Shutdown();
    }
    SetInstanceClaimFolder("");
    return code;
}
