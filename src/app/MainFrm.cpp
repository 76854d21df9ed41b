/*
 * Builds and runs the analyzer's main window: four coloured panels placed by PlaceBars, and
 * channel views created later by a single-shot timer. Construction sets up only the panels, menus
 * and scanner events. DelayCreateViewTimer then creates each view and its chart, applies the first
 * layout, recalls the autosave file and connects the scanner. SetChannelLayout, SetChannelCount
 * and SetActiveView call one another to keep the count within the layout and the active index
 * within the count, and they stop and restart the scanner around count changes. Shutdown runs
 * once, from closeEvent or the destructor; window placement waits until the window manager has
 * framed the window.
 */
#include "app/MainFrm.h"

#include "app/MainLayout.h"
#include "calibration/CalKitsDM.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <locale>

namespace zorvat {

namespace {

constexpr int kBarWidth = 165;
constexpr int kBottomBarHeight = 27;
// The graph area's minimum side; it is also the key bars' first height and the bottom bar's first
// width.
constexpr int kGraphMinimum = 400;
// Unreadable autosave files kept side by side before the program stops writing new ones.
constexpr int kMaxDamagedAutosaves = 99;

// Fills the background with one solid colour; setAutoFillBackground is what makes the palette's
// Window colour get drawn.
void Paint(QWidget& w, int red, int green, int blue) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(red, green, blue));
    w.setPalette(p);
    w.setAutoFillBackground(true);
}

} // namespace

TAreaPanel::TAreaPanel(QWidget* parent, int red, int green, int blue) : QWidget(parent) {
    Paint(*this, red, green, blue);
}

void TAreaPanel::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so the new size is in place when OnResize runs.
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

// ---- Construction ----

TMainFrm::TMainFrm(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Network Analyzer");
    Paint(*this, 103, 103, 103);
    KeyBarLeft = new TAreaPanel(this, 15, 15, 15);
    KeyBarRight = new TAreaPanel(this, 15, 15, 15);
    plGraphArea = new TAreaPanel(this, 47, 47, 47);
    pnBottomBar = new TAreaPanel(this, 47, 47, 47);
    KeyBarLeft->setObjectName("KeyBarLeft");
    KeyBarRight->setObjectName("KeyBarRight");
    KeyBarRight->setFocusPolicy(Qt::StrongFocus);
    plGraphArea->setObjectName("plGraphArea");
    pnBottomBar->setObjectName("pnBottomBar");
    KeyBarLeft->resize(kBarWidth, kGraphMinimum);
    KeyBarRight->resize(kBarWidth, kGraphMinimum);
    pnBottomBar->resize(kGraphMinimum, kBottomBarHeight);

    // The views are built from the event loop 10 ms later, not in the constructor; FormCreate runs
    // first, so the panels, menus and scanner hooks exist by then.
    DelayCreateView = new QTimer(this);
    DelayCreateView->setSingleShot(true);
    DelayCreateView->setInterval(10);
    connect(DelayCreateView, &QTimer::timeout, this, [this] { DelayCreateViewTimer(); });
    DelayCreateView->start();

    FormCreate();
}

TMainFrm::~TMainFrm() {
    Shutdown();
}

void TMainFrm::FormCreate() {
    // Numbers in files and on the wire never follow the user's locale: the core formats them itself,
    // and the C library's numeric locale stays "C" so that nothing else can slip a comma in.
    std::setlocale(LC_NUMERIC, "C");
    CreateStatusBar();
    HookScannerEvents();
    // Preset installs the same sweep-end handler again after it stops the module;
    // UnhookScannerEvents clears it.
    if (ScannerModule != nullptr)
        ScannerModule->OnSweepEnd = [this](TObject*, ScannerControl*) { SweepDone(); };
    resize(800, 600);
    ChannelLayout = 0;
    ChannelCount = 0;
    ActiveViewIndex = 0;
    ViewMaximized = false;
    SaveType = 0;
    TouchType = 0;
    S1PPort = 0;
    TouchFormat = 0;
    PaintMode = 2;
    PrintInverted = true;
    PrintTime = true;
    CreateMenuPanels();
    PlaceBars();
}

