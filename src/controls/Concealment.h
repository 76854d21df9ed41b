// A dialog out of sight while a window it opened runs (a pick list, a child dialog, a calibration sweep
// behind the wait window), and back when that ends, whichever way it ends: at the place it had, in front
// and active. Every dialog that steps aside for a child does it through this one class.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace zorvat {

class TConcealment {
public:
    // Hides the dialog at once.
    explicit TConcealment(QWidget& dialog);
    // Reveals it, unless that was done already or the dialog is gone.
    ~TConcealment();
    TConcealment(const TConcealment&) = delete;
    TConcealment& operator=(const TConcealment&) = delete;

    // Shows the dialog again; later calls do nothing.
    void Reveal();
    // Leaves the dialog hidden for good: it is being destroyed.
    void Abandon() { concealed_ = false; }

private:
    QPointer<QWidget> dialog_;
    QPoint place_;
    bool concealed_ = false;
};

} // namespace zorvat
