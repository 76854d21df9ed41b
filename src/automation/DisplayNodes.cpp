// DISPlay: the channel layout, the windows (caption, grid divisions, trace scales, marker tables), the
// limit fail signs, the colour scheme and the colours. The layout and the colours live in the user
// interface and are reached through the display seam; the rest through the channel views.
#include "automation/AutomationDisplay.h"
#include "automation/TraceNodes.h"

#include "analysis/MarkersUnit.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MemoryTrace.h"
#include "model/RangeViewFrame.h"

#include <cmath>

namespace zorvat {

using namespace scpimembers;

namespace {

// Every colour, layout and image member reaches the display seam through this call. When no seam
// is installed, it throws with code 0 before anything is read or changed.
IAutomationDisplay& Screen() {
    if (AutomationDisplay == nullptr)
        ThrowCoded("The display is not available", 0);
    return *AutomationDisplay;
}

// ---- Colours: three numbers red, green, blue at the interface ----

TScpiArray ColorArray(TColor color) {
    // Red comes from the low byte, green from the next and blue from the third. For example,
    // 0x00336699 reads as {153, 102, 51}.
    const TColor rgb = ColorToRGB(color);
    return {static_cast<double>(rgb & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
            static_cast<double>((rgb >> 16) & 0xFF)};
}

// Exactly three numbers; each is rounded and only its low eight bits count (256 gives 0).
TColor ColorFrom(const TScpiValue& v) {
    // Anything other than an array of exactly three numbers is a parameter error, so a single
    // number or a four-element list is refused outright.
    const TScpiArray* a = std::get_if<TScpiArray>(&v);
    if (a == nullptr || a->size() != 3)
        ThrowCoded("Parameter error", scpierr::kParameterError);
    TColor color = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double x = (*a)[i];
        // NaN, infinities and magnitudes beyond the 32-bit range are refused here, so the
        // conversion to a 64-bit integer on the next line is always defined.
        if (!std::isfinite(x) || std::fabs(x) > 2147483647.0)
            ThrowCoded("The colour value is out of range", 0);
        // nearbyint uses the current rounding mode. Masking keeps only the low byte, so -1 becomes
        // 255 and 511 becomes 255.
        const auto byte = static_cast<TColor>(static_cast<std::int64_t>(std::nearbyint(x)) & 0xFF);
        // Element i fills byte i, so {255, 128, 0} builds 0x0080FF, which is the same layout
        // ColorArray reads back.
        color |= byte << (8 * i);
    }
    return color;
}

// The colour kind is fixed per member at compile time. The node's Second index is passed unchanged
// to the seam for both reading and writing, so both directions address the same colour slot.
template <TDisplayColor Which> TScpiMember ColorMember(std::string_view name) {
    return Property(
        name, TScpiType::Array,
        [](const TScpiNode& n) -> TScpiValue { return ColorArray(Screen().GetColor(Which, n.Second)); },
        [](const TScpiNode& n, const TScpiValue& v) {
            // If parsing throws, SetColor is never reached and the colour on screen keeps its
            // previous value.
            const TColor color = ColorFrom(v); // the shape first
            Screen().SetColor(Which, n.Second, color);
        });
}

const TScpiNodeClass& ColorTraceClass() {
    // The class is built once, on the first call, as a function-local static. Later calls return
    // the same object, and every class function below follows this pattern.
    static const TScpiNodeClass cls{"SCPI_DISPlay_COLor_TRACe",
                                    {
                                        ColorMember<TDisplayColor::Data>("DATA"),
                                        ColorMember<TDisplayColor::Memory>("MEMory"),
                                    }};
    return cls;
}

const TScpiNodeClass& ColorClass() {
    // RESet hands the whole default restore to the seam. The TRACe children are indexed under the
    // Color rule, which gives each node the Second index used by ColorMember.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_COLor",
        {
            ColorMember<TDisplayColor::Background>("BACK"),
            ColorMember<TDisplayColor::Grid>("GRATicule"),
            Command("RESet", [](const TScpiNode&) { Screen().SetDisplayDefaults(); }),
            Child("TRACe", ColorTraceClass, TScpiIndexRule::Color),
        }};
    return cls;
}

// ---- Marker readout tables ----

const TScpiNodeClass& AlignClass() {
    // The alignment word is passed to the channel view and read back from it unchanged. No check
    // of the word happens at this level.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn",
        {
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetMarkerAlignWord(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetMarkerAlignWord(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& SingleClass() {
    // The boolean goes straight to the view's one-measurement-markers setting, and the reader
    // returns that same setting.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_ANNotation_MARKer_SINGle",
        {
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetOneMeasurementMarkers(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ViewOf(n).SetOneMeasurementMarkers(AsBool(v));
                }),
        }};
    return cls;
}

const TScpiNodeClass& AnnotationMarkerClass() {
    // Only a grouping level: ALIGn and SINGle hang beneath it, and both act on the node's channel
    // view.
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_ANNotation_MARKer",
                                    {Child("ALIGn", AlignClass), Child("SINGle", SingleClass)}};
    return cls;
}

const TScpiNodeClass& AnnotationClass() {
    // Only a grouping level, leading to the per-window MARKer table settings.
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_ANNotation",
                                    {Child("MARKer", AnnotationMarkerClass)}};
    return cls;
}

// The table of the node's own trace, checked against the channel's traces at call time.
const TScpiNodeClass& PositionClass() {
    // Each put is an independent change of the marker table position: X moves only the left edge
    // and Y only the top edge.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSition",
        {
            Property(
                "X", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    // The reader takes the left edge from the table's rectangle, while the writer
                    // sets the bounds. A read after a put therefore reports whatever the rectangle
                    // holds at that moment.
                    return static_cast<double>(MarkersOf(TraceOf(n)).GetBoundsLeftFromRect());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // The double from the interface passes through TruncatedLong before it becomes
                    // the whole-number left bound.
                    MarkersOf(TraceOf(n)).SetBoundsLeft(TruncatedLong(AsDouble(v)));
                }),
            Property(
                "Y", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    return static_cast<double>(MarkersOf(TraceOf(n)).GetBoundsTopFromRect());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // The top bound is converted the same way as X, through TruncatedLong on the
                    // interface double.
                    MarkersOf(TraceOf(n)).SetBoundsTop(TruncatedLong(AsDouble(v)));
                }),
        }};
    return cls;
}