void TMainFrm::HookScannerEvents() {
    TScanner* scanner = GetScanner();
    if (scanner == nullptr)
        return;
    scanner->OnConnected = [this](TObject* sender) { ScannerReady(sender); };
    scanner->OnDisconnected = [this](TObject* sender) { ScannerNotReady(sender); };
    scanner->OnNotice = [this](TObject*) { ScannerLoading(); };
    scanner->OnStatusChange = [this](TObject*, int) { ScannerStateChanged(); };
    // Link errors go through ReportInstrumentError, which uses the ReportLinkError hook when one
    // is set.
    scanner->OnLinkError = [this](TObject*, const std::string& message) { ReportInstrumentError(message); };
    scanner->OnBeep = [](TObject*) { QApplication::beep(); };
    if (ScannerModule != nullptr)
        ScannerModule->OnChange = [this](TObject*, std::optional<int>) { ScannerModuleChanged(); };
}

void TMainFrm::ReportInstrumentError(const std::string& message) {
    if (ReportLinkError) {
        ReportLinkError(message);
        return;
    }
    // The box deletes itself on close and is shown without waiting, so a link error does not hold
    // up the event loop.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(message),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// Clears each handler that HookScannerEvents and FormCreate set, so no scanner callback reaches a
// window that is being torn down.
void TMainFrm::UnhookScannerEvents() {
    if (TScanner* scanner = GetScanner()) {
        scanner->OnConnected = nullptr;
        scanner->OnDisconnected = nullptr;
        scanner->OnNotice = nullptr;
        scanner->OnStatusChange = nullptr;
        scanner->OnLinkError = nullptr;
        scanner->OnBeep = nullptr;
    }
    if (ScannerModule != nullptr) {
        ScannerModule->OnSweepEnd = nullptr;
        ScannerModule->OnChange = nullptr;
    }
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceBars();
    FitOnceFramed();
}

// The bottom bar spans the foot of the window, the key bars sit at the sides above it, and the
// graph area lies between them; a bar with zero size falls back to its default. For example, an
// 800x600 window with 165-pixel bars and a 27-pixel bottom bar gives a 470x573 graph area at x
// 165.
void TMainFrm::PlaceBars() {
    const int W = width();
    const int H = height();
    const int bottom = pnBottomBar->height() > 0 ? pnBottomBar->height() : kBottomBarHeight;
    pnBottomBar->setGeometry(0, H - bottom, W, bottom);
    const int left = KeyBarLeft->width() > 0 ? KeyBarLeft->width() : kBarWidth;
    const int right = KeyBarRight->width() > 0 ? KeyBarRight->width() : kBarWidth;
    // The graph area keeps at least 400 by 400 pixels beside the bars.
    setMinimumSize(left + right + kGraphMinimum, kGraphMinimum + bottom);
    KeyBarLeft->setGeometry(0, 0, left, H - bottom);
    KeyBarRight->setGeometry(W - right, 0, right, H - bottom);
    // std::max keeps the width from going negative while the window is still narrower than its new
    // minimum.
    plGraphArea->setGeometry(left, 0, std::max(0, W - left - right), H - bottom);
    PlaceStatusPanels();
}

// ---- Deferred start ----

void TMainFrm::DelayCreateViewTimer() {
    DelayCreateView->stop();
    // Nothing is built once IsStarted reports true or Shutdown has run.
    if (IsStarted() || ShutdownDone)
        return;
    // The window takes no input while the views are built and the autosave is recalled; it is
    // enabled again at the end.
    setEnabled(false);
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Every view slot is filled and its chart is created hidden; SetChannelCount decides which
        // charts are shown.
        Views[k] = std::make_unique<TRangeView>(this);
        auto* widget = new TRangeViewWidget(*Views[k], plGraphArea);
        widget->setObjectName(QString("View%1").arg(i));
        widget->hide();
        widget->OnChartMouseDown = [this](TRangeViewWidget* w) { ViewClick(w); };
        widget->OnChartDoubleClick = [this](TRangeViewWidget*) { ToggleViewMaximized(); };
        ViewWidgets[k] = widget;
        Views[k]->OnChange = [](TObject*) {}; // ActiveViewChanged: nothing to follow yet
        Views[k]->GetChannelRange().OnSweepIncomplete = [this](TObject*) { RangeAlarm(); };
    }
    HookMenuPanels();
    plGraphArea->OnResize = [this] { LayoutViews(); };
    // The order matters: the count is clamped to the layout's view count, and the active index is
    // clamped to the count.
    SetChannelLayout(0);
    SetChannelCount(1);
    SetActiveView(0);
    if (ViewProperties != nullptr)
        ViewProperties->OnChange = [this](TObject*) { ViewPropertiesChanged(); };
    if (Device != nullptr)
        setWindowTitle(QString::fromStdString(Device->GetFullTitle()));
    if (PowerMeter != nullptr)
        PowerMeter->OnChange = [](TObject*) {}; // PowerMeterChanged: nothing shows the sensor yet
    if (CalKitsModule != nullptr)
        CalKitsModule->OnChange = [](TObject*) {}; // CalKitsChanged: nothing shows the kits yet
    // The calibrator's change and EEPROM-done events are hooked here once the calibrator exists.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));

    const std::string autosave = AutosavePath();
    std::error_code ec;
    // An existing autosave file turns autosave on even when it cannot be read. A failed read marks
    // the file unread, so WriteAutosave moves it aside instead of writing over it. When there is
    // no file, autosave stays off.
    if (std::filesystem::is_regular_file(autosave, ec)) {
        try {
            RecallState(autosave);
        } catch (const std::exception& e) {
            AutosaveUnread = true;
            ReportFileError(e.what());
        }
        AutosaveEnabled = true;
    } else {
        AutosaveEnabled = false;
    }

    // Run once by hand so that the status and display reflect the state after the recall.
    ScannerStateChanged();
    CalibratorChanged();
    ViewPropertiesChanged();

    SpareTimer = new QTimer(this);
    ClockTimer = new QTimer(this);
    ClockTimer->setInterval(1000);

    // The scanner connects last, after every view and handler exists.
    if (TScanner* scanner = GetScanner())
        scanner->Connect();
    setEnabled(true);
}

