// The channel's caption and status line under the grid, and each trace's title line above it with its
// reference arrows at the grid's sides. Every clickable item leaves its rectangle as a hot area for the
// mouse handling.
#include "display/DrawingPlaneFrame.h"

#include "calibration/CalibratorDM.h"
#include "display/ChartWords.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorvat {

namespace {

// Indexes of the status texts.
enum : std::size_t {
    kDistanceLeftLabel = 0,
    kDistanceRightLabel = 1,
    kDistanceLeftValue = 2,
    kDistanceRightValue = 3,
    kDistanceMiddle = 4,
    kStimulusLeftLabel = 5,
    kStimulusRightLabel = 6,
    kStimulusLeftValue = 7,
    kStimulusRightValue = 8,
    // Port p's label is kPort1Label + p, and its start and stop values are kPort1Start + 2p and
    // kPort1Stop + 2p. DrawStatusLine indexes the port lines by that arithmetic, so these six
    // values must keep this interleaved order.
    kPort1Label = 10,
    kPort2Label = 11,
    kPortStartLabel = 12,
    kPortStopLabel = 13,
    kPort1Start = 14,
    kPort1Stop = 15,
    kPort2Start = 16,
    kPort2Stop = 17,
    kAdjustLabel = 18,
    kAdjustValue = 19,
    kCaptionText = 20,
    kPointsText = 21,
    kIfbwText = 22,
    kPowerText = 23,
};

// Indexes of the status hot areas.
enum : std::int32_t {
    kCaptionArea = 0,
    kStimulusLeftLabelArea = 1,
    kStimulusLeftValueArea = 2,
    kUnusedArea = 3,
    kPointsArea = 4,
    kIfbwArea = 5,
    kPowerArea = 6,
    kStimulusRightLabelArea = 7,
    kStimulusRightValueArea = 8,
    // The distance areas must stay contiguous from kDistanceLeftLabelArea to
    // kDistanceRightValueArea, because DrawStatusLine clears them with one loop over that range
    // when the distance line is hidden.
    kDistanceLeftLabelArea = 9,
    kDistanceLeftValueArea = 10,
    kDistanceMiddleArea = 11,
    kDistanceRightLabelArea = 12,
    kDistanceRightValueArea = 13,
};

// A fresh index of 0 goes to FormatWithUnit on each call, and its value afterwards is not read, so
// no unit choice carries over from one text to the next.
std::string WithUnit(double value, std::int32_t kind) {
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(kind));
}

// Callers multiply the range's frequencies by 1e6 before passing them here. CommonIFBW is passed
// without scaling.
std::string Frequency(double hz) {
    return WithUnit(hz, kFrequencyUnits);
}

// A distance-to-fault value in the scanner's distance unit (seconds are kept in nanoseconds).
std::string Distance(double value, std::int32_t system) {
    // The codes come from DistanceSystem: 2 selects imperial units, and 1 or any other value falls
    // to metric. For example, 150 with kDistanceSeconds is formatted as 1.5e-7 in time units.
    switch (system) {
    case kDistanceSeconds:
        return WithUnit(value * 1e-9, kTimeUnits);
    case 2:
        return WithUnit(value, kImperialDistanceUnits);
    default:
        return WithUnit(value, kMetricDistanceUnits);
    }
}

// With no scanner module this gives 1, so distances are shown in metric units.
std::int32_t DistanceSystem() {
    if (ScannerModule == nullptr)
        return 1;
    switch (ScannerModule->DistanceUnits) {
    case TScannerModule::kUnitsTime:
        return kDistanceSeconds;
    case TScannerModule::kUnitsFeet:
        return 2;
    default:
        return 1;
    }
}

// The trailing space keeps the number apart from the unit the title line appends to it.
std::string ScaleNumber(double v) {
    return FormatFloatWithUnit("###0.0###", "", v) + " ";
}

} // namespace

