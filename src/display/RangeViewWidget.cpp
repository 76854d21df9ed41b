/*
 * Wraps one chart, edge to edge, in a channel window, relays the chart's clicks with the window as
 * sender, and keeps the window registered as the view's painter while it lives.
 */
#include "display/RangeViewWidget.h"

#include <QVBoxLayout>

namespace zorvat {

TRangeViewWidget::TRangeViewWidget(TRangeView& view, QWidget* parent)
    : QWidget(parent), View(view), Chart(new TDrawingPlane(view, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Chart);
    Chart->OnMouseDown = [this](Qt::MouseButton, QPoint) {
        if (OnChartMouseDown)
            OnChartMouseDown(this);
    };
    Chart->OnDblClick = [this] {
        if (OnChartDoubleClick)
            OnChartDoubleClick(this);
    };
    View.SetPainter(this);
}

TRangeViewWidget::~TRangeViewWidget() {
    // Clears only its own registration, so another window's stays in place.
    if (View.GetPainter() == this)
        View.SetPainter(nullptr);
}

void TRangeViewWidget::SetActive(bool on) {
    Chart->SetActiveFrame(on);
}

} // namespace zorvat
