// Marker symbols (label with its pointer on the curve, stimulus triangle on the grid's bottom edge) and
// the readout table of a trace with its statistics, flatness, bandwidth and filter rows.
#include "display/DrawingPlaneFrame.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "analysis/TraceLookup.h"
#include "display/ChartWords.h"
#include "display/ViewPropertiesDM.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/RangeViewFrame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zorvat {

namespace {

// This is two bytes but one character; PadTo counts it once.
constexpr const char* kDelta = "\xCE\x94"; // U+0394
// Pixels added above the first row of each statistics, flatness, bandwidth or filter block.
constexpr std::int32_t kBlockGap = 4;

// NaN gives 0. Other values are truncated toward zero and clamped to ±r, so infinities land on the
// edge. For example, 150.7 with r = 100 gives 100.
std::int32_t TruncWithin(double v, std::int32_t r) {
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(
        ClampToRange(std::trunc(v), -static_cast<double>(r), static_cast<double>(r)));
}

// Tag 0 gives "1". The reference marker gives "R".
std::string MarkerName(std::int32_t tag) {
    return tag == kReferenceMarker ? "R" : std::to_string(tag + 1);
}

// Pads with spaces to n characters and never shortens the text. Only UTF-8 continuation bytes
// (10xxxxxx) are left out of the count. For example, "Δ1" is three bytes but two characters, so
// padding it to 3 adds one space.
std::string PadTo(std::string text, std::size_t n) {
    // Characters, not bytes: the delta counts as one.
    std::size_t chars = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    if (chars < n)
        text.append(n - chars, ' ');
    return text;
}

// A marker is active only when it is its list's active marker and its trace is the active
// measurement.
bool IsMarkerActive(const TMeasurement& trace, const TMarker& marker) {
    const TMarkerList* list = trace.GetMarkers();
    return list != nullptr && list->ActiveMarker == marker.Tag &&
           trace.GetList().GetActiveMeasurement() == &trace;
}

// One row of the readout table; marker rows carry their marker.
struct TReadoutRow {
    std::string Text;
    // Null for rows that are not marker rows. A marker row's name, argument and value are drawn
    // separately, and its hot area is set.
    TMarker* Marker = nullptr;
    bool BlockStart = false; // a gap above
};

} // namespace

// Returns the row texts recorded by the last DrawMarkerReadouts call for that trace. An index
// outside ReadoutRows returns a shared static empty vector.
const std::vector<std::string>& TDrawingPlane::GetReadoutRows(std::int32_t traceIndex) const {
    static const std::vector<std::string> none;
    if (traceIndex < 0 || traceIndex >= static_cast<std::int32_t>(ReadoutRows.size()))
        return none;
    return ReadoutRows[static_cast<std::size_t>(traceIndex)];
}