// Every text is cleared first, so items from an earlier state, such as distance or port texts, do
// not survive into this one. The caption is set before the range check, so it is shown even
// without a range.
void TDrawingPlane::ComposeStatusTexts() {
    for (std::string& text : StatusTexts)
        text.clear();
    StatusTexts[kCaptionText] = View.GetCaption();
    const TMeasurement* active = View.GetMeasureList().GetActiveMeasurement();
    // Without a range, every status text except the caption stays empty.
    if (Range == nullptr)
        return;
    const TRange& range = *Range;
    const RangeParam p = range.GetParam();

    // The distance texts are filled only when the active measurement has distance active. With
    // time-centre priority they show the view's centre and span; otherwise they show the active
    // trace's time-axis start and stop.
    if (active != nullptr && active->IsDistanceActive()) {
        const std::int32_t system = DistanceSystem();
        if (View.GetTimeCenterPriority()) {
            StatusTexts[kDistanceLeftLabel] = ChartWord(TChartWord::Center);
            StatusTexts[kDistanceRightLabel] = ChartWord(TChartWord::Span);
            StatusTexts[kDistanceLeftValue] = Distance(View.GetTransformCenterDistance(), system);
            StatusTexts[kDistanceRightValue] = Distance(View.GetTransformSpanDistance(), system);
        } else {
            StatusTexts[kDistanceLeftLabel] = ChartWord(TChartWord::Start);
            StatusTexts[kDistanceRightLabel] = ChartWord(TChartWord::Stop);
            StatusTexts[kDistanceLeftValue] = Distance(active->GetTimeAxisStart(), system);
            StatusTexts[kDistanceRightValue] = Distance(active->GetTimeAxisStop(), system);
        }
    }

    // ApplyFrequencyOffset is called with port 0 and port 1 on the same minimum and maximum, so
    // the two port lines can differ. The adjust value is taken for FOMAdjPort.
    if (p.FOMState) {
        StatusTexts[kPort1Label] = "Port1:";
        StatusTexts[kPort2Label] = "Port2:";
        StatusTexts[kPortStartLabel] = ChartWord(TChartWord::Start);
        StatusTexts[kPortStopLabel] = ChartWord(TChartWord::Stop);
        StatusTexts[kPort1Start] = Frequency(range.ApplyFrequencyOffset(0, p.MinFrequency) * 1e6);
        StatusTexts[kPort1Stop] = Frequency(range.ApplyFrequencyOffset(0, p.MaxFrequency) * 1e6);
        StatusTexts[kPort2Start] = Frequency(range.ApplyFrequencyOffset(1, p.MinFrequency) * 1e6);
        StatusTexts[kPort2Stop] = Frequency(range.ApplyFrequencyOffset(1, p.MaxFrequency) * 1e6);
        StatusTexts[kAdjustLabel] = ChartWord(TChartWord::Adjust);
        StatusTexts[kAdjustValue] = Frequency(range.GetFOMAdjValue(p.FOMAdjPort) * 1e6);
    }

    // The power text reads Low only when a scanner module exists and its 20 dB attenuator is set;
    // otherwise it reads High.
    const bool attenuator = ScannerModule != nullptr && ScannerModule->Attenuator20dB;
    StatusTexts[kPowerText] = ChartWord(attenuator ? TChartWord::Low : TChartWord::High);
    // A segment sweep with at least one segment spans from the first segment's start to the last
    // segment's stop, and shows the total point count. The early return keeps the start/stop and
    // centre/span branch below from overwriting these texts.
    if (p.SweepMode == kSweepSegment && range.GetSegmentCount() > 0) {
        StatusTexts[kStimulusLeftLabel] = ChartWord(TChartWord::Start);
        StatusTexts[kStimulusRightLabel] = ChartWord(TChartWord::Stop);
        StatusTexts[kStimulusLeftValue] = Frequency(range.GetSegmentStart(0) * 1e6);
        StatusTexts[kStimulusRightValue] = Frequency(range.GetSegmentStop(range.GetSegmentCount() - 1) * 1e6);
        StatusTexts[kPointsText] = std::to_string(range.GetTotalSegmentPoints());
        // When the segment list carries its own IFBW, this text stays empty from the clearing
        // above, so DrawStatusLine measures it as zero width.
        if (!p.SegmentListIFBW)
            StatusTexts[kIfbwText] = Frequency(p.CommonIFBW);
        return;
    }
    const double f0 = p.MinFrequency;
    const double f1 = p.MaxFrequency;
    // Example: f0 = 100 and f1 = 300 give a centre of 200e6 and a span of 200e6 after scaling.
    if (range.GetFreqCenterPriority()) {
        StatusTexts[kStimulusLeftLabel] = ChartWord(TChartWord::Center);
        StatusTexts[kStimulusRightLabel] = ChartWord(TChartWord::Span);
        StatusTexts[kStimulusLeftValue] = Frequency((f0 + f1) * 0.5 * 1e6);
        StatusTexts[kStimulusRightValue] = Frequency((f1 - f0) * 1e6);
    } else {
        StatusTexts[kStimulusLeftLabel] = ChartWord(TChartWord::Start);
        StatusTexts[kStimulusRightLabel] = ChartWord(TChartWord::Stop);
        StatusTexts[kStimulusLeftValue] = Frequency(f0 * 1e6);
        StatusTexts[kStimulusRightValue] = Frequency(f1 * 1e6);
    }
    StatusTexts[kPointsText] = std::to_string(p.NPoints);
    StatusTexts[kIfbwText] = Frequency(p.CommonIFBW);
}

