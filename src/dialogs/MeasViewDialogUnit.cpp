/*
 * Builds the Scale dialog from the kRows table: two auto buttons, six caption/value rows whose
 * presses both call EditField with that row's TField, and an Ok button made the default. EditField
 * opens the keypad with a getter and a setter that look up the active trace, or the view for
 * divisions, each time they run. UpdateValues formats every field from the trace and view, and
 * blanks reference, divisions and position for complex formats.
 */
#include "dialogs/MeasViewDialogUnit.h"

#include "controls/LbButton.h"
#include "model/Format.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

namespace {

// Holds, for one row, the caption text, the caption panel's name and the value panel's name.
struct TFieldRow {
    const char* Caption;
    const char* CaptionName;
    const char* ValueName;
};

// The order must follow TField, because the constructor casts the row index to TField; the six
// entries fill pnCaption and pnValue.
constexpr TFieldRow kRows[] = {
    {"Scale", "pnScale", "pnScaleValue"},
    {"Reference Value", "pnReference", "pnRefValue"},
    {"Divisions", "pnDivisions", "pnDivisionsValue"},
    {"Ref. Position", "pnRefPos", "pnRefPosValue"},
    {"Electrical Delay", "pnEDelay", "pnEDelayValue"},
    {"Phase Offset", "pnPhaseOffset", "pnPhaseOffsetValue"},
};

// Formats with the pattern "###0.###" and no unit; callers append the unit themselves.
std::string Number(double value) {
    return FormatFloatWithUnit("###0.###", "", value);
}

} // namespace

TMeasViewFrm::TMeasViewFrm(QWidget* owner) : TDialogBase(owner, "MeasViewFrm", "Scale", true) {
    btAutoScale = AddButton("btAutoScale", "Auto Scale", [this] { AutoScale(); });
    btAutoRef = AddButton("btAutoRef", "Auto Ref. Value", [this] { AutoReference(); });
    // Captures the field by value, so each row's lambdas keep their own field.
    for (int i = 0; i < 6; ++i) {
        pnCaption[i] = AddCaption(kRows[i].CaptionName, kRows[i].Caption);
        pnValue[i] = AddValue(kRows[i].ValueName);
        const auto field = static_cast<TField>(i);
        OnPress(pnCaption[i], [this, field] { EditField(field); });
        OnPress(pnValue[i], [this, field] { EditField(field); });
    }
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    Init();
}

// Returns at once without an active trace. In a complex format, a press on reference, divisions or
// reference position does nothing, matching the blank fields.
void TMeasViewFrm::EditField(TField field) {
    const TMeasurement* trace = ActiveTrace();
    if (trace == nullptr)
        return;
    const bool circular = IsComplexFormat(trace->GetTraceFormat());
    if (circular &&
        (field == TField::Reference || field == TField::Divisions || field == TField::RefPosition))
        return;
    // Getter and setter find the trace again, and decide full scale or scale per division by the format
    // at the moment they run.
    auto get = [this](double (*read)(const TMeasurement&)) {
        return [this, read] {
            const TMeasurement* t = ActiveTrace();
            return t != nullptr ? read(*t) : 0.0;
        };
    };
    auto set = [this](void (*write)(TMeasurement&, double)) {
        return [this, write](double value) {
            if (TMeasurement* t = ActiveTrace())
                write(*t, value);
        };
    };
    switch (field) {
    case TField::Scale:
        // Circular formats edit the full scale, others the scale per division.
        OpenKeypad(kPlainUnits, 0, get([](const TMeasurement& t) {
                       return IsComplexFormat(t.GetTraceFormat()) ? t.GetFullScale() : t.GetScaleDiv();
                   }),
                   set([](TMeasurement& t, double v) {
                       IsComplexFormat(t.GetTraceFormat()) ? t.SetFullScale(v) : t.SetScaleDiv(v);
                   }));
        break;
    case TField::Reference:
        OpenKeypad(kPlainUnits, 0, get([](const TMeasurement& t) { return t.GetRefValue(); }),
                   set([](TMeasurement& t, double v) { t.SetRefValue(v); }));
        break;
    // Divisions belong to the range view, not the trace, so this case uses View instead of the
    // trace helpers; the value is truncated to an integer.
    case TField::Divisions:
        OpenKeypad(
            kPlainUnits, 0,
            [this] {
                const TRangeView* view = View();
                return view != nullptr ? static_cast<double>(view->GetDivisions()) : 0.0;
            },
            [this](double v) {
                if (TRangeView* view = View())
                    view->SetDivisions(Truncated(v));
            });
        break;
    // The reference position is stored as an integer, so a typed 4.7 becomes Truncated(4.7).
    case TField::RefPosition:
        OpenKeypad(kPlainUnits, 0,
                   get([](const TMeasurement& t) { return static_cast<double>(t.GetRefPosition()); }),
                   set([](TMeasurement& t, double v) { t.SetRefPosition(Truncated(v)); }));
        break;
    // For example, 2.5 typed on the keypad is stored as 2.5e-9 s, and a stored 1e-9 s opens the
    // keypad at 1.
    case TField::EDelay:
        // Typed in nanoseconds, kept in seconds.
        OpenKeypad(kTimeUnits, 3, get([](const TMeasurement& t) { return t.GetElectricalDelay() * 1e9; }),
                   set([](TMeasurement& t, double v) { t.SetElectricalDelay(v * 1e-9); }));
        break;
    case TField::PhaseOffset:
        OpenKeypad(kPlainUnits, 0, get([](const TMeasurement& t) { return t.GetPhaseOffset(); }),
                   set([](TMeasurement& t, double v) { t.SetPhaseOffset(v); }));
        break;
    }
}

