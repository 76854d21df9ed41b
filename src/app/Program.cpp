/*
 * Builds and tears down the whole application. RunProgram first handles automation switches that
 * may end the program at once, then sets up the icon, diagnostics log and signal handling,
 * constructs TProgram and runs the event loop. TProgram::Modules owns the modules, creates them in
 * a fixed order recorded in Order, and publishes them through process-wide pointers and
 * environment hooks. It also wires callbacks between scanner, calibrator, synthesizers and main
 * window. Teardown undoes this broadly in reverse, clearing each global or callback before the
 * object it reaches is freed.
 */
#include "app/Program.h"

#include "analysis/TraceAnalysis.h"
#include "app/AppFonts.h"
#include "app/Application.h"
#include "app/ChartEntries.h"
#include "app/DialogWiring.h"
#include "app/MainFrm.h"
#include "app/QtDispatcher.h"
#include "app/ScreenForAutomation.h"
#include "app/SplashScreen.h"
#include "app/StateFile.h"
#include "automation/AutomationOptions.h"
#include "automation/ScpiNode.h"
#include "automation/server/AutomationServer.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "calibration/FixtureProcessing.h"
#include "dialogs/WaitUnit.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerThreads.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "instrument/usb/Emulator.h"
#include "instrument/usb/LibUsbBackend.h"
#include "model/MainServices.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "model/TimeDomain.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/DiagLog.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/LanguageDM.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvat {

namespace {

// The application icon "KT90Icon": drawn, as the program carries no image of it.
QIcon MakeApplicationIcon() {
    // A dark disc with a light rim and a green zigzag on a transparent 64-pixel pixmap.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(47, 47, 47));
    p.setPen(QPen(QColor(192, 192, 192), 3));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setPen(QPen(QColor(127, 255, 127), 4));
    p.drawLine(QPointF(10, 40), QPointF(24, 22));
    p.drawLine(QPointF(24, 22), QPointF(38, 44));
    p.drawLine(QPointF(38, 44), QPointF(54, 20));
    return QIcon(pixmap);
}

// SIGTERM and SIGHUP (the end of the session, a service manager stopping the program), SIGINT (Ctrl+C in
// the terminal that started it) and SIGQUIT end the event loop, so the shutdown runs, the autosave is
// written and the instrument goes to standby. The handler only writes a byte; the event loop does the
// rest. The loop is ended outright rather than asked to quit: a quit asks every window to close first,
// and a window that refuses (the wait window of a calibration sweep) would keep the program running.
int g_signalPipe[2] = {-1, -1};
// Runs before the event loop ends for a signal (the shutdown follows at once).
std::function<void()> g_beforeSignalQuit;

// write is async-signal-safe and Qt calls are not, so the handler only sends one byte. It is
// installed only after the socket pair exists, so the descriptor is valid.
void OnTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// If socketpair fails, nothing is installed and the four signals keep their default actions. The
// notifier is parented to the application, so the byte is handled on the event loop's thread.
void QuitOnTerminateSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    // Reads the byte, switches error reporting to the log through g_beforeSignalQuit, then ends
    // exec with exit code 0.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        if (g_beforeSignalQuit)
            g_beforeSignalQuit();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by one of these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

// A file-size limit (ulimit -f) would kill the program at the first write past it, losing the setup and
// the autosave; ignored, the write fails with EFBIG and reports as a full disk does.
void ContinueOnFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

// Sends the message to the diagnostics log under "program" at Error level, with no dialog.
void ReportAsError(const std::string& message) {
    Diag("program", DiagLevel::Error, message);
}

} // namespace

// Teardown resets the owned modules in its own order. The plain members (options, order,
// dispatcher, fonts, chart entries) are destroyed with the struct afterwards.
struct TProgram::Modules {
    TProgramOptions Options;
    std::vector<std::string> Order;
    TQtDispatcher Dispatcher;
    TAppFonts Fonts;
    std::unique_ptr<UsbBackend> Backend;
    std::unique_ptr<TLangModule> Lang;
    std::unique_ptr<TDevice> DeviceModule;
    std::unique_ptr<TScannerModule> Scanner;
    std::unique_ptr<TScannerModuleLink> ScannerLink;
    std::unique_ptr<TPowerMeter> Meter;
    std::unique_ptr<TViewProperties> Display;
    std::unique_ptr<TMainFrm> Main;
    std::unique_ptr<TScreenForAutomation> Screen;
    TChartEntries ChartPopups;
    std::unique_ptr<TStateFile> States;
    std::unique_ptr<TCalKitsModule> Kits;
    std::unique_ptr<TCalibratorModule> Calibrator;
    std::unique_ptr<TCalSweepWindow> CalSweepWindow;
    Owned<TSynthesizerLV> Synth3;
    Owned<TSynthesizerLV90> Synth90;
    // Frees itself when it closes.
    QPointer<TIntro> Intro;