const TScpiNodeClass& TraceAnnotationMarkerClass() {
    // Only a grouping level between the trace's ANNotation node and POSition.
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer",
                                    {Child("POSition", PositionClass)}};
    return cls;
}

const TScpiNodeClass& TraceAnnotationClass() {
    // Only a grouping level under the window's TRACe node.
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_TRACe_ANNotation",
                                    {Child("MARKer", TraceAnnotationMarkerClass)}};
    return cls;
}

// ---- Windows and trace scales ----

const TScpiNodeClass& TraceScaleClass() {
    // AUTO lets the trace pick its own scale. PDIVision and RLEVel cross between interface units
    // and the trace's own units in both directions, whereas RPOSition passes its whole number
    // through untouched.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_TRACe_Y_SCALe",
        {
            Command("AUTO", [](const TScpiNode& n) { TraceOf(n).AutoScale(); }),
            Property(
                "PDIVision", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    const TMeasurement& t = TraceOf(n);
                    // The stored value per division is converted to interface units before it is
                    // reported.
                    return t.ValueToScpi(t.GetScaleDiv());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMeasurement& t = TraceOf(n);
                    // The value is converted into the trace's units first, so SetScaleDiv only
                    // ever receives internal units.
                    t.SetScaleDiv(t.ValueFromScpi(AsDouble(v)));
                }),
            Property(
                "RLEVel", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    const TMeasurement& t = TraceOf(n);
                    return t.ValueToScpi(t.GetRefValue());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMeasurement& t = TraceOf(n);
                    // The reference level follows the same conversion order as PDIVision: convert
                    // first, then store.
                    t.SetRefValue(t.ValueFromScpi(AsDouble(v)));
                }),
            Property(
                "RPOSition", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return TraceOf(n).GetRefPosition(); },
                [](const TScpiNode& n, const TScpiValue& v) { TraceOf(n).SetRefPosition(AsLong(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& TraceYClass() {
    // Only a grouping level leading to the trace's SCALe settings.
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_TRACe_Y", {Child("SCALe", TraceScaleClass)}};
    return cls;
}

const TScpiNodeClass& TraceMemoryClass() {
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_TRACe_MEMory",
                                    {
                                        Property(
                                            "STATe", TScpiType::Bool,
                                            [](const TScpiNode& n) -> TScpiValue {
                                                // The state reads true only when the trace has a
                                                // memory list and that list holds at least one
                                                // entry. The writer accepts a value and changes
                                                // nothing.
                                                const TMemoryList* memories = TraceOf(n).GetMemories();
                                                return memories != nullptr && memories->GetCount() > 0;
                                            },
                                            [](const TScpiNode&, const TScpiValue&) {}),
                                    }};
    return cls;
}

const TScpiNodeClass& WindowTraceClass() {
    // The trace STATe reads true for every trace and ignores puts, so a trace cannot be hidden
    // through this member.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_TRACe",
        {
            Child("Y", TraceYClass),
            Property(
                "STATe", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return true; },
                [](const TScpiNode&, const TScpiValue&) {}),
            Child("MEMory", TraceMemoryClass),
            Child("ANNotation", TraceAnnotationClass),
        }};
    return cls;
}

