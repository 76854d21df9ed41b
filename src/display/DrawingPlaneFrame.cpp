#include "display/DrawingPlaneFrame.h"

#include "analysis/MarkersUnit.h"
#include "display/ChartMouse.h"
#include "display/ChartWords.h"
#include "display/ViewPropertiesDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace zorvat {

namespace {

constexpr std::int32_t kWorkInset = 4; // pixels between the client edge and the work rectangle

// A display width as the chart uses it: truncated toward zero.
std::int32_t PenWidth(double width) {
    return std::isfinite(width) ? static_cast<std::int32_t>(ClampToRange(width, -1.0, 100.0)) : 0;
}

} // namespace

TDrawingPlane::TDrawingPlane(TRangeView& view, QWidget* parent)
    : QWidget(parent), View(view), Range(view.GetRange()), Mouse(std::make_unique<TChartMouse>(*this, view)) {
    // Every pixel is painted by the pipeline.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Hovering shows hints and cursors without a button held.
    setMouseTracking(true);
    // Every chart shows the words of the current language.
    TranslateChartWords();
}

TDrawingPlane::~TDrawingPlane() = default;

void TDrawingPlane::Invalidate() {
    // A hidden widget gets no paint event: nothing is pending then.
    UpdatePending = isVisible();
    update();
}

void TDrawingPlane::SetActiveFrame(bool on) {
    if (on == ActiveFrame)
        return;
    ActiveFrame = on;
    update();
}

void TDrawingPlane::paintEvent(QPaintEvent* event) {
    (void)event;
    UpdatePending = false;
    ++PaintCount;
    if (BackBuffer.size() != size())
        BackBuffer = QImage(size(), QImage::Format_RGB32);
    PaintTo(BackBuffer, BackBuffer.rect());
    LastOnScreen = true;
    QPainter painter(this);
    painter.drawImage(0, 0, BackBuffer);
}

void TDrawingPlane::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(event->button(), p);
    Mouse->MouseDown(event->button(), p.x(), p.y());
}

void TDrawingPlane::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Mouse->MouseMove(p.x(), p.y());
}

void TDrawingPlane::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Mouse->MouseUp(event->button(), p.x(), p.y());
}

void TDrawingPlane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick)
        OnDblClick();
    // The second press of a double click is a press as well, so its release runs as a click.
    mousePressEvent(event);
}

void TDrawingPlane::leaveEvent(QEvent* event) {
    (void)event;
    Mouse->Leave();
}

void TDrawingPlane::SetHoverCursor(std::int32_t kind) {
    setCursor(CursorForKind(kind));
}

TChartLayout TDrawingPlane::GetLayout() const {
    return TChartLayout{GraphRect, StimulusRect, LineHeight, CharWidth, ValueLabelWidth};
}

QImage TDrawingPlane::Render(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    PaintTo(image, image.rect());
    LastImage = image;
    LastOnScreen = false;
    return image;
}

void TDrawingPlane::PaintTo(QPainter& painter, const QRect& area) {
    // The pixel rules hold in an image; the device gets the finished picture.
    const QImage image = Render(area.size());
    painter.drawImage(area.topLeft(), image);
}

void TDrawingPlane::PaintTo(QImage& image, const QRect& area) {
    if (image.isNull() || area.isEmpty())
        return;
    TChartCanvas canvas(image, area);
    PaintBoxPaint(canvas);
}

// ---- Paint pipeline ----

void TDrawingPlane::PaintBoxPaint(TChartCanvas& canvas) {
    const TViewProperties& props = CurrentViewProperties();
    DataWidth = PenWidth(props.GetDataWidth());
    MemoryWidth = PenWidth(props.GetMemoryWidth());
    GridWidth = PenWidth(props.GetGridWidth());
    Range = View.GetRange();
    // Mappings of the last paint belong to its grid and data.
    Columns.Range = nullptr;
    CurveTrace = nullptr;
    const QRect client(0, 0, canvas.Width(), canvas.Height());

    canvas.SetFont(MakeFont(props.GetFontName(), props.GetFontSize()));
    LineHeight = canvas.TextHeight("H") + 1;
    CharWidth = canvas.TextWidth("H");
    if (CharWidth == 0)
        CharWidth = 8;

    TMeasureList& list = View.GetMeasureList();
    TMeasurement* active = list.GetActiveMeasurement();
    LayoutGraphRect(canvas, client);
    ComposeStatusTexts();
    DrawBackground(canvas, client);
    if (active == nullptr)
        return; // a channel always has a trace; only a list being rebuilt has none

    // Grids of the active trace: each draws only for its own formats.
    DrawSmithGrid(canvas, *active);
    DrawPolarGrid(canvas, *active);
    DrawHorizontalGrid(canvas, *active);
    DrawVerticalGrid(canvas, *active);

    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
        TMeasurement* trace = list.GetTrace(i);
        if (trace == active)
            continue;
        DrawTraceAndMemories(canvas, *trace);
        if (!View.GetOneMeasurementMarkers())
            DrawMarkers(canvas, *trace);
        else if (TMarkerList* markers = trace->GetMarkers(); markers != nullptr)
            markers->Update();
    }
    // The active trace lies over the others.
    DrawTraceAndMemories(canvas, *active);
    DrawPassFailSign(canvas);
    DrawMarkers(canvas, *active);

    DrawValueLabels(canvas, *active);
    DrawStimulusLabels(canvas, *active);
    DrawFrames(canvas);
    DrawStatusLine(canvas, client);
    DrawStimulusDragReadout(canvas);
    DrawHintBox(canvas);
    DrawActiveChannelFrame(canvas, client);
}

