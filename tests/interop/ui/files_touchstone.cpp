// Runs the whole program headless in demo mode, takes one sweep, and exports the active channel through
// the Files dialog's "Save S1P" path (browser answer, extension rule, the window's export) for every file
// type and data format, then prints the values the files were written from, for test_files_touchstone.py
// to read back with scikit-rf.
// Usage: interop_files_touchstone <folder>
// Output lines: "P i f_hz s11re s11im s21re s21im", "FILE chosen written ports points".
#include "app/DialogWiring.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace zorvat;

std::string Num(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? p : buf);
}

// Runs the event loop until done() holds; false after limitMs.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2); // lets the emulator's threads answer
    }
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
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
    bool failed = false;
    TProgramOptions options;
    options.CommandLine = "zorvat DemoMode English";
    options.DataFolder = folder;
    options.EmulatorPacing = &noPacing;
    options.ReportError = [&failed](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        failed = true;
    };
    TProgram program(options);
    TMainFrm& main = program.MainWindow();
    main.ReportLinkError = options.ReportError;
    if (!WaitFor([&] { return main.IsStarted() && main.GetStatusText(TStatusPanel::Ready) == "Ready"; },
                 20000))
        return Fail("the demo instrument never became ready");
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
    if (!WaitFor(
            [] {
                return ScannerModule->TriggerMode == TScannerModule::kTriggerHold &&
                       GetScanner()->GetState() == TScanner::kStateIdle;
            },
            20000))
        return Fail("the single sweep never ended");

    std::string chosen;
    TFilesPrompts prompts = DefaultFilesPrompts(main);
    prompts.ChooseFile = [&chosen](const std::string&, std::string& path, int) {
        path = chosen;
        return 1;
    };
    prompts.Ask = [](const std::string&) { return true; };
    TFilesActions actions(FilesTargetOf(main), prompts);

    const TRange& range = main.GetActiveView()->GetChannelRange();
    for (std::int32_t i = 0; i < range.GetPointCount(); ++i) {
        const TFPoint& p = *range.GetPoint(i);
        std::printf("P %d %s %s %s %s %s\n", i, Num(range.GetPointFrequency(i) * 1e6).c_str(),
                    Num(p.Value[0].real()).c_str(), Num(p.Value[0].imag()).c_str(),
                    Num(p.Value[1].real()).c_str(), Num(p.Value[1].imag()).c_str());
    }
    const char* formats[] = {"ri", "ma", "db"};
    for (int type = 0; type <= 1; ++type) {
        for (int format = 0; format <= 2; ++format) {
            main.SetTouchType(type);
            main.SetTouchFormat(format);
            // The two-port files are asked for under ".s1p": the dialog must write ".s2p".
            const std::string name = std::string("dlg_") + formats[format] + "_" + std::to_string(type + 1);
            chosen = folder + "/Touchstone/" + name + (type == 1 ? ".s1p" : "");
            if (actions.SaveS1P() != TFileOutcome::Done)
                return Fail("Save S1P did not write");
            std::printf("FILE %s %s %d %d\n", (name + (type == 1 ? ".s1p" : "")).c_str(),
                        (name + (type == 1 ? ".s2p" : ".s1p")).c_str(), type + 1, range.GetPointCount());
        }
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