    void CreateModules();
    void WireScanner();
    void WireCalibrator();
    void WireSynthesizers();
    void Teardown();
};

// The command line, data folder, dispatcher and trace extensions are set before any module exists.
// A throw during creation tears down what was built and rethrows, because the destructor does not
// run for a constructor that failed.
TProgram::TProgram(TProgramOptions options) : modules_(std::make_unique<Modules>()) {
    modules_->Options = std::move(options);
    ParseCommandLine(modules_->Options.CommandLine);
    if (!modules_->Options.DataFolder.empty())
        SetDataFolder(modules_->Options.DataFolder);
    SetDispatcher(&modules_->Dispatcher);
    InstallTraceAnalysis();
    InstallTraceTimeDomain();
    InstallTraceMemories();
    try {
        modules_->CreateModules();
    } catch (...) {
        modules_->Teardown();
        throw;
    }
}

TProgram::~TProgram() {
    modules_->Teardown();
}

// Valid from construction until Teardown resets Main.
TMainFrm& TProgram::MainWindow() const {
    return *modules_->Main;
}

const TAppFonts& TProgram::Fonts() const {
    return modules_->Fonts;
}

const std::vector<std::string>& TProgram::CreationOrder() const {
    return modules_->Order;
}

// Routes the errors of Teardown's Kits shutdown, which would otherwise show a message box, and the
// main window's link errors to the diagnostics log.
void TProgram::ReportUnattended() {
    modules_->Options.ReportError = ReportAsError;
    if (modules_->Main)
        modules_->Main->ReportLinkError = ReportAsError;
}

// The device decides the USB backend: the emulator, paced by Options.EmulatorPacing, or libusb
// with the stored vendor id. The backend is registered globally before the scanner module exists,
// and Teardown frees it only after the scanner.
void TProgram::Modules::CreateModules() {
    Lang = std::make_unique<TLangModule>(Fonts.Hooks());
    Order.push_back("LangModule");

    DeviceModule = std::make_unique<TDevice>(kModelKT90);
    Device = DeviceModule.get();
    Order.push_back("Device");
    if (Device->Emulated) {
        TEmulator::Options emulation = EmulatorOptionsFor(*Device);
        emulation.Sleep = Options.EmulatorPacing;
        Backend = std::make_unique<TEmulator>(std::move(emulation));
    } else {
        Backend = std::make_unique<LibUsbBackend>(ReadUsbVendorIdSetting());
    }
    SetUsbBackend(Backend.get());

    Scanner = std::make_unique<TScannerModule>(MakeScanner);
    Order.push_back("ScannerModule");
    WireScanner();

    // The wait cursor while a range builds its point list (16001 points take a moment).
    RangeEnvironment().BusyCursor = [](bool on) {
        // The override cursor is a stack, so each true must be matched by a false or the wait
        // cursor stays.
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };

    Meter = std::make_unique<TPowerMeter>();
    RangeEnvironment().PowerMeter = Meter.get();
    Order.push_back("PowerMeter");

    Display = std::make_unique<TViewProperties>();
    ViewProperties = Display.get();
    Order.push_back("ViewProperties");

    // The main window is published as MainServices and wrapped for automation, and the state file
    // and dialogs are installed against it. Meter library errors are reported through it.
    Main = std::make_unique<TMainFrm>();
    MainServices = Main.get();
    Screen = std::make_unique<TScreenForAutomation>(*Main, *Display);
    AutomationDisplay = Screen.get();
    ChartEntries = &ChartPopups;
    Order.push_back("MainFrm");
    States = std::make_unique<TStateFile>(*Main);
    InstallStateFile(*Main, *States);
    InstallDialogs(*Main);
    Meter->OnLibraryError = [main = Main.get()](TObject*, const std::string& message) {
        main->ReportInstrumentError(message);
    };

    Kits = std::make_unique<TCalKitsModule>();
    Kits->DataModuleCreate();
    Order.push_back("CalKitsModule");

    Calibrator = std::make_unique<TCalibratorModule>();
    Calibrator->DataModuleCreate();
    Calibrator->ListenForECal(*Backend, Dispatcher, !Device->Emulated);
    Order.push_back("CalibratorModule");
    WireCalibrator();

    Synth3 = CreateOwned<TSynthesizerLV>(nullptr);
    SynthesizerLV = Synth3.get();
    Order.push_back("SynthesizerLV");
    Synth90 = CreateOwned<TSynthesizerLV90>(nullptr);
    SynthesizerLV90 = Synth90.get();
    Order.push_back("SynthesizerLV90");
    WireSynthesizers();

    // The intro is created last, over the main window that is already shown; the QPointer turns
    // null when the intro frees itself.
    Main->show();
    Intro = new TIntro(*Main);
    Order.push_back("Intro");
}