// Refreshes even when there is no trace, which leaves the fields blank.
void TMeasViewFrm::AutoScale() {
    if (TMeasurement* trace = ActiveTrace())
        trace->AutoScale();
    UpdateValues();
}

void TMeasViewFrm::AutoReference() {
    if (TMeasurement* trace = ActiveTrace())
        trace->AutoReference();
    UpdateValues();
}

// Blanks all six fields when the trace or the view is missing. Scale shows the full scale for
// complex formats, and otherwise the scale per division followed by the translated "/div"; the
// phase offset is shown with a degree sign.
void TMeasViewFrm::UpdateValues() {
    const TMeasurement* trace = ActiveTrace();
    const TRangeView* view = View();
    if (trace == nullptr || view == nullptr) {
        for (QLabel* value : pnValue)
            ShowValue(value, "");
        return;
    }
    const std::string unit = trace->GetResponseUnit();
    auto field = [this](TField f) { return pnValue[static_cast<int>(f)]; };
    if (IsComplexFormat(trace->GetTraceFormat())) {
        ShowValue(field(TField::Scale), Number(trace->GetFullScale()) + " " + unit);
        ShowValue(field(TField::Reference), "");
        ShowValue(field(TField::Divisions), "");
        ShowValue(field(TField::RefPosition), "");
    } else {
        ShowValue(field(TField::Scale), Number(trace->GetScaleDiv()) + " " + unit + Translate("/div"));
        ShowValue(field(TField::Reference), Number(trace->GetRefValue()) + " " + unit);
        ShowValue(field(TField::Divisions), std::to_string(view->GetDivisions()));
        ShowValue(field(TField::RefPosition), std::to_string(trace->GetRefPosition()));
    }
    ShowValue(field(TField::EDelay), WithUnit(trace->GetElectricalDelay(), kTimeUnits));
    ShowValue(field(TField::PhaseOffset), Number(trace->GetPhaseOffset()) + " \u00B0");
}

// Nine rows: the title, the two auto buttons on row 1, the six pairs on rows 2 to 7, and Ok on row
// 8.
void TMeasViewFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(9));
    TopPanel->setGeometry(rows.Row(0));
    btAutoScale->setGeometry(rows.Left(1));
    btAutoRef->setGeometry(rows.Right(1));
    for (int i = 0; i < 6; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(2 + i));
    btOk->setGeometry(rows.Row(8));
    ApplyDialogMask(*this);
}

} // namespace zorvat
