// The splash screen: a borderless window in the middle of the screen with the product logo, animated,
// while the program starts and looks for the instrument. It closes itself one second after the main
// window reports the instrument's state, at the latest ten seconds after it appeared, and frees itself.
// A modal window coming up meanwhile (a start-up error box) closes it at once: staying on top, it would
// cover the middle of that window.
#pragma once

#include <QPixmap>
#include <QWidget>

class QMovie;
class QTimer;

namespace zorvat {

class TMainFrm;

class TIntro : public QWidget {
public:
    static constexpr int kShowMs = 10000;
    static constexpr int kAfterReportMs = 1000;
    static constexpr int kSize = 315;

    // Shows itself at once; frees itself when it closes. main must outlive it or free it first.
    explicit TIntro(TMainFrm& main);
    ~TIntro() override;
    TIntro(const TIntro&) = delete;
    TIntro& operator=(const TIntro&) = delete;

    // The main window's report: close one second from now.
    void CloseSoon();
    const QTimer& GetTimer() const { return *Timer1; }
    // True while an external logo file is shown in place of the drawn one.
    bool HasLogoFile() const { return Logo != nullptr; }

    // The drawn logo at one step of its animation.
    static QPixmap DrawLogo(int phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();

    TMainFrm& Main;
    QTimer* Timer1 = nullptr;
    QTimer* Animation = nullptr;
    QMovie* Logo = nullptr;
    int Phase = 0;
};

} // namespace zorvat