// The trace hooks read the global ScannerModule on every call, not the module made here, and
// answer 0 or false while it is null.
void TProgram::Modules::WireScanner() {
    ScannerLink = std::make_unique<TScannerModuleLink>(*Scanner);
    LinkToGlobalScanner(*ScannerLink);
    RangeViewEnvironment().Scanner = ScannerLink.get();
    TraceEnvironment().DistanceUnits = [] {
        return ScannerModule != nullptr ? ScannerModule->DistanceUnits : 0;
    };
    TraceEnvironment().EnableCableLoss = [] {
        return ScannerModule != nullptr && ScannerModule->EnableCableLoss;
    };
}

// The status lambda copies the calibrator's fields on each call. The final CalibratorChange gives
// the main window the calibrator's state at once, without waiting for a first OnChange.
void TProgram::Modules::WireCalibrator() {
    RangeEnvironment().FixtureProcessing = &GetFixtureProcessing();
    TMainFrm* main = Main.get();
    Main->CalibratorStatus = [cal = Calibrator.get()] {
        TCalibratorStatus status;
        status.SerialNumber = cal->SerialNumber;
        status.EepromBusy = cal->EepromBusy;
        status.EepromKind = cal->EepromOperation;
        status.Progress = cal->Progress;
        status.SystemCorrectionOff = cal->SystemCorrectionOff;
        status.UserCorrectionOff = cal->UserCorrectionOff;
        status.SystemCalMissing = cal->IsSystemCalMissing();
        return status;
    };
    Calibrator->OnChange = [main](TObject* sender) { main->CalibratorChange(sender); };
    Calibrator->OnEepromDone = [main](TObject* sender) { main->EepromDone(sender); };
    Calibrator->OnMessage = [main](TObject*, const std::string& message) {
        main->ReportInstrumentError(message);
    };
    AutomationEnvironment().SerialNumber = [cal = Calibrator.get()] { return cal->SerialNumber; };
    CalSweepWindow = std::make_unique<TCalSweepWindow>([main] { return static_cast<QWidget*>(main); });
    Calibrator->SetSweepWindow(CalSweepWindow.get());
    Main->CalibratorChange(Calibrator.get());
}

void TProgram::Modules::WireSynthesizers() {
    // Stops the sweep, rebuilds every range and starts again. Both synthesizers share it, and it
    // does nothing while the scanner module or the scanner is missing.
    const auto restart = [] {
        TScanner* scanner = GetScanner();
        if (ScannerModule == nullptr || scanner == nullptr)
            return;
        ScannerModule->Stop();
        scanner->RebuildAllRanges();
        ScannerModule->Start(0);
    };
    Synth3->RestartSweep = restart;
    Synth90->RestartSweep = restart;
    // Read on each call, so the synthesizers see the calibrator's current CalVersion.
    const auto calVersion = [cal = Calibrator.get()] { return static_cast<int>(cal->CalVersion); };
    Synth3->SystemCalVersion = calVersion;
    Synth90->SystemCalVersion = calVersion;
}

