#include "dialogs/WaitUnit.h"

#include "controls/LbButton.h"
#include "instrument/ScannerUnit.h"
#include "model/Range.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace zorvat {

namespace {

QRect Row(int k, int s, int h, int width) {
    return QRect(s, k * h + (k + 1) * s, width - 2 * s, h);
}

bool IsCancelKey(const QKeyEvent& key) {
    // Ctrl+Break reaches Qt as Ctrl+Pause; some keyboards send the Cancel key itself.
    return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Cancel ||
           (key.key() == Qt::Key_Pause && key.modifiers().testFlag(Qt::ControlModifier));
}

} // namespace

TWaitGauge ReadWaitGauge(const TScanner* scanner) {
    TWaitGauge gauge;
    if (scanner == nullptr)
        return gauge;
    for (std::int32_t k = 0; k < scanner->GetCount(); ++k) {
        const auto* range = dynamic_cast<const TRange*>(scanner->GetItem(k));
        if (range == nullptr || !range->GetEnabled())
            continue;
        gauge.Maximum += range->GetPointCount();
        gauge.Progress += std::max(0, range->GetCurrentPoint());
    }
    return gauge;
}

TWaitGeometry WaitGeometry(int s, int h, int w10) {
    TWaitGeometry g;
    const int width = 2 * w10 + 3 * s;
    g.Form = QSize(width, 4 * s + 3 * h);
    g.Title = Row(0, s, h, width);
    g.Gauge = Row(1, s, h, width);
    g.Cancel = Row(2, s, h, width);
    return g;
}

// ---- The window ----

TWaitFrm::TWaitFrm(QWidget* owner, const std::string& title, std::function<void()> cancel)
    : TDialogBase(owner, "WaitFrm", title, false), Cancel(std::move(cancel)) {
    // The main window's gauge look.
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setStyleSheet(
        "QProgressBar { background: rgb(47, 47, 47); border: 1px solid rgb(68, 68, 68); }"
        "QProgressBar::chunk { background: rgb(128, 255, 128); }");

    btCancel = AddButton("btCancel", "Cancel", [this] { CancelSweep(); });

    IndicationTimer = new QTimer(this);
    IndicationTimer->setInterval(kTickMs);
    connect(IndicationTimer, &QTimer::timeout, this, [this] { IndicationTimerTimer(); });
    Init();
}

std::string TWaitFrm::Title() const {
    return TopPanel->text().toStdString();
}

bool TWaitFrm::IsTicking() const {
    return IndicationTimer->isActive();
}

void TWaitFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    const TWaitGeometry g = WaitGeometry(rows.Spacing, rows.FieldHeight, TextWidth(QString(10, QChar('H'))));
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    ProgressBar->setGeometry(g.Gauge);
    btCancel->setGeometry(g.Cancel);
    ApplyDialogMask(*this);
}

void TWaitFrm::IndicationTimerTimer() {
    const TWaitGauge gauge = ReadWaitGauge(GetScanner());
    // The maximum first: a progress above the old maximum would be clamped.
    ProgressBar->setMaximum(gauge.Maximum);
    ProgressBar->setValue(std::min(gauge.Progress, gauge.Maximum));
}

void TWaitFrm::CancelSweep() {
    if (Finished || !Cancel)
        return;
    // Once: the calibrator may close this window from inside the call.
    const std::function<void()> cancel = std::move(Cancel);
    Cancel = nullptr;
    cancel();
}

void TWaitFrm::Finish(int result) {
    if (Finished)
        return;
    Finished = true;
    Cancel = nullptr;
    IndicationTimer->stop();
    done(result);
}

bool TWaitFrm::event(QEvent* event) {
    // Every key belongs to this window while it is shown: no shortcut of another window takes one.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return TDialogBase::event(event);
}

void TWaitFrm::keyPressEvent(QKeyEvent* event) {
    if (IsCancelKey(*event))
        CancelSweep();
    event->accept(); // swallowed, whatever it is
}

void TWaitFrm::closeEvent(QCloseEvent* event) {
    // Only the end of the sweep closes the window; a close request from the window system cancels it.
    if (!Finished) {
        event->ignore();
        CancelSweep();
        return;
    }
    TDialogBase::closeEvent(event);
}

void TWaitFrm::showEvent(QShowEvent* event) {
    TDialogBase::showEvent(event);
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    if (!Finished)
        IndicationTimer->start();
}

void TWaitFrm::hideEvent(QHideEvent* event) {
    IndicationTimer->stop();
    TDialogBase::hideEvent(event);
}

// ---- The calibrator's sweep window ----

TCalSweepWindow::TCalSweepWindow(std::function<QWidget*()> owner) : Owner(std::move(owner)) {}

TCalSweepWindow::~TCalSweepWindow() {
    delete Window.data();
}

void TCalSweepWindow::Open(const std::string& title, std::function<void()> cancel) {
    // One window per sweep: a window left over from an earlier one goes.
    delete Window.data();
    auto* window = new TWaitFrm(Owner ? Owner() : nullptr, title, std::move(cancel));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowModality(Qt::ApplicationModal);
    Window = window;
    if (QWidget* owner = window->parentWidget())
        window->move(owner->geometry().center() - window->rect().center());
    window->show();
}

void TCalSweepWindow::Close(int result) {
    TWaitFrm* window = Window.data();
    if (window == nullptr)
        return;
    Window.clear();
    window->Finish(result);
    // Later: Close may be called from inside one of the window's own handlers.
    window->deleteLater();
}

} // namespace zorvat