// Computes the marker's label rectangle and bottom-edge arrow rectangle, stores both in the
// marker, then draws the label, the pointer below it, and the arrow.
void TDrawingPlane::DrawMarker(TChartCanvas& canvas, TMeasurement& trace, TMarker& marker) {
    const TViewProperties& props = CurrentViewProperties();
    const TRect& G = GraphRect;
    const std::int32_t W = RectWidth(G);
    const std::int32_t H = RectHeight(G);
    std::string label = MarkerName(marker.Tag);
    // A tracking marker shows its search word (Max, Min or Pk) instead of its number. Other search
    // kinds keep the number.
    if (marker.Tracking) {
        if (marker.MarkerSearch == kSearchMaximum)
            label = ChartWord(TChartWord::Max);
        else if (marker.MarkerSearch == kSearchMinimum)
            label = ChartWord(TChartWord::Min);
        else if (marker.MarkerSearch >= kSearchNearPeak && marker.MarkerSearch <= kSearchPeakRight)
            label = ChartWord(TChartWord::Pk);
    }
    const std::int32_t textHeight = canvas.TextHeight("H");
    const std::int32_t hw = canvas.TextWidth(label) / 2;
    // s, the label box height, is two text heights. The lower half holds the pointer, whose tip
    // sits at the marker's point.
    const std::int32_t s = 2 * textHeight;
    // x is the marker's fraction of the grid width, rounded, offset by the grid's left edge and
    // clamped to ±1e9.
    const auto x = static_cast<std::int32_t>(ClampToRange(W * marker.RelativeX + 0.5 + G.Left, -1e9, 1e9));
    const double fs = trace.GetFullScale();

    bool onGrid = true;
    TRect& lr = marker.LabelRect;
    if (IsComplexFormat(trace.GetTraceFormat())) {
        // Complex formats place the label on a circle whose radius is half the grid's smaller
        // side. Each component is scaled by the full scale and clamped to the radius. The
        // imaginary part is subtracted, so positive values go up.
        const std::int32_t R = std::min(W, H) / 2;
        const std::int32_t cx = G.Left + W / 2;
        const std::int32_t cy = G.Top + H / 2;
        lr.Left = cx + TruncWithin(marker.ComplexValue.real() / fs * R, R) - hw;
        lr.Top = cy - TruncWithin(marker.ComplexValue.imag() / fs * R, R) - s;
    } else {
        // y is the grid top plus H·(top value - marker value)/full scale, rounded. For example, H
        // = 400, top 0, value -10 and scale 100 put it 40 pixels below the grid top.
        const double yd = std::trunc(H * (trace.GetTopValue() - marker.Value) / fs + 0.5) + G.Top;
        onGrid = yd <= G.Bottom && yd >= G.Top;
        const auto y = static_cast<std::int32_t>(ClampToRange(yd, -1e9, 1e9));
        lr.Left = x - hw;
        // The label is kept from reaching below the grid bottom.
        lr.Top = std::min(y - s, G.Bottom - s);
    }
    lr.Right = lr.Left + canvas.TextWidth(label);
    lr.Bottom = lr.Top + s;
    const std::int32_t h = textHeight / 2;
    // The arrow is a triangle 2h wide, standing on the pixel row just above the grid bottom, at
    // the marker's x.
    marker.ArrowRect = TRect{x - h, G.Bottom - 1 - h, x + h, G.Bottom - 1};

    const TColor c = props.GetMainColor(trace.GetTraceIndex());
    canvas.SetPenColor(c);
    canvas.SetPenWidth(1);
    canvas.SetFontColor(c);
    canvas.SetBrushColor(props.GetUndergroundColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    // When the value is off the grid, the label rectangle is emptied and no label or pointer is
    // drawn. The bottom arrow is still drawn.
    if (!onGrid)
        lr = TRect{};
    else
        canvas.TextOut(lr.Left, lr.Top, label);
    // The active marker gets a solid fill in the trace colour, for both its pointer and its arrow.
    if (IsMarkerActive(trace, marker)) {
        canvas.SetBrushColor(c);
        canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    }
    if (onGrid) {
        const std::int32_t r = canvas.TextWidth("H") / 2 + 1;
        const std::int32_t m = lr.Left + RectWidth(lr) / 2;
        const std::int32_t b = lr.Bottom;
        const QPoint pointer[] = {QPoint(m - r, b - textHeight), QPoint(m + r, b - textHeight),
                                  QPoint(m, b - 1)};
        canvas.Polygon(pointer);
    }
    const TRect& a = marker.ArrowRect;
    const QPoint arrow[] = {QPoint(a.Left, a.Bottom), QPoint(a.Left + h, a.Bottom - h),
                            QPoint(a.Left + 2 * h, a.Bottom)};
    canvas.Polygon(arrow);
    // The brush is set back to clear for later text.
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
}

// Builds the trace's readout rows: markers, then the enabled statistics, flatness, bandwidth and
// filter blocks. It records the row texts in ReadoutRows, places the table and stores it in
// TableRect, draws the bandwidth squares, then draws the rows.
void TDrawingPlane::DrawMarkerReadouts(TChartCanvas& canvas, TMeasurement& trace) {
    TMarkerList* list = trace.GetMarkers();
    if (list == nullptr)
        return;
    const TViewProperties& props = CurrentViewProperties();
    const std::int32_t index = trace.GetTraceIndex();
    const TColor c = props.GetMainColor(index);
    const std::int32_t argDigits = props.ArgumentDigits;
    const std::int32_t valDigits = props.ValueDigits;
    const std::string stimulusUnit = trace.GetStimulusUnit();
    const std::string responseUnit = trace.GetResponseUnit();
    const auto stimulus = [&](double v) { return FormatFixedDigits(argDigits, stimulusUnit, v); };
    const auto value = [&](double v) { return FormatFixedDigits(valDigits, responseUnit, v); };
    const auto word = [](TChartWord w) { return PadTo(ChartWord(w), 6) + " "; };
    const std::int32_t align = View.GetMarkerAlign();
    const bool oneTrace = View.GetOneMeasurementMarkers();
    // Value-only rows apply with side-by-side alignment (align 1) and coupled markers. They apply
    // only to traces after the first, and not when only one measurement's markers are shown.
    const bool valueOnly = align == 1 && trace.GetList().GetMarkerCouple() && index > 0 && !oneTrace;
    const bool reference = list->EnableReference;

    std::vector<TReadoutRow> rows;
    std::int32_t blocks = 0;
    // Range rows name two markers; a pair of which one no longer exists is not shown.
    const auto rangeRow = [&](std::int32_t a, std::int32_t b, double width) {
        return PadTo(MarkerName(a) + "-" + MarkerName(b), 6) + " " + stimulus(width);
    };
    // Reference rows start with "R". Other rows take a delta prefix when a reference is enabled.
    // Names are padded to 2 or 3 characters, so "1" becomes "1  " and "Δ1" stays as it is.
    const auto markerRow = [&](TMarker& m) {
        if (valueOnly)
            return m.GetValueText(valDigits);
        if (m.IsReference())
            return std::string("R  ") + " " + m.GetArgumentText(argDigits) + " " + m.GetValueText(valDigits);
        const std::string name =
            (reference ? std::string(kDelta) : std::string()) + std::to_string(m.Tag + 1);
        return PadTo(name, reference ? 2 : 3) + " " + m.GetArgumentText(argDigits) + " " +
               m.GetValueText(valDigits);
    };

    // The block flag is carried onto the next row added and then cleared, so an empty block marks
    // nothing.
    struct TPending {
        std::vector<TReadoutRow>* Rows;
        bool NextStartsBlock = false;
        void Add(std::string text, TMarker* marker = nullptr) {
            Rows->push_back({std::move(text), marker, NextStartsBlock});
            NextStartsBlock = false;
        }
    } out{&rows};
    // Each block also adds one kBlockGap to the table height.
    const auto block = [&] {
        ++blocks;
        out.NextStartsBlock = true;
    };

    const std::int32_t n = list->GetMarkerCount();
    // A marker is listed only when its tag equals its index in the list.
    for (std::int32_t i = 0; i < n; ++i)
        if (TMarker* m = list->GetMarker(i); m != nullptr && m->Tag == i)
            out.Add(markerRow(*m), m);
    if (reference)
        if (TMarker* m = list->FindReference(); m != nullptr)
            out.Add(markerRow(*m), m);
    if (list->Statistics) {
        block();
        // The range row appears only with a statistics range whose start and stop markers both
        // exist. Its width is the absolute argument distance between them.
        if (list->StatRange && list->MarkerExists(list->StatStart) && list->MarkerExists(list->StatStop))
            out.Add(rangeRow(list->StatStart, list->StatStop,
                             std::abs(list->GetMarker(list->StatStart)->Argument -
                                      list->GetMarker(list->StatStop)->Argument)));
        out.Add(word(TChartWord::Mean) + value(list->StatMean));
        out.Add(word(TChartWord::SDev) + value(list->StatDeviation));
        out.Add(word(TChartWord::PeakToPeak) + value(list->StatPeakToPeak));
    }
    if (list->Flatness) {
        block();
        if (list->MarkerExists(list->FlatnessStart) && list->MarkerExists(list->FlatnessStop))
            out.Add(rangeRow(list->FlatnessStart, list->FlatnessStop,
                             std::abs(list->GetMarker(list->FlatnessStart)->Argument -
                                      list->GetMarker(list->FlatnessStop)->Argument)));
        out.Add(word(TChartWord::Gain) + value(list->FlatGain));
        out.Add(word(TChartWord::Slope) + value(list->FlatSlope));
        out.Add(PadTo("+" + ChartWord(TChartWord::Dev), 6) + " " + value(list->FlatDevPlus));
        out.Add(PadTo("-" + ChartWord(TChartWord::Dev), 6) + " " + value(list->FlatDevMinus));
    }
    double low = 0.0;
    double high = 0.0;
    bool bandFound = false;
    if (list->BandwidthSearch) {
        block();
        double ref = 0.0;
        bandFound = SearchBandwidth(trace, low, high, ref);
        // When the search fails, the edges read 0, so the bandwidth and centre also read 0.
        if (!bandFound) {
            low = 0.0;
            high = 0.0;
        }
        const double bw = high - low;
        const double cent = (high + low) * 0.5;
        // Q is centre over bandwidth. For example, edges at 990 and 1010 give bw 20, centre 1000
        // and Q 50. Q is 0 when no band was found or the width is zero.
        const double q = bandFound && bw != 0 ? cent / bw : 0.0;
        out.Add(word(TChartWord::BW) + stimulus(bw));
        out.Add(word(TChartWord::Cent) + stimulus(cent));
        out.Add(word(TChartWord::LowEdge) + stimulus(low));
        out.Add(word(TChartWord::HighEdge) + stimulus(high));
        out.Add(PadTo("Q", 6) + " " + FormatFixedDigits(argDigits, "", q));
        out.Add(word(TChartWord::Loss) + value(ref));
    }
    if (list->HasPassband()) {
        block();
        // The passband markers are ordered so that pl ≤ ph. The stopband markers below are ordered
        // the same way.
        double pl = list->GetMarker(list->PassbandStart)->Argument;
        double ph = list->GetMarker(list->PassbandStop)->Argument;
        if (pl > ph)
            std::swap(pl, ph);
        const bool stop = list->HasStopband();
        double sl = 0.0;
        double sh = 0.0;
        if (stop) {
            sl = list->GetMarker(list->StopbandStart)->Argument;
            sh = list->GetMarker(list->StopbandStop)->Argument;
            if (sl > sh)
                std::swap(sl, sh);
        }
        // Without a stopband, sl and sh stay 0 and no rejection row is added.
        const TFilterStats f = GetFilterStats(trace, stop, pl, ph, sl, sh);
        out.Add(rangeRow(list->PassbandStart, list->PassbandStop, ph - pl));
        out.Add(word(TChartWord::Loss) + value(f.PassbandMin));
        out.Add(word(TChartWord::PeakToPeak) + value(f.Ripple));
        if (stop) {
            out.Add(rangeRow(list->StopbandStart, list->StopbandStop, sh - sl));
            out.Add(word(TChartWord::Rej) + value(f.Rejection));
        }
    }

    // Size and place.
    std::int32_t w = 0;
    // ReadoutRows for this trace is refilled on every draw. An index outside it records nothing.
    std::vector<std::string>* shown = index >= 0 && index < static_cast<std::int32_t>(ReadoutRows.size())
                                          ? &ReadoutRows[static_cast<std::size_t>(index)]
                                          : nullptr;
    if (shown != nullptr)
        shown->clear();
    for (const TReadoutRow& row : rows) {
        w = std::max(w, canvas.TextWidth(row.Text));
        if (shown != nullptr)
            shown->push_back(row.Text);
    }
    // Each block adds a gap to the height. For example, 8 rows at LineHeight 14 in 2 blocks give
    // 112 + 8 = 120 pixels.
    const std::int32_t h = static_cast<std::int32_t>(rows.size()) * LineHeight + kBlockGap * blocks;
    const TRect& G = GraphRect;
    std::int32_t left = list->TableRect.Left;
    std::int32_t top = list->TableRect.Top;
    const TMeasureList& traces = trace.GetList();
    const TMarkerList* first = traces.GetTrace(0) != nullptr ? traces.GetTrace(0)->GetMarkers() : nullptr;
    const TMarkerList* previous = index > 0 && traces.GetTrace(index - 1) != nullptr
                                      ? traces.GetTrace(index - 1)->GetMarkers()
                                      : nullptr;
    // Free placement applies with align 2, for the first trace, in one-measurement mode, or when
    // the first or previous trace has no marker list. The stored position is pushed inside the
    // grid, clear of the value labels. A table wider or taller than the grid ends up flush with
    // its right or bottom edge.
    if (align == 2 || index == 0 || oneTrace || first == nullptr || previous == nullptr) {
        left = std::max(left, G.Left + ValueLabelWidth);
        top = std::max(top, G.Top + 1);
        if (left + w > G.Right)
            left = G.Right - w;
        if (top + h > G.Bottom)
            top = G.Bottom - h;
    } else if (align == 1) {
        // With align 1, the table shares the first table's top and starts two character widths
        // right of the previous table.
        top = first->TableRect.Top;
        left = previous->TableRect.Right + 2 * CharWidth;
    } else {
        // With any other alignment, the table stacks under the previous table, at the first
        // table's left edge.
        top = previous->TableRect.Bottom;
        left = first->TableRect.Left;
    }
    // The stored rectangle is what the next trace's table is placed against.
    list->TableRect = TRect{left, top, left + w, top + h};

    // Bandwidth marks on the curve, under the text.
    if (bandFound && !IsComplexFormat(trace.GetTraceFormat())) {
        canvas.SetPenColor(c);
        canvas.SetPenWidth(1);
        // Bandwidth squares reach DataWidth + 2 pixels from the low edge, the centre and the high
        // edge on the curve. They are drawn before the text so the rows stay on top.
        const std::int32_t g = DataWidth + 2;
        for (const double f : {low, (high + low) * 0.5, high}) {
            const std::int32_t x = StimulusToX(trace, f);
            const std::int32_t y = ValueToY(trace, GetValueAt(trace, f));
            DrawFrameRect(canvas, DataWidth, x - g, y - g, x + g + 2, y + g + 2);
        }
    }

    const TColor background = props.GetUndergroundColor();
    std::int32_t y = top;
    for (const TReadoutRow& row : rows) {
        // A row that starts a block drops by kBlockGap first.
        if (row.BlockStart)
            y += kBlockGap;
        canvas.SetFontColor(c);
        canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
        if (row.Marker == nullptr) {
            canvas.TextOut(left, y, row.Text);
        } else if (valueOnly) {
            canvas.TextOut(left, y, row.Text);
            // Value-only marker rows clear the marker's hot area, since no argument text is drawn
            // for them.
            row.Marker->HotArea.Area = TRect{};
        } else {
            TMarker& m = *row.Marker;
            const std::string name = m.IsReference() ? "R"
                                                     : (reference ? std::string(kDelta) : std::string()) +
                                                           std::to_string(m.Tag + 1);
            // The active marker's name is drawn inverted: background-coloured text on a solid
            // trace-coloured brush.
            if (IsMarkerActive(trace, m)) {
                canvas.SetFontColor(background);
                canvas.SetBrushColor(c);
                canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
            }
            canvas.TextOut(left, y, name);
            canvas.SetFontColor(c);
            canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
            // The argument starts 4 character widths in when a reference is involved, and 3
            // otherwise.
            const std::int32_t k = reference || m.IsReference() ? 4 : 3;
            const TRect r = DrawTextItem(canvas, LineHeight, left + k * CharWidth, y, false,
                                         m.GetArgumentText(argDigits));
            // The hot area covers the argument text just drawn. The value text follows right after
            // its right edge.
            m.HotArea.Area = r;
            canvas.TextOut(r.Right, y, " " + m.GetValueText(valDigits));
        }
        y += LineHeight;
    }
}

} // namespace zorvat
