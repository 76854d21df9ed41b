// A small program for the pyvisa check: the core in demo mode (the emulator sweeping continuously behind
// the real transport threads), four channel views with the program's trace units (markers and limit
// lines, time domain, memory traces) under a plain main window, and the automation server on
// 127.0.0.1. Arguments: "--port=N" (0, any free port, by default), "--data=DIR" (the data folder) and the
// program's start-up words ("/Automation": end with the last session). It prints the server's line once
// the instrument is ready and ends when its standard input closes.
#include "analysis/TraceAnalysis.h"
#include "automation/AutomationOptions.h"
#include "automation/server/AutomationServer.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV90.h"
#include "instrument/usb/Emulator.h"
#include "instrument/usb/UsbDevice.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "model/TimeDomain.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace zorvat {
namespace {

// The UI thread's loop for the core: queued calls and Qt timers.
class QtDispatcher : public Dispatcher {
public:
    // The call is queued on Context and runs on a later turn of the Qt loop, never inside Post
    // itself.
    void Post(std::function<void()> fn) override {
        QMetaObject::invokeMethod(
            &Context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
    }
    // A single-shot timer, removed from Timers once it has fired.
    TimerId PostDelayed(std::uint32_t ms, std::function<void()> fn) override {
        return Add(ms, true, std::move(fn));
    }
    // A repeating timer that lives until StopTimer.
    TimerId StartTimer(std::uint32_t ms, std::function<void()> fn) override {
        return Add(ms, false, std::move(fn));
    }
    // Unknown or already removed ids are ignored. deleteLater is used because StopTimer can run
    // inside the timer's own timeout slot, which is the single-shot case below, where deleting at
    // once would destroy the sender mid-signal.
    void StopTimer(TimerId id) override {
        const auto it = Timers.find(id);
        if (it == Timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        Timers.erase(it);
    }

private:
    TimerId Add(std::uint32_t ms, bool once, std::function<void()> fn) {
        // Ids count up from 1 and are never reused, so a stale id cannot stop a newer timer.
        const TimerId id = NextId++;
        auto* timer = new QTimer(&Context);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(once);
        timer->setInterval(static_cast<int>(ms));
        // A single-shot timer drops out of Timers before fn runs, so a timer that fn starts or
        // stops does not meet a stale entry.
        QObject::connect(timer, &QTimer::timeout, &Context, [this, id, once, fn = std::move(fn)] {
            if (once)
                StopTimer(id);
            fn();
        });
        Timers[id] = timer;
        timer->start();
        return id;
    }

    // Parent of every timer, so any timers left are deleted with the dispatcher.
    QObject Context;
    std::map<TimerId, QTimer*> Timers;
    TimerId NextId = 1;
};

// The main window as far as the automation server and the sweep need it.
class HostMainServices : public IMainServices {
public:
    // All views exist for the host's whole life. SetChannelCount(1) enables only the first one,
    // rebuilds the module and starts the sweep.
    explicit HostMainServices(TScannerModule& module) : Module(module) {
        for (auto& view : Views)
            view = std::make_unique<TRangeView>(nullptr);
        SetChannelCount(1);
    }
    // The views are released in index order, ahead of the other members.
    ~HostMainServices() override {
        for (auto& view : Views)
            view.reset();
    }

    // The index is not checked and must be below kViewCount.
    TRangeView* GetView(std::int32_t index) override { return Views[static_cast<std::size_t>(index)].get(); }
    TRangeView* GetActiveView() override { return GetView(Active); }
    std::int32_t GetActiveViewIndex() const override { return Active; }
    // The active view stays among the enabled channels.
    void SetActiveView(std::int32_t index) override { Active = std::clamp(index, 0, Count - 1); }
    std::int32_t GetChannelCount() const override { return Count; }
    // The count is clamped to 1 .. kViewCount, so 0 becomes 1, and the active index is pulled
    // inside it. Every change rebuilds the module and starts a sweep.
    void SetChannelCount(std::int32_t count) override {
        Count = std::clamp(count, 1, kViewCount);
        Active = std::min(Active, Count - 1);
        for (std::int32_t i = 0; i < kViewCount; ++i)
            GetView(i)->GetChannelRange().SetEnabled(i < Count);
        Module.Rebuild();
        Module.Start(0);
    }
    void SetEnabled(bool) override {}
    // The module is stopped before its preset. The channel reset then restarts the sweep on one
    // channel, with the first view active.
    void Preset() override {
        Module.Stop();
        Module.Preset();
        Active = 0;
        SetChannelCount(1);
    }
    // The host has no window to lock.
    void SetRemoteMode(std::int32_t) override {}
    void SaveState(const std::string&) override {}
    void RecallState(const std::string&) override {}
    std::int32_t GetTouchType() const override { return 0; }
    std::int32_t GetTouchFormat() const override { return 0; }
    std::int32_t GetS1PPort() const override { return 0; }
    // Continuous mode starts the next sweep and single mode falls back to hold. In hold nothing
    // happens.
    void SweepEnd(TObject*) override {
        if (Module.TriggerMode == TScannerModule::kTriggerContinuous)
            Module.Start(0);
        else if (Module.TriggerMode == TScannerModule::kTriggerSingle)
            Module.SetTriggerMode(TScannerModule::kTriggerHold);
    }
    void CalibratorChange(TObject*) override {}
    void EepromDone(TObject*) override {}

private:
    TScannerModule& Module;
    std::array<std::unique_ptr<TRangeView>, kViewCount> Views;
    std::int32_t Active = 0;
    std::int32_t Count = 1;
};

int Run(QCoreApplication& app) {
    std::vector<std::string> args;
    std::string data;
    // The program name is skipped. "--data=" is seven characters, so the rest of the argument is
    // the folder. All other arguments go to the automation switches.
    for (const QString& a : app.arguments().mid(1)) {
        const std::string arg = a.toStdString();
        if (arg.starts_with("--data="))
            data = arg.substr(7);
        else
            args.push_back(arg);
    }
    // Without any --port argument, port 0 is used, so the system chooses a free port.
    if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--port"); }))
        args.push_back("--port=0");
    const TAutomationSwitches switches = ParseAutomationSwitches(args);
    // A bad port ends the program with code 2 before anything is set up.
    if (!switches.PortError.empty()) {
        std::fprintf(stderr, "%s\n", switches.PortError.c_str());
        return 2;
    }
    if (!data.empty())
        SetDataFolder(data);
    // The instance claims live in a "claims" folder under the data folder, which is created if it
    // is missing.
    const std::filesystem::path claims = std::filesystem::path(GetDataFolder()) / "claims";
    std::filesystem::create_directories(claims);
    SetInstanceClaimFolder(claims.string());

    SetStartupFlags(StartupFlags{false, false, true, false});
    QtDispatcher dispatcher;
    ScopedDispatcher scopedDispatcher(dispatcher);
    // The device, synthesizer and USB backend are process-wide. They are set here and cleared in
    // reverse order at the end.
    TDevice device(kModelKT90);
    Device = &device;
    Owned<TSynthesizerLV90> synthesizer = CreateOwned<TSynthesizerLV90>(nullptr);
    SynthesizerLV90 = synthesizer.get();
    TEmulator::Options options = EmulatorOptionsFor(device);
    // A 10 ms announce delay lets the emulated instrument appear soon after Connect.
    options.AnnounceDelay = std::chrono::milliseconds(10);
    auto emulator = std::make_unique<TEmulator>(std::move(options));
    SetUsbBackend(emulator.get());
    // The trace units as the program's start-up installs them.
    InstallTraceAnalysis();
    InstallTraceTimeDomain();
    InstallTraceMemories();

    int exitCode = 0;
    {
        // The range views reach the scanner through the link, so the link must outlive the main
        // services block.
        TScannerModule module(MakeScanner);
        TScanner* scanner = GetScanner();
        TScannerModuleLink link(module);
        LinkToGlobalScanner(link);
        RangeViewEnvironment().Scanner = &link;
        {
            HostMainServices main(module);
            ScopedMainServices scopedMain(main);
            // Sweep ends reach the host's main window, which restarts the sweep or returns it to
            // hold.
            module.OnSweepEnd = [&main](TObject* sender, ScannerControl*) { main.SweepEnd(sender); };

            TAutomationServer* server = nullptr;
            QTimer ready;
            // Polled every 20 ms until the scanner is connected, awake and has scan items. The
            // timer then stops itself, so the sweep and the server start only once.
            QObject::connect(&ready, &QTimer::timeout, &app, [&] {
                if (!scanner->IsConnected() || scanner->IsStandby() || scanner->GetScanItemCount() == 0)
                    return;
                ready.stop();
                module.Start(0);
                QString error;
                server = StartAutomation(switches, app.applicationFilePath().toStdString(), &app, &error);
                if (!error.isEmpty())
                    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                // A server that is not listening ends the loop with code 1. Any error text was
                // already printed above.
                if (!server->IsListening()) {
                    exitCode = 1;
                    app.quit();
                }
            });
            ready.start(20);
            // The ready timer is running before Connect, so no change of state is missed.
            scanner->Connect();

            // A read of 0 bytes, which means end of file, or an error quits the loop. Any other
            // input is read and discarded.
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
                char buffer[256];
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                    app.quit();
            });
            const int loop = app.exec();
            // A listen failure (1) takes precedence over the loop's own code.
            if (exitCode == 0)
                exitCode = loop;
            // The server goes before the module stops. OnSweepEnd is cleared because its lambda
            // holds a reference to main, which ends with this block.
            delete server;
            module.Stop();
            module.OnSweepEnd = nullptr;
        }
        // The environment still points at the link, so it is reset before the link and the module
        // go.
        RangeViewEnvironment() = TRangeViewEnvironment{};
    } // the module disconnects and joins the transport threads before the emulator goes
    // The trace units and process-wide objects are cleared after the module, in reverse order of
    // setup.
    TraceEnvironment() = TTraceEnvironment{};
    SetUsbBackend(nullptr);
    emulator.reset();
    SynthesizerLV90 = nullptr;
    synthesizer.reset();
    Device = nullptr;
    SetInstanceClaimFolder("");
    return exitCode;
}

} // namespace
} // namespace zorvat

// The QCoreApplication must exist before Run, which uses its arguments and event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return zorvat::Run(app);
}
