// The status bar of the main window and the sweep cycle: the instrument's readiness, trigger mode and
// standby, sweep time, temperature, serial number, EEPROM progress, correction switches, clock and gauge.
#include "app/MainFrm.h"
#include "app/MenuPanels.h"

#include "display/RangeViewWidget.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"
#include "platform/LanguageDM.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>

namespace zorvat {

namespace {

// "ddddd hh:mm": the short date, then hours and minutes.
std::string NowText() {
    const QDateTime now = QDateTime::currentDateTime();
    return (QLocale().toString(now.date(), QLocale::ShortFormat) + " " + now.toString("hh:mm")).toStdString();
}

QString Qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void TMainFrm::CreateStatusBar() {
    ProgressBar = new QProgressBar(pnBottomBar);
    ProgressBar->setRange(0, 10);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setStyleSheet(
        "QProgressBar { background: rgb(47, 47, 47); border: 1px solid rgb(68, 68, 68); }"
        "QProgressBar::chunk { background: rgb(68, 68, 68); }");
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* label = new QLabel(pnBottomBar);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        StatusLabels[static_cast<std::size_t>(i)] = label;
        SetStatusColor(static_cast<TStatusPanel>(i),
                       i == static_cast<int>(TStatusPanel::SystemCalFail) ||
                               i == static_cast<int>(TStatusPanel::Eeprom) ||
                               i == static_cast<int>(TStatusPanel::SaveScreen) ||
                               i == static_cast<int>(TStatusPanel::FactoryOff) ||
                               i == static_cast<int>(TStatusPanel::CorrectionOff)
                           ? kStatusRed
                           : kStatusGrey);
    }
    Label(TStatusPanel::Progress)->hide(); // the gauge stands in its place

    DateText = NowText();
    SetStatus(TStatusPanel::DataTime, DateText);
    SetStatus(TStatusPanel::SystemCalFail, Translate("System Cal Failure"));
    SetStatus(TStatusPanel::SaveScreen, Translate("Screen Shot"));
    SetStatus(TStatusPanel::FactoryOff, Translate("System Correction Off"));
    SetStatus(TStatusPanel::CorrectionOff, Translate("Correction Off"));
    SetStatus(TStatusPanel::Trigger, Translate("Standby"));
    SetStatus(TStatusPanel::SweepTime, SweepTimeText(0));
    SetStatus(TStatusPanel::Ready, Translate("Not Ready"));
    SetStatus(TStatusPanel::Serial, SerialText(0));
    SetStatus(TStatusPanel::Temperature, TemperatureText(0));

    for (TStatusPanel hidden : {TStatusPanel::Eeprom, TStatusPanel::SaveScreen, TStatusPanel::CorrectionOff,
                                TStatusPanel::SystemCalFail, TStatusPanel::FactoryOff})
        ShowStatus(hidden, false);
    ShowStatus(TStatusPanel::Trigger, true);
    if (!IsServiceMode()) {
        ShowStatus(TStatusPanel::SweepTime, false);
        if (!IsFactoryMode()) {
            ShowStatus(TStatusPanel::Temperature, false);
            ShowStatus(TStatusPanel::Serial, false);
        }
    }
    FitStatusPanels();
}

// ---- Panels ----

void TMainFrm::SetStatus(TStatusPanel panel, const std::string& text) {
    Label(panel)->setText(Qs(text));
}

void TMainFrm::SetStatusColor(TStatusPanel panel, TStatusColor color) {
    StatusColors[static_cast<std::size_t>(panel)] = color;
    QLabel* label = Label(panel);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(color.Red, color.Green, color.Blue));
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
}

void TMainFrm::ShowStatus(TStatusPanel panel, bool on) {
    if (panel == TStatusPanel::Progress)
        return;
    Label(panel)->setVisible(on);
    PlaceStatusPanels();
}

std::string TMainFrm::GetStatusText(TStatusPanel panel) const {
    return Label(panel)->text().toStdString();
}

bool TMainFrm::IsStatusShown(TStatusPanel panel) const {
    if (panel == TStatusPanel::Progress)
        return true;
    return Label(panel)->isVisibleTo(pnBottomBar);
}