// ---- Shutdown ----

void TMainFrm::Shutdown() {
    // Idempotent, because both closeEvent and the destructor call it.
    if (ShutdownDone)
        return;
    ShutdownDone = true;
    if (ScannerModule != nullptr)
        ScannerModule->Stop();
    delete SpareTimer;
    SpareTimer = nullptr;
    delete ClockTimer;
    ClockTimer = nullptr;
    delete LoadingTimer;
    LoadingTimer = nullptr;
    DelayCreateView->stop();

    // Written before anything is unhooked or freed, while the views still hold their state.
    if (AutosaveEnabled)
        WriteAutosave();

    if (CalKitsModule != nullptr)
        CalKitsModule->OnChange = nullptr;
    plGraphArea->OnResize = nullptr;
    if (ViewProperties != nullptr)
        ViewProperties->OnChange = nullptr;
    // Scanner events are unhooked first, so callbacks that arrive during the standby wait below
    // never reach the window.
    UnhookScannerEvents();

    EnterStandbyAndDisconnect();

    if (PowerMeter != nullptr) {
        if (PowerMeter->State != TPowerMeter::kStateNotReady)
            PowerMeter->Disconnect();
        PowerMeter->OnChange = nullptr;
    }

    // Each range's handlers are cleared before its chart and view are freed.
    for (std::size_t k = 0; k < Views.size(); ++k) {
        if (!Views[k])
            continue;
        Views[k]->OnChange = nullptr;
        TRange& range = Views[k]->GetChannelRange();
        range.OnChange = nullptr;
        range.OnScanState = nullptr;
        range.OnParamChange = nullptr;
        range.OnPointMeasured = nullptr;
        range.OnSweepComplete = nullptr;
        range.OnSweepIncomplete = nullptr;
        range.OnDataBatch = nullptr;
        // The chart goes first: it paints what the view holds.
        delete ViewWidgets[k];
        ViewWidgets[k] = nullptr;
        Views[k]->SetPainter(nullptr);
        Views[k].reset();
    }
    ChannelCount = 0;
    ChannelLayout = 0;
    ActiveViewIndex = 0;
}

