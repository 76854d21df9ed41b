// The main window: the left and right menu panels, the graph area with the four channel views in their
// layouts, and the status bar that follows the instrument. It is the core's IMainServices: the dialogs,
// the automation server and the modules reach the channels through it.
#pragma once

#include "app/StatusTexts.h"
#include "model/FStorage.h"
#include "model/MainServices.h"
#include "model/MeasureUnits.h"
#include "platform/Dispatcher.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;
class QTimer;

namespace zorvat {

class TMenuPanel;
class TRangeView;
class TRangeViewWidget;

// What the status bar shows of the calibrator module. Every field stays at its default until the
// calibrator exists: no serial number, no EEPROM transfer, both corrections on, no check result.
struct TCalibratorStatus {
    std::uint32_t SerialNumber = 0;
    bool EepromBusy = false;
    int EepromKind = 0; // 0 load, 1 write, 2 check
    int Progress = 0;   // percent
    bool SystemCorrectionOff = false;
    bool UserCorrectionOff = false;
    bool SystemCalMissing = false;
};

// The status bar's panels, from left to right.
enum class TStatusPanel {
    Progress,
    DataTime,
    SystemCalFail,
    Eeprom,
    SaveScreen,
    FactoryOff,
    CorrectionOff,
    Trigger,
    SweepTime,
    Ready,
    Serial,
    Temperature,
};
inline constexpr int kStatusPanelCount = 12;
// The first eight sit at the left edge, the others at the right (Temperature rightmost).
inline constexpr int kLeftStatusPanels = 8;

// A panel that tells its owner when its size changed; the handler can be detached while the owner moves
// children around.
class TAreaPanel : public QWidget {
public:
    TAreaPanel(QWidget* parent, int red, int green, int blue);
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TMainFrm : public QWidget, public TObject, public IMainServices {
public:
    // The constructor and the creation handler: unit tables, status texts, the scanner's events, the
    // 800 x 600 client area. The deferred start follows 10 ms after the event loop runs.
    explicit TMainFrm(QWidget* parent = nullptr);
    // Runs the shutdown when nothing ran it before.
    ~TMainFrm() override;
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    // ---- Start and end (MainFrm.cpp) ----
    void DelayCreateViewTimer();
    bool IsStarted() const { return Views[0] != nullptr; }
    // Once, whichever way the program ends: window close, destruction, end of the session.
    void Shutdown();
    bool IsShutdownDone() const { return ShutdownDone; }
    bool GetAutosave() const { return AutosaveEnabled; }
    // Off deletes "State/Autosave.cfg" at once.
    void SetAutosave(bool on);
    static std::string AutosavePath();

    // ---- IMainServices (MainFrm.cpp; the scanner events in MainStatus.cpp) ----
    TRangeView* GetView(std::int32_t index) override { return Views[static_cast<std::size_t>(index)].get(); }
    TRangeView* GetActiveView() override { return GetView(ActiveViewIndex); }
    std::int32_t GetActiveViewIndex() const override { return ActiveViewIndex; }
    void SetActiveView(std::int32_t index) override;
    std::int32_t GetChannelCount() const override { return ChannelCount; }
    void SetChannelCount(std::int32_t count) override;
    void SetEnabled(bool on) override { setEnabled(on); }
    void Preset() override;
    void SaveState(const std::string& path) override;
    void RecallState(const std::string& path) override;
    std::int32_t GetTouchType() const override { return TouchType; }
    std::int32_t GetTouchFormat() const override { return TouchFormat; }
    std::int32_t GetS1PPort() const override { return S1PPort; }
    void SweepEnd(TObject*) override { SweepDone(); }
    void CalibratorChange(TObject*) override { CalibratorChanged(); }
    void EepromDone(TObject*) override { SystemCalChecked(); }

    // ---- Channels and layouts (MainFrm.cpp) ----
    TRangeViewWidget* GetViewWidget(std::int32_t index) const {
        return ViewWidgets[static_cast<std::size_t>(index)];
    }
    int GetChannelLayout() const { return ChannelLayout; }
    void SetChannelLayout(int layout);
    int GetLayoutViewCount() const;
    bool GetViewMaximized() const { return ViewMaximized; }
    void SetViewMaximized(bool on);
    void ToggleViewMaximized();
    void ViewClick(TRangeViewWidget* view);
    void LayoutViews();
    void ViewPropertiesChanged();
    void SetFullScreen(bool on);
    // Places the window as a state file stores it (the frame's top left, the client size), shrunk and
    // moved so that its frame lies within the work area of the screen it lands on. A maximised or
    // full-screen window keeps its state and place.
    void PlaceWindow(const QRect& place);
    void RepaintVisibleViews();

    // The places of the window's panels (the menu panels are still empty).
    QWidget* GetGraphArea() const { return plGraphArea; }
    QWidget* GetLeftBar() const { return KeyBarLeft; }
    QWidget* GetRightBar() const { return KeyBarRight; }
    QWidget* GetBottomBar() const { return pnBottomBar; }

    // ---- Options of state files, pictures and exports (MainOptions.cpp) ----
    int GetSaveType() const { return SaveType; }
    // 0 and 2 store 0 (state only), 1 and 3 store 1 (state with calibration); other values are ignored.
    void SetSaveType(int type);
    // A state file's value, kept as read.
    void StoreSaveType(int type) { SaveType = type; }
    // Words of the automation server: "STAT", "CST", "DST", "CDST"; an unknown word is coded error 205.
    std::string GetSaveTypeText() const override;
    void SetSaveTypeText(std::string_view text) override;
    void SetTouchType(int type) override { TouchType = type; }
    void SetTouchFormat(int format) override { TouchFormat = format; }
    void SetS1PPort(int port) { S1PPort = port; }
    // 0 colour, 1 grey, 2 black and white.
    int GetPaintMode() const { return PaintMode; }
    void SetPaintMode(int mode) { PaintMode = mode; }
    std::string GetPaintModeText() const override;
    void SetPaintModeText(std::string_view text) override;
    bool GetPrintInverted() const { return PrintInverted; }
    void SetPrintInverted(bool on) { PrintInverted = on; }
    std::string GetImageModeText() const override;
    void SetImageModeText(std::string_view text) override;
    bool GetPrintTime() const override { return PrintTime; }
    void SetPrintTime(bool on) override { PrintTime = on; }
    // The automation server's printout, screen image, Touchstone export and window visibility.
    void PrintChart() override;
    void SaveChartImage(const std::string& path) override;
    void ExportTouchstoneFile(const std::string& name) override;
    void SetWindowShown(bool shown) override { setVisible(shown); }
    // The "Screen Shot" panel of the status bar, shown while a screenshot is written.
    void ShowSavingPanel(bool on);
    // Tells the user that a file could not be written or read; default: a message box.
    void ReportFileError(const std::string& message);

    // ---- Menu panels (MainPanels.cpp) ----
    TMenuPanel* GetLeftPanel() const { return LeftPanel; }
    TMenuPanel* GetRightPanel() const { return RightPanel; }
    // Whether a panel shows its captions; a change refits both bars.
    bool GetPanelExpanded(bool right) const;
    void SetPanelExpanded(bool right, bool on);
    // The action behind a key; a key without one is drawn disabled and never clicks.
    void SetMenuAction(bool right, int index, std::function<void()> action);
    // A key click (HotIndex 0..7) or a change of a panel's width (HotIndex -1); the panel is repainted
    // after either.
    void MenuPanelClick(TMenuPanel* panel);
    // The right menu's run key: out of standby into one sweep when on hold, else into sweeping; otherwise
    // sweeping stops and the instrument goes to standby.
    void StandbyOrRun();
    // The system dialog behind the right menu's "System" key: runs modally and gives its modal result;
    // 3 is the program's exit, which closes the window. Without one the key is disabled.
    void SetSystemDialog(std::function<int()> dialog);

    // ---- Remote mode (MainPanels.cpp) ----
    // 0 local, 1 remote, 2 remote with lock. Remote takes the mouse from the charts and both menu bars
    // until the automation client or a preset returns to local; other values are stored without effect.
    std::int32_t GetRemoteMode() const { return RemoteMode; }
    void SetRemoteMode(std::int32_t mode) override;

    // ---- Units (inline) ----
    const TMeasureUnitTables* GetKeypadUnits() const override { return &Units; }

    // ---- Instrument status (status bar) (MainStatus.cpp) ----
    void ScannerReady(TObject* sender);
    void ScannerNotReady(TObject* sender);
    void ScannerLoading();
    void LoadingTimeout();
    void ScannerStateChanged();
    void ScannerModuleChanged();
    void SweepDone();
    void CalibratorChanged();
    void SystemCalChecked();
    void ClockTick();
    void FitStatusPanels();
    void RangeAlarm();

    // What a status panel shows now.
    std::string GetStatusText(TStatusPanel panel) const;
    bool IsStatusShown(TStatusPanel panel) const;
    TStatusColor GetStatusColor(TStatusPanel panel) const;
    int GetGauge() const;
    bool IsClockRunning() const;

    // ---- Seams of work still to come (MainFrm.cpp) ----
    // The calibrator module's state for the status bar; start-up installs it with the calibrator.
    std::function<TCalibratorStatus()> CalibratorStatus;
    // State files: written and read by the state-file unit that start-up installs; without it saving and
    // recalling do nothing. Both throw EFileError when the file cannot be written, read or decoded.
    std::function<void(const std::string& path)> StateSaver;
    std::function<void(const std::string& path)> StateRecaller;
    // Tells the user why the instrument or the power sensor cannot be used (link and library errors);
    // default: a message box that does not block.
    std::function<void(const std::string& message)> ReportLinkError;
    void ReportInstrumentError(const std::string& message);

    // Fired for other windows when set.
    std::function<void()> OnIntroClose;
    std::function<void()> OnTriggerChange;
    std::function<void()> OnCalStatusChange;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    // What the window manager's frame adds to the client size (nothing before it has framed the window).
    QSize FrameExtra() const;
    // A window placed before the window manager framed it is fitted again, once, when its frame is known.
    void AwaitFrame();
    void FitOnceFramed();
    void CreateMenuPanels();
    void HookMenuPanels();
    void FitMenuBars();
    void CreateStatusBar();
    void PlaceBars();
    void PlaceStatusPanels();
    void HookScannerEvents();
    void UnhookScannerEvents();
    void ApplyViewColor(std::int32_t index);
    QLabel* Label(TStatusPanel panel) const { return StatusLabels[static_cast<std::size_t>(panel)]; }
    void SetStatus(TStatusPanel panel, const std::string& text);
    void SetStatusColor(TStatusPanel panel, TStatusColor color);
    void ShowStatus(TStatusPanel panel, bool on);
    void SetReady(const char* text, TStatusColor color);
    void ShowTemperature();
    void UpdateTriggerLabel();
    TCalibratorStatus ReadCalibratorStatus() const;
    // Standby before the link goes: the request is sent at once, the flag follows after the
    // instrument's pause, which the shutdown waits for (bounded).
    void EnterStandbyAndDisconnect();
    // The shutdown's autosave. An autosave file that the start could not read is moved aside first, to
    // "Autosave.cfg.damaged", and never overwritten: when it cannot be moved, nothing is written.
    void WriteAutosave();

    // Timers of the deferred start; QTimer children of the window.
    QTimer* DelayCreateView = nullptr;
    QTimer* SpareTimer = nullptr;
    QTimer* ClockTimer = nullptr;
    QTimer* LoadingTimer = nullptr;

    std::string DateText;
    int GaugeCount = 0;
    bool ShutdownDone = false;
    bool AutosaveEnabled = false;
    // The start found "Autosave.cfg" and could not recall it.
    bool AutosaveUnread = false;
    std::array<std::unique_ptr<TRangeView>, kViewCount> Views;
    std::array<TRangeViewWidget*, kViewCount> ViewWidgets{};
    std::int32_t ChannelCount = 0;
    int ChannelLayout = 0;
    std::int32_t ActiveViewIndex = 0;
    bool ViewMaximized = false;
    int SaveType = 0;
    int TouchType = 0;
    int S1PPort = 0;
    int TouchFormat = 0;
    int PaintMode = 2;
    bool PrintInverted = true;
    bool PrintTime = true;
    TMeasureUnitTables Units;
    // The window was placed before its frame was known (AwaitFrame).
    bool FitWhenFramed = false;

    TMenuPanel* LeftPanel = nullptr;
    TMenuPanel* RightPanel = nullptr;
    std::array<std::function<void()>, 8> LeftActions{};
    std::array<std::function<void()>, 8> RightActions{};
    std::function<int()> SystemDialog;
    std::int32_t RemoteMode = 0;
    TAreaPanel* KeyBarLeft = nullptr;
    TAreaPanel* KeyBarRight = nullptr;
    TAreaPanel* plGraphArea = nullptr;
    TAreaPanel* pnBottomBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    std::array<QLabel*, kStatusPanelCount> StatusLabels{};
    std::array<TStatusColor, kStatusPanelCount> StatusColors{};
};

} // namespace zorvat