TStatusColor TMainFrm::GetStatusColor(TStatusPanel panel) const {
    return StatusColors[static_cast<std::size_t>(panel)];
}

int TMainFrm::GetGauge() const {
    return ProgressBar->value();
}

bool TMainFrm::IsClockRunning() const {
    return ClockTimer != nullptr && ClockTimer->isActive();
}

void TMainFrm::FitStatusPanels() {
    const QFontMetrics metrics(Label(TStatusPanel::Ready)->font());
    const int blank = metrics.horizontalAdvance("  ") + 4;
    for (QLabel* label : StatusLabels)
        label->resize(metrics.horizontalAdvance(label->text()) + blank, label->height());
    PlaceStatusPanels();
}

void TMainFrm::PlaceStatusPanels() {
    if (ProgressBar == nullptr)
        return;
    const int h = pnBottomBar->height();
    // Border of the bar, then panels edge to edge.
    constexpr int border = 2;
    const int inner = std::max(0, h - 2 * border);
    int x = border;
    ProgressBar->setGeometry(x, border, inner, inner);
    x += inner;
    for (int i = 1; i < kLeftStatusPanels; ++i) {
        QLabel* label = StatusLabels[static_cast<std::size_t>(i)];
        if (label->isHidden())
            continue;
        label->setGeometry(x, border, label->width(), inner);
        x += label->width();
    }
    int right = pnBottomBar->width() - border;
    for (int i = kStatusPanelCount - 1; i >= kLeftStatusPanels; --i) {
        QLabel* label = StatusLabels[static_cast<std::size_t>(i)];
        if (label->isHidden())
            continue;
        right -= label->width();
        label->setGeometry(right, border, label->width(), inner);
    }
}

// ---- Instrument events ----

void TMainFrm::SetReady(const char* text, TStatusColor color) {
    SetStatus(TStatusPanel::Ready, Translate(text));
    FitStatusPanels();
    SetStatusColor(TStatusPanel::Ready, color);
}

void TMainFrm::ScannerReady(TObject* sender) {
    if (OnIntroClose)
        OnIntroClose();
    TScanner* scanner = GetScanner();
    if (scanner != nullptr && sender == static_cast<TObject*>(scanner)) {
        scanner->OnDisconnected = [this](TObject* s) { ScannerNotReady(s); };
        if (Device != nullptr)
            setWindowTitle(Qs(Device->GetFullTitle() + (Device->Emulated ? " (Demo Mode)" : "")));
    }
    SetReady("Ready", kStatusGrey);
    // The menu panels repaint here once they exist.
    if (ClockTimer != nullptr) {
        ClockTimer->disconnect(this);
        connect(ClockTimer, &QTimer::timeout, this, [this] { ClockTick(); });
        ClockTimer->start();
    }
    if (ScannerModule != nullptr) {
        ScannerModule->Stop();
        ScannerModule->Rebuild();
        ScannerModule->Start(0);
    }
}

void TMainFrm::ScannerLoading() {
    delete LoadingTimer;
    LoadingTimer = new QTimer(this);
    LoadingTimer->setSingleShot(true);
    LoadingTimer->setInterval(7000);
    connect(LoadingTimer, &QTimer::timeout, this, [this] { LoadingTimeout(); });
    LoadingTimer->start();
    SetStatus(TStatusPanel::Ready, Translate("Loading"));
    FitStatusPanels();
}

void TMainFrm::LoadingTimeout() {
    if (OnIntroClose)
        OnIntroClose();
    if (LoadingTimer != nullptr) {
        LoadingTimer->deleteLater();
        LoadingTimer = nullptr;
    }
    TScanner* scanner = GetScanner();
    if (scanner != nullptr && scanner->IsConnected())
        SetReady("Ready", kStatusGrey);
    else
        SetReady("Not Ready", kStatusRed);
}

void TMainFrm::ScannerNotReady(TObject* sender) {
    TScanner* scanner = GetScanner();
    if (scanner == nullptr || sender != static_cast<TObject*>(scanner))
        return;
    SetReady("Not Ready", kStatusRed);
}

void TMainFrm::UpdateTriggerLabel() {
    if (ScannerModule != nullptr) {
        if (auto text = TriggerModeText(ScannerModule->TriggerMode))
            SetStatus(TStatusPanel::Trigger, *text);
    }
    if (OnTriggerChange)
        OnTriggerChange();
}