// An unreadable autosave file is first moved aside under a numbered .damaged name. If that fails,
// the method returns without writing, so the kept file is not replaced.
void TMainFrm::WriteAutosave() {
    if (AutosaveUnread) {
        const std::string path = AutosavePath();
        // Numbered, never over an earlier one: a kept file may hold a calibration worth hours.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            try {
                const std::string aside = MoveAsideNumbered(path, ".damaged", kMaxDamagedAutosaves);
                Diag("files", DiagLevel::Warning,
                     "The unreadable autosave file is kept as \"" + aside + "\"");
            } catch (const EFileError& e) {
                ReportFileError(std::string(e.what()) + "; it is kept and no new autosave is written");
                return;
            }
        }
        AutosaveUnread = false;
    }
    // A failed write leaves the previous "Autosave.cfg", with its calibration, as it was.
    try {
        SaveState("Autosave.cfg");
    } catch (const std::exception& e) {
        ReportFileError(e.what());
    }
}

// Puts a connected scanner into standby and waits for its completion callback, bounded by the
// timer, before it disconnects.
void TMainFrm::EnterStandbyAndDisconnect() {
    TScanner* scanner = GetScanner();
    if (scanner == nullptr)
        return;
    if (scanner->IsConnected()) {
        bool done = false;
        QEventLoop wait;
        scanner->SetStandby(true, [&] {
            done = true;
            wait.quit();
        });
        // Bounded: a scanner that never reports still goes down after twice the instrument's pause.
        QTimer::singleShot(2 * TScanner::kCommandPauseMs, &wait, &QEventLoop::quit);
        // The callback may already have run inside SetStandby. In that case the loop is skipped,
        // because a quit called before exec would not end it. User input is held back during the
        // wait.
        if (!done && scanner->IsConnected())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    scanner->Disconnect();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

// Turning autosave off also deletes the existing file; errors are swallowed through ec.
void TMainFrm::SetAutosave(bool on) {
    AutosaveEnabled = on;
    if (on)
        return;
    std::error_code ec;
    std::filesystem::remove(AutosavePath(), ec);
}

std::string TMainFrm::AutosavePath() {
    return DataPath("State/Autosave.cfg");
}

void TMainFrm::SaveState(const std::string& path) {
    // Without a StateSaver the call only logs, so WriteAutosave and the Files dialog see no error.
    if (StateSaver)
        StateSaver(path);
    else
        Diag("files", DiagLevel::Info, "State files are not written yet: \"" + path + "\" skipped");
}

void TMainFrm::RecallState(const std::string& path) {
    if (StateRecaller)
        StateRecaller(path);
    else
        Diag("files", DiagLevel::Info, "State files are not read yet: \"" + path + "\" skipped");
}

// ---- Channels ----

int TMainFrm::GetLayoutViewCount() const {
    return LayoutViewCount(ChannelLayout);
}

void TMainFrm::SetChannelLayout(int layout) {
    // Out-of-range layouts are clamped. If the new layout holds fewer views than there are
    // channels, the count drops and SetChannelCount lays the views out; otherwise only the layout
    // is redone.
    ChannelLayout = std::clamp(layout, 0, kLayoutCount - 1);
    if (GetLayoutViewCount() < ChannelCount)
        SetChannelCount(GetLayoutViewCount());
    else
        LayoutViews();
}

void TMainFrm::SetChannelCount(std::int32_t count) {
    // Clamped to the range from 1 to the layout's view count. For example, 5 under a four-view
    // layout becomes 4, and an active index of 4 then drops to 3.
    count = std::clamp(count, 1, GetLayoutViewCount());
    ChannelCount = count;
    if (count - 1 < ActiveViewIndex)
        SetActiveView(count - 1);
    bool restart = false;
    // A running sweep is stopped while channels are enabled or disabled. The module is then
    // rebuilt, and it restarts only if it was running and not on hold.
    if (ScannerModule != nullptr && ScannerModule->TriggerMode != TScannerModule::kTriggerHold) {
        ScannerModule->Stop();
        restart = true;
    }
    for (std::int32_t r = 0; r < kViewCount; ++r) {
        TRangeViewWidget* widget = GetViewWidget(r);
        if (widget == nullptr)
            continue;
        // When maximised, only the active view is shown; otherwise the first ChannelCount views
        // are shown. The range of a hidden view is disabled, so it is not swept.
        const bool shown = ViewMaximized ? r == ActiveViewIndex : r < ChannelCount;
        widget->setVisible(shown);
        if (shown)
            ApplyViewColor(r);
        GetView(r)->GetChannelRange().SetEnabled(shown);
    }
    LayoutViews();
    if (ScannerModule != nullptr) {
        ScannerModule->Rebuild();
        if (restart)
            ScannerModule->Start(0);
    }
}

void TMainFrm::SetActiveView(std::int32_t index) {
    // Before the first SetChannelCount the count is 0, and the index clamps to 0.
    ActiveViewIndex = std::clamp(index, 0, std::max(ChannelCount - 1, 0));
    // When maximised, the newly active view must replace the one shown, so visibility is worked
    // out again.
    if (ViewMaximized)
        SetChannelCount(ChannelCount);
    for (std::int32_t r = 0; r < kViewCount; ++r) {
        if (GetView(r) == nullptr)
            continue;
        // Each range's OnParamChange is cleared, so only the active range has one afterwards.
        GetView(r)->GetChannelRange().OnParamChange = nullptr;
        if (GetViewWidget(r)->isVisibleTo(plGraphArea)) {
            ApplyViewColor(r);
            GetView(r)->RequestRepaint();
        }
    }
    // ActiveRangeChanged: nothing follows the active range's settings yet.
    if (GetActiveView() != nullptr)
        GetActiveView()->GetChannelRange().OnParamChange = [](TObject*) {};
}

void TMainFrm::ApplyViewColor(std::int32_t index) {
    TRangeViewWidget* widget = GetViewWidget(index);
    const bool active = index == ActiveViewIndex;
    // The active view gets the lighter grey, the same colour as the main window; the others get a
    // darker grey.
    Paint(*widget, active ? 103 : 68, active ? 103 : 68, active ? 103 : 68);
    // The chart frames the active channel only while it is not the only one shown.
    widget->SetActive(active && ChannelCount > 1 && !ViewMaximized);
}

void TMainFrm::SetViewMaximized(bool on) {
    if (on == ViewMaximized)
        return;
    ViewMaximized = on;
    SetChannelCount(ChannelCount);
}

void TMainFrm::ToggleViewMaximized() {
    // Ignored in layout 0; otherwise each double-click switches between maximised and normal.
    if (ChannelLayout != 0)
        SetViewMaximized(!ViewMaximized);
}

void TMainFrm::ViewClick(TRangeViewWidget* view) {
    // The keyboard focus leaves the chart for the menu bar, so keys drive the menus.
    KeyBarRight->setFocus();
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        if (view != nullptr && GetViewWidget(i) == view)
            SetActiveView(i);
    }
}

void TMainFrm::LayoutViews() {
    // Placing the views must not come back here through the area's resize.
    auto handler = std::move(plGraphArea->OnResize);
    plGraphArea->OnResize = nullptr;
    const auto rects = ComputeLayoutRects(ChannelLayout, ViewMaximized, ActiveViewIndex, plGraphArea->width(),
                                          plGraphArea->height());
    // Only the first ChannelCount widgets are placed. When maximised, the active widget is placed
    // again from its own rectangle, which may lie beyond that count.
    for (std::int32_t i = 0; i < ChannelCount && i < kViewCount; ++i) {
        const TLayoutRect& r = rects[static_cast<std::size_t>(i)];
        if (TRangeViewWidget* widget = GetViewWidget(i))
            widget->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    }
    if (ViewMaximized) {
        const TLayoutRect& r = rects[static_cast<std::size_t>(ActiveViewIndex)];
        if (TRangeViewWidget* widget = GetViewWidget(ActiveViewIndex))
            widget->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    }
    // After Shutdown the handler stays cleared.
    if (!ShutdownDone)
        plGraphArea->OnResize = std::move(handler);
}

void TMainFrm::RepaintVisibleViews() {
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        if (GetViewWidget(i) != nullptr && GetViewWidget(i)->isVisibleTo(plGraphArea))
            GetView(i)->RequestRepaint();
    }
}

