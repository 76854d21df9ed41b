/*
 * Converts gate times between model seconds and the unit chosen on the scanner module, and runs
 * the dialog for the active view's gate. The dialog has seven caption/value rows (gating on or
 * off, start, stop, centre, span, type, shape) and an Ok button. Every press and refresh looks up
 * the view again through View(). Time edits open the keypad with closures that convert through
 * ToDisplayUnits and FromDisplayUnits on each call. Type and shape share PickChoice, which writes
 * back the picked value only when the pick list returns 1.
 */
#include "dialogs/GatingDialogUnit.h"

#include "controls/LbButton.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

namespace {

constexpr double kLightSpeed = 299792458.0; // m/s
constexpr double kFoot = 0.3048;            // m
// Codes of ScannerModule->DistanceUnits; GateUnitOf and both conversions switch on them.
constexpr int kUnitsTime = 0;
constexpr int kUnitsMetric = 1;
constexpr int kUnitsFeet = 2;

// One-way metres per second of two-way travel time: 0.5 c VF.
double MetresPerSecond(double velocityFactor) {
    // A zero or negative factor would divide by zero on the way back; the scanner keeps it in 0.001..1.
    if (!(velocityFactor > 0))
        velocityFactor = 1.0;
    // Half the speed because the gate time covers the path out and back: VF 0.66 gives 0.5 x
    // 299792458 x 0.66 = 98931511 m/s.
    return 0.5 * kLightSpeed * velocityFactor;
}

// The distance unit and velocity factor now: the scanner module's, time at VF 1 without one.
int MetricSystem() {
    // Without a scanner module, times are shown in ns at a velocity factor of 1.
    return ScannerModule != nullptr ? ScannerModule->DistanceUnits : kUnitsTime;
}
double VelocityFactor() {
    return ScannerModule != nullptr ? ScannerModule->VelocityFactor : 1.0;
}

struct TTimeRow {
    const char* Caption;
    const char* Value;
    const char* Text;
};
// Rows 1..4 of the dialog, in the order of the `which` codes 0..3 used by GateTime and
// SetGateTime.
const TTimeRow kTimeRows[4] = {
    {"pnStart", "pnStartValue", "Start"},
    {"pnStop", "pnStopValue", "Stop"},
    {"pnCenter", "pnCenterValue", "Center"},
    {"pnSpan", "pnSpanValue", "Span"},
};

// Gate time `which` (0 start, 1 stop, 2 centre, 3 span) in seconds.
double GateTime(const TRangeView& view, int which) {
    // Any code other than 0..2 reads the span; EditTime only passes 0..3.
    switch (which) {
    case 0:
        return view.GetGatingStart();
    case 1:
        return view.GetGatingStop();
    case 2:
        return view.GetGatingCenter();
    default:
        return view.GetGatingSpan();
    }
}

// Same code mapping as GateTime, with unknown codes writing the span.
void SetGateTime(TRangeView& view, int which, double seconds) {
    switch (which) {
    case 0:
        view.SetGatingStart(seconds);
        break;
    case 1:
        view.SetGatingStop(seconds);
        break;
    case 2:
        view.SetGatingCenter(seconds);
        break;
    default:
        view.SetGatingSpan(seconds);
        break;
    }
}

const char* GatingTypeName(int type) {
    // Null for an unknown code, which makes UpdateValues keep the previous text.
    return type == 0 ? "BandPass" : type == 1 ? "Notch" : nullptr;
}

const char* GatingShapeName(int shape) {
    static const char* const kNames[] = {"Minimum", "Normal", "Wide", "Maximum"};
    // Null outside 0..3, with the same effect as an unknown type.
    return shape >= 0 && shape < 4 ? kNames[shape] : nullptr;
}

} // namespace

// A known unit returns Valid true with its keypad table and initial index. An unknown unit returns
// the default with Valid false, which EditTime and UpdateValues use to skip the times.
TGateUnit GateUnitOf(int metricSystem) {
    switch (metricSystem) {
    case kUnitsTime:
        return {true, kTimeUnits, 3}; // ns
    case kUnitsMetric:
        return {true, kMetricDistanceUnits, 0}; // m
    case kUnitsFeet:
        return {true, kImperialDistanceUnits, 1}; // ft
    default:
        return {};
    }
}

// A gate time of 1e-8 s gives 10 ns; at VF 1 it gives 1e-8 x 149896229 = 1.49896229 m, and that
// over 0.3048 is about 4.9178 ft.
double ToDisplayUnits(double seconds, int metricSystem, double velocityFactor) {
    switch (metricSystem) {
    case kUnitsTime:
        return seconds * 1e9;
    case kUnitsMetric:
        return seconds * MetresPerSecond(velocityFactor);
    case kUnitsFeet:
        return seconds * MetresPerSecond(velocityFactor) / kFoot;
    default:
        return seconds;
    }
}

// Undoes ToDisplayUnits: 1.49896229 m / 149896229 m/s = 1e-8 s; feet are first turned back into
// metres by the factor 0.3048.
double FromDisplayUnits(double value, int metricSystem, double velocityFactor) {
    switch (metricSystem) {
    case kUnitsTime:
        return value * 1e-9;
    case kUnitsMetric:
        return value / MetresPerSecond(velocityFactor);
    case kUnitsFeet:
        return value / MetresPerSecond(velocityFactor) * kFoot;
    default:
        return value;
    }
}