const TScpiNodeClass& TitleClass() {
    // DATA reads and writes the channel view's caption text. STATe controls whether that caption
    // is shown.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_TITLe",
        {
            Property(
                "DATA", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetCaption(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetCaption(AsWord(v)); }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetShowCaption(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetShowCaption(AsBool(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& WindowXClass() {
    // SPACing reads as an empty word and accepts any put without effect.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_X",
        {
            Property(
                "SPACing", TScpiType::Word, [](const TScpiNode&) -> TScpiValue { return std::string(); },
                [](const TScpiNode&, const TScpiValue&) {}),
        }};
    return cls;
}

const TScpiNodeClass& WindowScaleClass() {
    // The number of grid divisions is passed to the channel view and read from it without any
    // range check at this level.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow_Y_SCALe",
        {
            Property(
                "DIVisions", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetDivisions(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetDivisions(AsLong(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& WindowYClass() {
    static const TScpiNodeClass cls{"SCPI_DISPlay_WINDow_Y", {Child("SCALe", WindowScaleClass)}};
    return cls;
}

const TScpiNodeClass& WindowClass() {
    // ACTivate makes the node's Channel the active view. That is the same view the FileNodes
    // members and FSIGn reads act on. The per-window SPLit reads 1 and ignores puts.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay_WINDow",
        {
            Command("ACTivate", [](const TScpiNode& n) { MainWindow().SetActiveView(n.Channel); }),
            Property(
                "SPLit", TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return std::int32_t{1}; },
                [](const TScpiNode&, const TScpiValue&) {}),
            Child("TRACe", WindowTraceClass, TScpiIndexRule::Trace),
            Child("Y", WindowYClass),
            Child("TITLe", TitleClass),
            Child("X", WindowXClass),
            Child("ANNotation", AnnotationClass),
        }};
    return cls;
}

const TScpiNodeClass& UpdateClass() {
    static const TScpiNodeClass cls{"SCPI_DISPlay_UPDate",
                                    {
                                        Command("IMMediate",
                                                [](const TScpiNode&) {
                                                    IMainServices& main = MainWindow();
                                                    // The loop is bounded by both the channel count and
                                                    // kViewCount, so a channel count larger than the
                                                    // view table still stays inside it. Missing views
                                                    // are skipped.
                                                    for (std::int32_t i = 0;
                                                         i < main.GetChannelCount() && i < kViewCount; ++i) {
                                                        if (TRangeView* view = main.GetView(i))
                                                            view->RequestRepaint();
                                                    }
                                                }),
                                    }};
    return cls;
}

// The layout is always filled with its full number of windows.
void SetSplit(std::int32_t split) {
    // The requested split is clamped into 1..6 and made zero-based. For example, 0 gives layout 0
    // and 9 gives layout 5.
    IAutomationDisplay& screen = Screen();
    const std::int32_t layout = std::clamp(split, 1, 6) - 1;
    screen.SetChannelLayout(layout);
    // The layout is set before its view count is asked for, so the channel count follows the new
    // layout rather than the old one.
    MainWindow().SetChannelCount(screen.GetLayoutViewCount());
}

// Every trace of all four channels, shown or not.
void SetFailSigns(bool on) {
    IMainServices& main = MainWindow();
    // Every view slot up to kViewCount is visited, whether or not it is currently in use, and
    // empty slots are skipped.
    for (std::int32_t v = 0; v < kViewCount; ++v) {
        TRangeView* view = main.GetView(v);
        if (view == nullptr)
            continue;
        TMeasureList& traces = view->GetMeasureList();
        for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
            // A single switch turns the limit fail sign and the ripple fail sign on or off
            // together.
            traces.GetTrace(i)->SetShowFailSign(on);
            traces.GetTrace(i)->SetShowRippleFailSign(on);
        }
    }
}

// Only the active trace of the active view is consulted, and only its limit fail sign. A missing
// view and a missing trace both give the trace index error.
bool GetFailSign() {
    TRangeView* view = MainWindow().GetActiveView();
    const TMeasurement* trace = view != nullptr ? view->GetMeasureList().GetActiveMeasurement() : nullptr;
    if (trace == nullptr)
        ThrowCoded("Trace index out of range", scpierr::kTraceIndex);
    return trace->GetShowFailSign();
}

} // namespace

const TScpiNodeClass& DisplayClass() {
    // SPLit reads the zero-based layout plus one, which mirrors SetSplit: layout 2 reads as 3.
    // ENABle reads true and ignores puts. FSIGn writes to every trace but reads only the active
    // one; after a put, all traces agree, so the two sides match.
    static const TScpiNodeClass cls{
        "SCPI_DISPlay",
        {
            Property(
                "SPLit", TScpiType::Long,
                [](const TScpiNode&) -> TScpiValue { return Screen().GetChannelLayout() + 1; },
                [](const TScpiNode&, const TScpiValue& v) { SetSplit(AsLong(v)); }),
            Child("WINDow", WindowClass, TScpiIndexRule::Channel),
            Property(
                "ENABle", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return true; },
                [](const TScpiNode&, const TScpiValue&) {}),
            // "UPDate" on the wire.
            Child("UPDate", UpdateClass),
            Property(
                "FSIGn", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return GetFailSign(); },
                [](const TScpiNode&, const TScpiValue& v) { SetFailSigns(AsBool(v)); }),
            Child("COLor", ColorClass),
            Property(
                "IMAGe", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return Screen().GetImageWord(); },
                [](const TScpiNode&, const TScpiValue& v) { Screen().SetImageWord(AsWord(v)); }),
        }};
    return cls;
}

} // namespace zorvat