// Applies the button font to the bottom bar and the status labels, and sizes the bar to the font
// height plus 8 pixels. It then applies the full-screen setting and places everything again.
void TMainFrm::ViewPropertiesChanged() {
    if (ViewProperties != nullptr) {
        QFont font = pnBottomBar->font();
        font.setFamily(QString::fromStdString(ViewProperties->GetButtonFontName()));
        font.setPointSize(ViewProperties->GetButtonFontSize());
        pnBottomBar->setFont(font);
        for (QLabel* label : StatusLabels)
            label->setFont(font);
    }
    FitStatusPanels();
    const QFontMetrics metrics(pnBottomBar->font());
    const int height = metrics.height() + 8;
    pnBottomBar->resize(pnBottomBar->width(), height);
    if (ViewProperties != nullptr)
        SetFullScreen(ViewProperties->FullScreen);
    RepaintVisibleViews();
    FitMenuBars();
    PlaceBars();
}

// On leaving full screen, a window that is not maximised is fitted to the work area: at least
// seven rows plus the bottom bar tall, no larger than the screen allows, and centred.
void TMainFrm::SetFullScreen(bool on) {
    if (on) {
        if (!isFullScreen())
            showFullScreen();
        return;
    }
    if (isFullScreen())
        showNormal();
    // A maximised window already fills the work area; resizing it would take it out of that state.
    if (isMaximized())
        return;
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect work = screen->availableGeometry();
    const QSize frame = FrameExtra();
    const QFontMetrics metrics(pnBottomBar->font());
    // For example, a 15-pixel font gives max(30, 40) + 4 = 44 pixels, so seven rows take 308
    // pixels plus the bottom bar.
    const int row = std::max(2 * metrics.height(), 40) + 4;
    const int h =
        std::min(std::max(7 * row + pnBottomBar->height(), height()), work.height() - frame.height());
    const int w = std::min(width(), work.width() - frame.width());
    resize(w, h);
    move(work.left() + (work.width() - w - frame.width()) / 2,
         work.top() + (work.height() - h - frame.height()) / 2);
    AwaitFrame();
}