std::string GateTimeText(double seconds, int metricSystem, double velocityFactor) {
    const TGateUnit unit = GateUnitOf(metricSystem);
    if (!unit.Valid)
        return {};
    // Time units format the seconds themselves; distances their metres or feet.
    double value =
        metricSystem == kUnitsTime ? seconds : ToDisplayUnits(seconds, metricSystem, velocityFactor);
    // FormatWithUnit takes the index by reference; its value after the call is not used.
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(unit.KeypadKind));
}

// ---- The dialog ----

TGatingFrm::TGatingFrm(QWidget* owner) : TDialogBase(owner, "GatingFrm", "Gating", true) {
    Captions[0] = AddCaption("pnGating", "Gating");
    Values[0] = AddValue("pnGatingValue");
    for (int i = 0; i < 4; ++i) {
        Captions[i + 1] = AddCaption(kTimeRows[i].Caption, kTimeRows[i].Text);
        Values[i + 1] = AddValue(kTimeRows[i].Value);
    }
    Captions[5] = AddCaption("pnType", "Type");
    Values[5] = AddValue("pnTypeValue");
    Captions[6] = AddCaption("pnShape", "Shape");
    Values[6] = AddValue("pnShapeValue");
    // Binds one action to both the caption and the value of a row, so a press on either half does
    // the same thing; the caption gets a copy and the value gets the moved original.
    auto row = [this](int k, std::function<void()> action) {
        OnPress(Captions[k], action);
        OnPress(Values[k], std::move(action));
    };
    row(0, [this] { ToggleGating(); });
    for (int i = 0; i < 4; ++i)
        row(i + 1, [this, i] { EditTime(i); });
    row(5, [this] { PickType(); });
    row(6, [this] { PickShape(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    Init();
}

void TGatingFrm::ToggleGating() {
    if (TRangeView* view = View())
        view->SetGatingEnabled(!view->GetEnableGating());
    UpdateValues();
}

void TGatingFrm::EditTime(int which) {
    // Codes outside 0..3 open nothing.
    if (which < 0 || which > 3)
        return;
    const TGateUnit unit = GateUnitOf(MetricSystem());
    // An unknown distance unit opens no keypad, matching the times that UpdateValues leaves
    // untouched.
    if (!unit.Valid)
        return;
    // The unit and velocity factor are read when the closures run: the automation server may change
    // them while the keypad is up.
    OpenKeypad(
        unit.KeypadKind, unit.KeypadIndex,
        [this, which] {
            const TRangeView* view = View();
            return view != nullptr ? ToDisplayUnits(GateTime(*view, which), MetricSystem(), VelocityFactor())
                                   : 0.0;
        },
        [this, which](double value) {
            if (TRangeView* view = View())
                SetGateTime(*view, which, FromDisplayUnits(value, MetricSystem(), VelocityFactor()));
        });
}

void TGatingFrm::PickChoice(TPickListKind kind, std::int32_t (TRangeView::*get)() const,
                            void (TRangeView::*set)(std::int32_t)) {
    const TRangeView* view = View();
    if (view == nullptr)
        return;
    // The pick list reads and writes this local copy through request.Value.
    int value = (view->*get)();
    TPickListRequest request;
    request.Kind = kind;
    request.Modal = true;
    request.Value = &value;
    // The view is looked up again after the modal list, because it may have gone while the list
    // was open; only a result of 1 writes the value.
    if (RunConcealed([&request] { return Popups().OpenPickList(request); }) == 1) {
        if (TRangeView* now = View())
            (now->*set)(value);
    }
    // Refreshes whatever the pick list returned.
    UpdateValues();
}

void TGatingFrm::PickType() {
    PickChoice(TPickListKind::GatingType, &TRangeView::GetGatingType, &TRangeView::SetGatingType);
}

void TGatingFrm::PickShape() {
    PickChoice(TPickListKind::GatingShape, &TRangeView::GetGatingShape, &TRangeView::SetGatingShape);
}

void TGatingFrm::UpdateValues() {
    const TRangeView* view = View();
    // Without a view, every text stays as it was.
    if (view == nullptr)
        return;
    ShowValue(Values[0], OnOffText(view->GetEnableGating()));
    const int units = MetricSystem();
    // An unknown unit leaves the four time texts as they were.
    if (GateUnitOf(units).Valid) {
        for (int i = 0; i < 4; ++i)
            ShowValue(Values[i + 1], GateTimeText(GateTime(*view, i), units, VelocityFactor()));
    }
    if (const char* type = GatingTypeName(view->GetGatingType()))
        ShowValue(Values[5], Translate(type));
    if (const char* shape = GatingShapeName(view->GetGatingShape()))
        ShowValue(Values[6], Translate(shape));
}

void TGatingFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Nine rows: title, seven caption/value pairs and Ok.
    setFixedSize(rows.Width, rows.Height(9));
    TopPanel->setGeometry(rows.Row(0));
    for (int k = 0; k < 7; ++k)
        PlacePair(*Captions[k], *Values[k], rows.Row(k + 1));
    btOk->setGeometry(rows.Row(8));
    ApplyDialogMask(*this);
}

} // namespace zorvat
