// The wait window of the calibrator's own sweeps (standards, frequency offset adjustment): the title, a
// gauge of the points measured so far and Cancel. It is a view: the calibrator starts the sweep, decides
// how it ended and closes the window; the window only shows the progress and asks to cancel. It runs
// without a nested event loop, application-modal, so the sweep's replies keep flowing meanwhile.
#pragma once

#include "calibration/CalibratorDM.h"
#include "dialogs/DialogBase.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

namespace zorvat {

class TLbButton;
class TScanner;

// What the gauge shows: the points of every enabled range of the scanner, and how far each got (the
// index of its last measured point). Read afresh at every tick: the calibrator enables its range after
// it has opened the window.
struct TWaitGauge {
    int Maximum = 0;
    int Progress = 0;
};
TWaitGauge ReadWaitGauge(const TScanner* scanner);

// Where the controls stand, from the spacing s, the field height h and the width w10 of ten "H".
struct TWaitGeometry {
    QSize Form;
    QRect Title;
    QRect Gauge;
    QRect Cancel;
};
TWaitGeometry WaitGeometry(int s, int h, int w10);

class TWaitFrm : public TDialogBase {
public:
    static constexpr int kTickMs = 20;

    // `title` is already translated. `cancel` is called at most once, by Cancel, Escape or Ctrl+Break.
    TWaitFrm(QWidget* owner, const std::string& title, std::function<void()> cancel);

    // The 20 ms tick: the gauge from the scanner's ranges.
    void IndicationTimerTimer();
    void UpdateValues() override { IndicationTimerTimer(); }
    // Cancel, Escape, Ctrl+Break.
    void CancelSweep();
    // The sweep has ended with `result`: the window closes with it as its result.
    void Finish(int result);

    const QProgressBar* Gauge() const { return ProgressBar; }
    TLbButton* CancelButton() const { return btCancel; }
    std::string Title() const;
    bool IsTicking() const;

protected:
    void ArrangeControls() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> Cancel;
    bool Finished = false;
    QProgressBar* ProgressBar = nullptr;
    TLbButton* btCancel = nullptr;
    QTimer* IndicationTimer = nullptr;
};

// The calibrator's sweep window: one wait window per sweep, owned by the widget `owner` gives (the main
// window; null: a window of its own). Start-up installs it with TCalibratorModule::SetSweepWindow and
// takes it away before the calibrator goes.
class TCalSweepWindow : public ICalSweepWindow {
public:
    explicit TCalSweepWindow(std::function<QWidget*()> owner = {});
    ~TCalSweepWindow() override;
    TCalSweepWindow(const TCalSweepWindow&) = delete;
    TCalSweepWindow& operator=(const TCalSweepWindow&) = delete;

    void Open(const std::string& title, std::function<void()> cancel) override;
    void Close(int result) override;

    // The window of the sweep under way; null between sweeps.
    TWaitFrm* Current() const { return Window.data(); }

private:
    std::function<QWidget*()> Owner;
    QPointer<TWaitFrm> Window;
};

} // namespace zorvat