void TMainFrm::ScannerStateChanged() {
    UpdateTriggerLabel();
    TScanner* scanner = GetScanner();
    if (scanner != nullptr && scanner->IsStandby()) {
        SetStatus(TStatusPanel::Trigger, Translate("Standby"));
        SetStatusColor(TStatusPanel::Trigger, kStatusRed);
    } else {
        SetStatusColor(TStatusPanel::Trigger, kStatusGrey);
    }
    ShowTemperature();
    FitStatusPanels();
    // The right panel's standby key reads "Run" while in standby.
    if (RightPanel != nullptr)
        RightPanel->update();
}

void TMainFrm::ScannerModuleChanged() {
    UpdateTriggerLabel();
    // Cable and distance settings change the distance-to-fault traces.
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        if (GetViewWidget(i) != nullptr && GetViewWidget(i)->isVisibleTo(plGraphArea))
            GetView(i)->ReprocessTraces();
    }
    TScanner* scanner = GetScanner();
    if (scanner != nullptr && scanner->IsStandby()) {
        SetStatus(TStatusPanel::Trigger, Translate("Standby"));
        SetStatusColor(TStatusPanel::Trigger, kStatusRed);
    } else {
        SetStatusColor(TStatusPanel::Trigger, kStatusGrey);
    }
    FitStatusPanels();
}

void TMainFrm::ShowTemperature() {
    TScanner* scanner = GetScanner();
    SetStatus(TStatusPanel::Temperature,
              TemperatureText(scanner != nullptr ? scanner->GetTemperature() : 0.0));
}

void TMainFrm::SweepDone() {
    if (ScannerModule != nullptr) {
        switch (ScannerModule->TriggerMode) {
        case TScannerModule::kTriggerContinuous:
            ScannerModule->Start(0);
            break;
        case TScannerModule::kTriggerSingle:
            ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
            break;
        default:
            break;
        }
    }
    if (!IsStarted())
        return;
    SetStatus(TStatusPanel::SweepTime, SweepTimeText(GetActiveView()->GetChannelRange().GetSweepTime()));
    for (auto& view : Views)
        view->SetShowSweepPointer(view->GetChannelRange().GetSweepTime() > 1000);
    ShowTemperature();
}

void TMainFrm::ClockTick() {
    DateText = NowText();
    SetStatus(TStatusPanel::DataTime, DateText);
    TScanner* scanner = GetScanner();
    if (scanner != nullptr && scanner->IsConnected() && scanner->GetState() == TScanner::kStateSweeping) {
        GaugeCount = NextGaugeCount(GaugeCount);
        ProgressBar->setValue(GaugeCount);
    } else {
        ProgressBar->setValue(0);
    }
}

TCalibratorStatus TMainFrm::ReadCalibratorStatus() const {
    return CalibratorStatus ? CalibratorStatus() : TCalibratorStatus{};
}

void TMainFrm::CalibratorChanged() {
    const TCalibratorStatus cal = ReadCalibratorStatus();
    if (cal.EepromBusy && (IsServiceMode() || IsFactoryMode())) {
        ShowStatus(TStatusPanel::Eeprom, true);
        SetStatus(TStatusPanel::Eeprom, EepromText(cal.EepromKind, cal.Progress));
        FitStatusPanels();
    } else {
        ShowStatus(TStatusPanel::Eeprom, false);
    }
    SetStatus(TStatusPanel::Serial, SerialText(cal.SerialNumber));
    ShowStatus(TStatusPanel::CorrectionOff, cal.UserCorrectionOff);
    ShowStatus(TStatusPanel::FactoryOff, cal.SystemCorrectionOff);
    if (OnCalStatusChange)
        OnCalStatusChange();
}

void TMainFrm::SystemCalChecked() {
    if (Device != nullptr && Device->Emulated)
        return;
    ShowStatus(TStatusPanel::SystemCalFail, ReadCalibratorStatus().SystemCalMissing);
}

void TMainFrm::RangeAlarm() {
    // The system beep of 880 Hz for 100 ms; Qt offers the desktop's bell.
    QApplication::beep();
}

} // namespace zorvat
