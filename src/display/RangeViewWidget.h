// The window of one channel: hosts the channel's chart and is the channel view's painter, so the view's
// repaint throttle reaches the screen through Qt's paint cycle. The main window creates four, hooks their
// events and places the ones its layout shows.
#pragma once

#include "display/DrawingPlaneFrame.h"
#include "model/RangeViewFrame.h"

#include <QWidget>

#include <functional>

namespace zorvat {

class TRangeViewWidget : public QWidget, public IRangeViewPainter {
public:
    // view: the channel view (not owned; it outlives the window). The window installs itself as the
    // view's painter and takes itself out again when destroyed.
    explicit TRangeViewWidget(TRangeView& view, QWidget* parent = nullptr);
    ~TRangeViewWidget() override;
    TRangeViewWidget(const TRangeViewWidget&) = delete;
    TRangeViewWidget& operator=(const TRangeViewWidget&) = delete;

    TRangeView& GetView() const { return View; }
    TDrawingPlane& GetChart() const { return *Chart; }

    // The frame of the active channel, drawn by the chart while two or more channels are shown.
    void SetActive(bool on);
    bool GetActive() const { return Chart->GetActiveFrame(); }

    // ---- IRangeViewPainter ----
    // Repaints apply once the window sits in a parent (the main window's graph area).
    bool HasParent() const override { return parentWidget() != nullptr; }
    void InvalidateChart() override { Chart->Invalidate(); }
    // An invalidation that the paint cycle has not served yet: repainting again now would pile up.
    bool IsPaintPending() const override { return Chart->IsUpdatePending(); }

    // The chart's mouse-down and double click, with this window as sender: the main window makes the
    // channel the active one and toggles the maximised view.
    std::function<void(TRangeViewWidget* sender)> OnChartMouseDown;
    std::function<void(TRangeViewWidget* sender)> OnChartDoubleClick;

private:
    TRangeView& View;
    TDrawingPlane* Chart; // child widget, freed with the window
};

} // namespace zorvat