// Each step checks or resets its own member, so Teardown also handles a Modules that CreateModules
// left half built. Deleting a null QPointer, meaning an intro that already closed, does nothing.
void TProgram::Modules::Teardown() {
    delete Intro.data();
    // The window's shutdown first: it stops the sweep and leaves the instrument in standby while every
    // module it talks to still lives.
    if (Main)
        Main->Shutdown();
    // The global pointer is cleared before the synthesizer it names is destroyed.
    if (Synth90) {
        SynthesizerLV90 = nullptr;
        Synth90.reset();
    }
    if (Synth3) {
        SynthesizerLV = nullptr;
        Synth3.reset();
    }
    // Reset before the calibrator goes, because its SerialNumber hook holds the calibrator's
    // address.
    AutomationEnvironment() = TAutomationEnvironment{};
    if (Calibrator) {
        // Cleared so a late calibrator event cannot reach the main window, and CalibratorStatus is
        // cleared because it captures the calibrator.
        Calibrator->OnChange = nullptr;
        Calibrator->OnEepromDone = nullptr;
        Calibrator->OnMessage = nullptr;
        if (Main)
            Main->CalibratorStatus = nullptr;
        // A sweep the destruction ends closes no window any more.
        Calibrator->SetSweepWindow(nullptr);
        CalSweepWindow.reset();
        Calibrator->DataModuleDestroy();
        Calibrator.reset();
    }
    RangeEnvironment().FixtureProcessing = nullptr;
    if (Kits) {
        // Caught and reported here: Teardown runs from the destructor and from a catch block that
        // is about to rethrow, and an exception escaping either would replace the one in flight or
        // end the program.
        try {
            Kits->DataModuleDestroy();
        } catch (const std::exception& e) {
            if (Options.ReportError)
                Options.ReportError(e.what());
            else
                QMessageBox::warning(nullptr, QApplication::applicationDisplayName(),
                                     QString::fromUtf8(e.what()));
        }
        Kits.reset();
    }
    UninstallDialogs();
    // Each global is cleared only while it still points at this program's object.
    if (ChartEntries == &ChartPopups)
        ChartEntries = nullptr;
    if (MainServices == Main.get())
        MainServices = nullptr;
    if (AutomationDisplay == Screen.get())
        AutomationDisplay = nullptr;
    Screen.reset();
    if (Main) {
        // Cleared before the state file they were installed for is freed.
        Main->StateSaver = nullptr;
        Main->StateRecaller = nullptr;
    }
    States.reset();
    Main.reset();
    if (ViewProperties == Display.get())
        ViewProperties = nullptr;
    Display.reset();
    RangeEnvironment().PowerMeter = nullptr;
    RangeEnvironment().BusyCursor = nullptr;
    if (Meter)
        Meter->OnLibraryError = nullptr;
    Meter.reset();
    // Frees the scanner, which joins the transport threads, before the backend they use goes.
    Scanner.reset();
    // Reset after the scanner and before ScannerLink, because RangeViewEnvironment holds the link.
    RangeViewEnvironment() = TRangeViewEnvironment{};
    TraceEnvironment() = TTraceEnvironment{};
    ScannerLink.reset();
    // Unregistered before the backend is freed, so nothing finds a dangling backend.
    SetUsbBackend(nullptr);
    Backend.reset();
    if (Device == DeviceModule.get())
        Device = nullptr;
    DeviceModule.reset();
    Lang.reset();
    SetDispatcher(nullptr);
}

int RunProgram(int argc, char** argv) {
    TApplication app(argc, argv);
    // The registration switches act before any window exists, and may end the program at once.
    const TAutomationSwitches switches =
        ParseAutomationSwitches(std::vector<std::string>(argv + 1, argv + argc));
    const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
    const TAutomationStartup startup = ApplyAutomationSwitches(switches, programPath);
    // When the switches end the program, no window or module is ever created and their own exit
    // code is returned.
    if (startup.EndNow) {
        if (!startup.Message.empty())
            std::fprintf(stderr, "%s\n", startup.Message.c_str());
        return startup.ExitCode;
    }
    QApplication::setApplicationDisplayName("Zorvat KT90 Demo");
    QApplication::setWindowIcon(MakeApplicationIcon());
    // Declared before the try block, so the log and its handler outlive the program and record its
    // shutdown.
    TDiagLog log(DefaultDiagLogPath());
    const ScopedDiagHandler diagnostics(log.Handler());
    // Installed after the application exists, because the notifier is parented to it.
    QuitOnTerminateSignals(app);
    ContinueOnFileSizeLimit();
    try {
        TProgramOptions options;
        options.CommandLine = JoinCommandLine(argc, argv);
        TProgram program(std::move(options));
        // The end of the session quits the event loop without closing the window: the shutdown still
        // runs, once.
        QObject::connect(&app, &QApplication::aboutToQuit, &program.MainWindow(),
                         [&program] { program.MainWindow().Shutdown(); });
        // The lambda captures the program by reference, so it must be cleared before the program
        // is destroyed.
        g_beforeSignalQuit = [&program] { program.ReportUnattended(); };
        // Gone before the program, however this block ends.
        struct ForgetProgram {
            // Declared after program, so this destructor runs first on any exit from the block,
            // thrown or not.
            ~ForgetProgram() { g_beforeSignalQuit = nullptr; }
        } forget;
        // The server and its sessions go before the program's modules they reach.
        QObject automation;
        QString error;
        StartAutomation(switches, programPath, &automation, &error);
        // An automation start failure is shown in the main window, and the program goes on without
        // it.
        if (!error.isEmpty())
            program.MainWindow().ReportInstrumentError(error.toStdString());
        QApplication::exec();
    } catch (const std::exception& e) {
        // Non-standard exceptions are reported with an empty message. In every case after startup,
        // RunProgram returns 0; only an early automation exit returns another code.
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
    return 0;
}

} // namespace zorvat