void TDrawingPlane::LayoutGraphRect(TChartCanvas& canvas, const QRect& client) {
    (void)canvas;
    const TRect work{client.left() + kWorkInset, client.top() + kWorkInset, client.right() + 1 - kWorkInset,
                     client.bottom() + 1 - kWorkInset};
    const TMeasureList& list = View.GetMeasureList();
    const TMeasurement* active = list.GetActiveMeasurement();
    const std::int32_t lines = list.GetCount() + (View.GetShowCaption() ? 1 : 0);

    TRect r;
    r.Left = work.Left + CharWidth + 1;
    r.Top = work.Top + lines * LineHeight;
    r.Right = work.Right - 2 * CharWidth - 1;
    // Room for the stimulus labels and the status line, the distance line under a distance-to-fault
    // trace, and the two port lines in frequency offset mode.
    const bool distance = active != nullptr && active->IsDistanceActive();
    r.Bottom = work.Bottom - (distance ? 2 : 1) * LineHeight;
    if (Range != nullptr && Range->GetFOMState())
        r.Bottom -= 2 * LineHeight;
    r.Top += 1;
    r.Left += 1;
    r.Right -= 1;
    r.Bottom -= LineHeight + 1;
    GraphRect = r;
    StimulusRect = TRect{r.Left, r.Bottom + 1, r.Right, r.Bottom + LineHeight};
}

void TDrawingPlane::DrawBackground(TChartCanvas& canvas, const QRect& client) {
    const TColor background = CurrentViewProperties().GetUndergroundColor();
    canvas.SetPenColor(background);
    canvas.SetPenWidth(1);
    canvas.SetBrushColor(background);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.FillRect(client.left(), client.top(), client.right() + 1, client.bottom() + 1);
}

void TDrawingPlane::DrawTraceAndMemories(TChartCanvas& canvas, TMeasurement& trace) {
    DrawMemoryTraces(canvas, trace);
    DrawTrace(canvas, trace);
    DrawTitleLine(canvas, trace);
    DrawLimitLine(canvas, trace);
    DrawRippleLine(canvas, trace);
}

void TDrawingPlane::DrawMarkers(TChartCanvas& canvas, TMeasurement& trace) {
    TMarkerList* list = trace.GetMarkers();
    if (list == nullptr)
        return;
    // The readout table's stored position refers to this paint's grid.
    list->ChartArea = TTableArea{GraphRect, ValueLabelWidth};
    list->Update();
    const std::int32_t n = list->GetMarkerCount();
    for (std::int32_t i = 0; i < n; ++i)
        if (TMarker* m = list->GetMarker(i); m != nullptr && m->Tag == i)
            DrawMarker(canvas, trace, *m);
    if (TMarker* reference = list->FindReference(); reference != nullptr)
        DrawMarker(canvas, trace, *reference);
    DrawMarkerReadouts(canvas, trace);
}

void TDrawingPlane::DrawFrames(TChartCanvas& canvas) {
    canvas.SetPenColor(CurrentViewProperties().GetGridColor());
    canvas.SetPenWidth(1);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    canvas.Rectangle(StimulusRect.Left - 1, StimulusRect.Top - 1, StimulusRect.Right + 1,
                     StimulusRect.Bottom + 1);
    canvas.Rectangle(GraphRect.Left - 1, GraphRect.Top - 1, GraphRect.Right + 1, GraphRect.Bottom + 1);
}

void TDrawingPlane::DrawActiveChannelFrame(TChartCanvas& canvas, const QRect& client) {
    if (!ActiveFrame)
        return;
    // One channel on its own needs no frame to tell it apart.
    if (MainServices != nullptr && MainServices->GetChannelCount() < 2)
        return;
    canvas.SetPenColor(CurrentViewProperties().GetFontColor());
    canvas.SetPenWidth(1);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    canvas.RoundRect(client.left(), client.top(), client.right() + 1, client.bottom() + 1, 9, 9);
}

} // namespace zorvat