// Draws from StatusTexts as ComposeStatusTexts last left them, and records each drawn item's
// rectangle in StatusAreas for the mouse handling.
void TDrawingPlane::DrawStatusLine(TChartCanvas& canvas, const QRect& client) {
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetFont(MakeFont(props.GetFontName(), props.GetFontSize()));
    canvas.SetFontColor(props.GetFontColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    const std::int32_t L = GraphRect.Left;
    const std::int32_t R = GraphRect.Right;
    const std::int32_t W = RectWidth(GraphRect);
    const std::int32_t CW = CharWidth;
    // B is one past the client's bottom. The stimulus line sits one LineHeight above it and the
    // distance line two.
    const std::int32_t B = client.bottom() + 1;
    const auto item = [&](std::int32_t x, std::int32_t y, std::string_view text) {
        return DrawTextItem(canvas, LineHeight, x, y, false, text);
    };
    // An item that this paint does not draw must not stay clickable where it was drawn before.
    for (const std::int32_t i : {kUnusedArea, kPointsArea, kIfbwArea, kPowerArea})
        StatusAreas[static_cast<std::size_t>(i)].Area = TRect{};

    // Caption.
    std::string& caption = StatusTexts[kCaptionText];
    // The caption is cut in place to the number of CharWidth cells that fit the grid width, and a
    // negative count becomes 0. Example: W = 400 and CW = 8 allow 50 characters.
    const auto maxChars = static_cast<std::size_t>(std::max(W / CW, 0));
    if (caption.size() > maxChars)
        caption.resize(maxChars);
    // A hidden caption leaves no area. An empty but shown caption still gets a full-width strip
    // one line high at the top, so that strip stays clickable.
    if (!View.GetShowCaption())
        StatusAreas[kCaptionArea].Area = TRect{};
    else if (caption.empty())
        StatusAreas[kCaptionArea].Area = TRect{L, 1, R, 1 + LineHeight};
    else
        StatusAreas[kCaptionArea].Area = item(L + W / 2 - canvas.TextWidth(caption) / 2, 1, caption);

    // Stimulus line.
    const std::int32_t y = B - LineHeight;
    // These are references into StatusAreas, so each item's rectangle is stored as it is drawn.
    // The right value is placed flush with R first, and the right label then sits one CW to its
    // left.
    TRect& leftLabel = StatusAreas[kStimulusLeftLabelArea].Area;
    TRect& leftValue = StatusAreas[kStimulusLeftValueArea].Area;
    TRect& rightLabel = StatusAreas[kStimulusRightLabelArea].Area;
    TRect& rightValue = StatusAreas[kStimulusRightValueArea].Area;
    leftLabel = item(L, y, StatusTexts[kStimulusLeftLabel]);
    leftValue = item(leftLabel.Right + CW, y, StatusTexts[kStimulusLeftValue]);
    const std::string& rightValueText = StatusTexts[kStimulusRightValue];
    rightValue = item(R - canvas.TextWidth(rightValueText), y, rightValueText);
    const std::string& rightLabelText = StatusTexts[kStimulusRightLabel];
    rightLabel = item(rightValue.Left - CW - canvas.TextWidth(rightLabelText), y, rightLabelText);

    // a is where the free middle room starts and b is its width. The points, IFBW, power and
    // average items share this room.
    const std::int32_t a = leftValue.Right + CW;
    const std::int32_t b = rightLabel.Left - CW - a;
    const std::int32_t tp = canvas.TextWidth(StatusTexts[kPointsText]);
    const std::int32_t ti = canvas.TextWidth(StatusTexts[kIfbwText]);
    const std::int32_t tw = canvas.TextWidth(StatusTexts[kPowerText]);
    // The average text is shown as count/factor only while averaging is enabled. Without it ta is
    // 0, and the four-item tier cannot be chosen.
    std::string average;
    if (Range != nullptr && Range->GetParam().AverageEnabled)
        average = std::to_string(Range->GetAverageCount()) + "/" + std::to_string(Range->GetAverageFactor());
    const std::int32_t ta = canvas.TextWidth(average);
    // Each tier needs its texts plus one CW per gap, and spreads the leftover room equally over
    // items + 1 gaps. Example: b = 300, tp = 30, ti = 50, tw = 30, ta = 0 and CW = 8 choose three
    // items, with g = round(190 * 0.25) = 48.
    const auto gap = [](double room, double share) { return static_cast<std::int32_t>(room * share + 0.5); };
    std::int32_t items = 0;
    std::int32_t g = 0;
    if (ta > 0 && tp + ti + tw + ta + 5 * CW < b) {
        items = 4;
        g = gap(b - tp - ti - tw - ta, 0.2);
    } else if (tp + ti + tw + 4 * CW < b) {
        items = 3;
        g = gap(b - tp - ti - tw, 0.25);
    } else if (tp + ti + 3 * CW < b) {
        items = 2;
        g = gap(b - tp - ti, 0.3333333);
    } else if (tp + 2 * CW < b) {
        items = 1;
        g = gap(b - tp, 0.5);
    }
    // With the numbers above, points sits at a + 48, IFBW at a + 126 and power at a + 224. The
    // average item gets no hot area.
    if (items >= 1)
        StatusAreas[kPointsArea].Area = item(a + g, y, StatusTexts[kPointsText]);
    if (items >= 2)
        StatusAreas[kIfbwArea].Area = item(a + 2 * g + tp, y, StatusTexts[kIfbwText]);
    if (items >= 3)
        StatusAreas[kPowerArea].Area = item(a + 3 * g + tp + ti, y, StatusTexts[kPowerText]);
    if (items >= 4)
        item(a + 4 * g + tp + ti + tw, y, average);

    // Distance line.
    const TMeasurement* active = View.GetMeasureList().GetActiveMeasurement();
    // The distance line uses the same layout as the stimulus line, one line higher: left label and
    // value from L, right value flush with R, and the right label before it.
    if (active != nullptr && active->IsDistanceActive()) {
        const std::int32_t yd = B - 2 * LineHeight;
        TRect& dLeftLabel = StatusAreas[kDistanceLeftLabelArea].Area;
        TRect& dLeftValue = StatusAreas[kDistanceLeftValueArea].Area;
        TRect& dRightLabel = StatusAreas[kDistanceRightLabelArea].Area;
        TRect& dRightValue = StatusAreas[kDistanceRightValueArea].Area;
        dLeftLabel = item(L, yd, StatusTexts[kDistanceLeftLabel]);
        dLeftValue = item(dLeftLabel.Right + CW, yd, StatusTexts[kDistanceLeftValue]);
        const std::string& dRight = StatusTexts[kDistanceRightValue];
        dRightValue = item(R - canvas.TextWidth(dRight), yd, dRight);
        const std::string& dRightText = StatusTexts[kDistanceRightLabel];
        dRightLabel = item(dRightValue.Left - CW - canvas.TextWidth(dRightText), yd, dRightText);
        if (canvas.TextWidth(StatusTexts[kDistanceMiddle]) < dRightLabel.Left - CW - CW - dLeftValue.Right)
            StatusAreas[kDistanceMiddleArea].Area = TRect{};
    } else {
        // The distance line is not shown: its items cannot be clicked either.
        for (std::int32_t i = kDistanceLeftLabelArea; i <= kDistanceRightValueArea; ++i)
            StatusAreas[static_cast<std::size_t>(i)].Area = TRect{};
    }

    // Port lines under the stimulus strip.
    if (Range != nullptr && Range->GetFOMState()) {
        // One line per port starts a LineHeight below the grid's bottom. Port 1's texts sit on the
        // first line and port 2's on the next.
        const std::int32_t y1 = GraphRect.Bottom + LineHeight;
        for (std::int32_t port = 0; port < 2; ++port) {
            const std::int32_t yp = y1 + port * LineHeight;
            const std::string left = StatusTexts[kPort1Label + static_cast<std::size_t>(port)] + " " +
                                     StatusTexts[kPortStartLabel] + " " +
                                     StatusTexts[kPort1Start + 2 * static_cast<std::size_t>(port)];
            const std::string right = StatusTexts[kPortStopLabel] + " " +
                                      StatusTexts[kPort1Stop + 2 * static_cast<std::size_t>(port)];
            item(L, yp, left);
            item(R - canvas.TextWidth(right), yp, right);
            // The adjust text is centred between L and R, on the line of the port being adjusted
            // only.
            if (Range->GetFOMAdjust() && Range->GetFOMAdjPort() == port) {
                const std::string adjust = StatusTexts[kAdjustLabel] + " " + StatusTexts[kAdjustValue];
                item((L + R - canvas.TextWidth(adjust)) / 2, yp, adjust);
            }
        }
    }
}

// The processing steps that act on the trace, as the title line lists them in brackets.
std::string TDrawingPlane::TraceFlags(TMeasurement& trace) const {
    // Words are joined by single spaces, and empty words are skipped. Two active steps give the
    // two words with one space between them; none give an empty string, and the title line then
    // draws no brackets.
    std::string flags;
    const auto add = [&flags](const std::string& word) {
        if (word.empty())
            return;
        if (!flags.empty())
            flags += ' ';
        flags += word;
    };
    if (trace.IsGatingActive())
        add(ChartWord(TChartWord::Gat));
    if (trace.GetElectricalDelay() != 0)
        add(ChartWord(TChartWord::Del));
    if (trace.GetSmoothing())
        add(ChartWord(TChartWord::Smo));
    if (trace.GetPhaseOffset() != 0)
        add(ChartWord(TChartWord::PhO));
    if (trace.GetConversionOn())
        add(trace.GetConversionLabel());
    const std::int32_t mode = trace.GetMeasMode();
    // The calibration method name is added only for these three modes, and only when a calibrator
    // module exists.
    if ((mode == kModeS11 || mode == kModeAbsA || mode == kModeAbsB) && CalibratorModule != nullptr)
        add(CalibratorModule->UserMethodName(trace.GetPort()));
    if (Range != nullptr) {
        if (Range->IsEmbeddingActive())
            add(ChartWord(TChartWord::Emb));
        if (Range->IsDeembeddingActive())
            add(ChartWord(TChartWord::Dmb));
        if (Range->GetParam().ZConvEnabled)
            add("Z0");
    }
    if (trace.GetDataMath() != kDataMathOff)
        add(trace.GetDataMathLabel());
    return flags;
}

// Each trace's title takes the row given by its index, shifted down one row when the caption is
// shown. Example: caption shown, index 2 and LineHeight 16 give y0 = 49.
void TDrawingPlane::DrawTitleLine(TChartCanvas& canvas, TMeasurement& trace) {
    const TViewProperties& props = CurrentViewProperties();
    const std::int32_t i = trace.GetTraceIndex();
    const std::int32_t C = View.GetShowCaption() ? 1 : 0;
    const std::int32_t y0 = (C + i) * LineHeight + 1;
    const std::int32_t sp = canvas.TextWidth(" ");
    const TColor main = props.GetMainColor(i);
    const TColor background = props.GetUndergroundColor();
    const bool isActive = trace.GetList().GetActiveMeasurement() == &trace;
    auto& areas = trace.HotAreas;

    // The trace name is drawn with a solid brush, inverted for the active trace. The colours are
    // then reset so that every later item draws normally.
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.SetFontColor(isActive ? background : main);
    canvas.SetBrushColor(isActive ? main : background);
    // The area starts with zero width at the left edge. Its Right is set below, once the flags and
    // the low-pass note are placed, so it covers the whole title up to there.
    areas[0].Area = TRect{GraphRect.Left, y0, GraphRect.Left, y0 + LineHeight};
    const std::string name = ChartWord(TChartWord::Tr) + std::to_string(i + 1);
    canvas.TextOut(GraphRect.Left, y0, name);
    canvas.SetFontColor(main);
    canvas.SetBrushColor(background);
    std::int32_t x = GraphRect.Left + canvas.TextWidth(name) + sp;
    const auto item = [&](std::int32_t at, std::string_view text) {
        return DrawTextItem(canvas, LineHeight, at, y0, false, text);
    };

    // Outside service mode the mode-name area is an empty rectangle at x, so it can never be hit.
    if (IsServiceMode()) {
        areas[1].Area = item(x, trace.GetMeasModeName());
        x = areas[1].Area.Right + sp;
    } else {
        areas[1].Area = TRect{x, y0, x, y0};
    }
    areas[2].Area = item(x, trace.GetFormatName());
    x = areas[2].Area.Right + sp;
    const std::string unit = trace.GetResponseUnit();
    // Complex formats show only the full scale, with an empty fourth item. Rectangular formats
    // show the scale per division followed by "/", and then the reference value.
    if (IsComplexFormat(trace.GetTraceFormat())) {
        areas[3].Area = item(x, ScaleNumber(trace.GetFullScale()) + unit);
        areas[4].Area = item(areas[3].Area.Right + sp, "");
    } else {
        areas[3].Area = item(x, ScaleNumber(trace.GetScaleDiv()) + unit + "/");
        areas[4].Area = item(areas[3].Area.Right + sp, ScaleNumber(trace.GetRefValue()) + unit);
    }
    std::int32_t G = areas[4].Area.Right + sp;

    // The flags and the note are drawn with TextOut and get no area of their own; they fall inside
    // areas[0] after it is widened.
    const std::string flags = TraceFlags(trace);
    if (!flags.empty()) {
        const std::string text = "[" + flags + "]";
        canvas.TextOut(G, y0, text);
        G += canvas.TextWidth(text) + sp;
    }
    if (trace.IsLowPassOffGrid()) {
        const std::string& note = ChartWord(TChartWord::LowPassGrid);
        canvas.TextOut(G, y0, note);
        G += canvas.TextWidth(note) + sp;
    }

    const TMemoryList* memories = trace.GetMemories();
    const std::int32_t count = memories != nullptr ? memories->GetCount() : 0;
    // The memory count is right-aligned to the grid, and drawn only when it fits to the right of
    // G.
    if (count > 0) {
        const std::string text = ChartWord(TChartWord::Mem) + "[" + std::to_string(count) + "]";
        const std::int32_t width = canvas.TextWidth(text);
        if (width < GraphRect.Right - G)
            canvas.TextOut(GraphRect.Right - width, y0, text);
    }
    areas[0].Area.Right = G;

    // Reference arrows at both sides of the grid.
    canvas.SetPenColor(main);
    // Divisions are at least 1, so the division below never divides by zero. Example: reference
    // position 5, grid height 400 and 10 divisions put the arrows at Top + 200; the integer
    // division truncates.
    const std::int32_t divisions = std::max(View.GetDivisions(), 1);
    const std::int32_t y = GraphRect.Top + (trace.GetRefPosition() * RectHeight(GraphRect)) / divisions;
    const std::int32_t h = LineHeight / 2;
    // The left arrow's tip touches ax, two pixels left of the grid, and points right. Its base
    // lies h further left, and its hot area bounds the triangle. The right arrow mirrors it, one
    // pixel right of the grid.
    std::int32_t ax = GraphRect.Left - 2;
    DrawLine(canvas, 1, ax, y, ax - h, y + h);
    DrawLine(canvas, 1, ax - h, y + h, ax - h, y - h);
    DrawLine(canvas, 1, ax - h, y - h, ax, y);
    areas[5].Area = TRect{ax - h, y - h, ax, y + h};
    ax = GraphRect.Right + 1;
    DrawLine(canvas, 1, ax, y, ax + h, y + h);
    DrawLine(canvas, 1, ax + h, y + h, ax + h, y - h);
    DrawLine(canvas, 1, ax + h, y - h, ax, y);
    areas[6].Area = TRect{ax, y - h, ax + h, y + h};
}

} // namespace zorvat