QSize TMainFrm::FrameExtra() const {
    // Zero before the window manager has framed the window; any negative part is clamped to 0.
    const QSize extra = frameGeometry().size() - geometry().size();
    return {std::max(extra.width(), 0), std::max(extra.height(), 0)};
}

// The requested place is clamped onto the screen that holds its framed centre. For example, with a
// 1920x1080 work area and no side frame, a 400-pixel-wide place at left 1800 moves to left 1520.
void TMainFrm::PlaceWindow(const QRect& place) {
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0)
        return;
    const QSize frame = FrameExtra();
    QScreen* screen = QGuiApplication::screenAt(QRect(place.topLeft(), place.size() + frame).center());
    if (screen == nullptr)
        screen = this->screen();
    if (screen == nullptr) {
        resize(place.size());
        move(place.topLeft());
        return;
    }
    const QRect work = screen->availableGeometry();
    const int w = std::clamp(place.width(), 1, std::max(work.width() - frame.width(), 1));
    const int h = std::clamp(place.height(), 1, std::max(work.height() - frame.height(), 1));
    const int left =
        std::max(std::min(place.left(), work.left() + work.width() - w - frame.width()), work.left());
    const int top =
        std::max(std::min(place.top(), work.top() + work.height() - h - frame.height()), work.top());
    resize(w, h);
    move(left, top);
    AwaitFrame();
}

void TMainFrm::AwaitFrame() {
    // Before the window manager has framed the window its frame reads as nothing: the place fitted
    // without it would put the title bar or the status bar off the screen once the frame comes.
    FitWhenFramed = FrameExtra().isEmpty();
    if (!FitWhenFramed)
        return;
    // Tries again at 200 ms and at 1 s. FitOnceFramed also runs on move and resize, and it clears
    // the flag at the first framed call, so the window is fitted only once.
    for (const int ms : {200, 1000})
        QTimer::singleShot(ms, this, [this] { FitOnceFramed(); });
}

void TMainFrm::FitOnceFramed() {
    if (!FitWhenFramed || FrameExtra().isEmpty())
        return;
    FitWhenFramed = false;
    PlaceWindow(QRect(pos(), size()));
}

void TMainFrm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOnceFramed();
}

// Returns to defaults the layout, the channels, every view, the save and Touchstone settings, the
// system impedance, the scanner and, in service mode, the synthesizers. It ends with a fresh
// scanner start.
void TMainFrm::Preset() {
    SetChannelLayout(0);
    SetViewMaximized(false);
    SetChannelCount(1);
    SetRemoteMode(0);
    if (isHidden())
        show();
    SetActiveView(0);
    for (auto& view : Views) {
        if (view)
            view->Preset();
    }
    SaveType = 0;
    TouchType = 0;
    TouchFormat = 0;
    if (CalKitsModule != nullptr && CalKitsModule->GetKits() != nullptr) {
        TCalKit* kit = CalKitsModule->GetKits()->GetSelectedKit();
        // The system impedance is taken from the load standard's offset impedance in the selected
        // kit.
        CalKitsModule->SetSystemZ0(kit->GetStandard(kStdLoad)->GetOffsetZ0());
    }
    // The calibrator's preset runs here once the calibrator exists.
    if (ScannerModule != nullptr) {
        // The module is stopped before its sweep-end handler is set again and standby is left; the
        // module's Preset and Start come last.
        ScannerModule->Stop();
        ScannerModule->OnSweepEnd = [this](TObject*, ScannerControl*) { SweepDone(); };
        if (TScanner* scanner = GetScanner(); scanner != nullptr && scanner->IsStandby())
            scanner->SetStandby(false);
    }
    if (IsServiceMode() && Device != nullptr) {
        if (Device->ModelIndex == kModelKT3 && SynthesizerLV != nullptr)
            SynthesizerLV->SetDefaults();
        if (Device->ModelIndex == kModelKT90 && SynthesizerLV90 != nullptr)
            SynthesizerLV90->SetDefaults();
    }
    if (ScannerModule != nullptr) {
        ScannerModule->Preset();
        ScannerModule->Start(0);
    }
}

} // namespace zorvat
