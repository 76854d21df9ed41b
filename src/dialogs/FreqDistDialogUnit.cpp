/*
 * Edits the channel's stimulus in one dialog: each caption and its value share one press action,
 * which opens a keypad, a pick list, a toggle or the segment editor. Keypad edits fetch the
 * current range or view afresh on every read and write, so they stay harmless when either is gone.
 * UpdateValues rereads everything, switching the first two rows between start/stop and centre/span
 * by the range's centre priority, and blanks the values when there is no range or view. The
 * segment editor opens only for segment sweeps, and ArrangeControls lays out eight rows.
 */
#include "dialogs/FreqDistDialogUnit.h"

#include "controls/LbButton.h"
#include "dialogs/SegmentListUnit.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

namespace {

std::int32_t DistanceUnits() {
    // Without a scanner, distances are treated as times.
    const IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    return scanner != nullptr ? scanner->GetMetricSystem() : kDistanceSeconds;
}

} // namespace

TFreqDistFrm::TFreqDistFrm(QWidget* owner, TFilesPrompts prompts)
    : TDialogBase(owner, "FreqDistFrm", "Stimulus", true), Prompts(std::move(prompts)) {
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    // Rows 1 and 2 take their captions from UpdateValues.
    pnStartFreq = AddCaption("pnStartFreq", "Start Frequency");
    pnStopFreq = AddCaption("pnStopFreq", "Stop Frequency");
    pnMaxDist = AddCaption("pnMaxDist", "Max Distance");
    pnMaxDistValue = AddValue("pnMaxDistValue");
    pnStopFreqValue = AddValue("pnStopFreqValue");
    pnStartFreqValue = AddValue("pnStartFreqValue");
    pnPoints = AddCaption("pnPoints", "Points");
    pnPointsValue = AddValue("pnPointsValue");
    pnPower = AddCaption("pnPower", "Power");
    pnPowerValue = AddValue("pnPowerValue");
    pnSweepType = AddCaption("pnSweepType", "Sweep Type");
    pnSweepTypeValue = AddValue("pnSweepTypeValue");
    btSegmentTable = AddButton("btSegmentTable", "Segment Table", [this] { OpenSegmentTable(); });
    // Caption and value run the same action, so a press anywhere on a row has the same effect.
    auto pair = [this](QLabel* caption, QLabel* value, std::function<void()> action) {
        OnPress(caption, action);
        OnPress(value, std::move(action));
    };
    pair(pnStartFreq, pnStartFreqValue, [this] { EditRow(1); });
    pair(pnStopFreq, pnStopFreqValue, [this] { EditRow(2); });
    pair(pnMaxDist, pnMaxDistValue, [this] { EditRow(3); });
    pair(pnPoints, pnPointsValue, [this] { PickPoints(); });
    pair(pnPower, pnPowerValue, [this] { TogglePower(); });
    pair(pnSweepType, pnSweepTypeValue, [this] { PickSweepType(); });
    Init();
}

void TFreqDistFrm::EditRow(int row) {
    const TRange* range = Range();
    if (range == nullptr)
        return;
    const bool center = range->GetFreqCenterPriority();
    // The getter and setter look the range up again each time rather than holding the pointer
    // taken above; with no range, the keypad shows 0 and writing does nothing.
    auto rangeKeypad = [this](double (*get)(const TRange&), void (*set)(TRange&, double)) {
        OpenKeypad(
            kFrequencyUnits, 1,
            [this, get] {
                const TRange* r = Range();
                return r != nullptr ? get(*r) : 0.0;
            },
            [this, set](double value) {
                if (TRange* r = Range())
                    set(*r, value);
            });
    };
    // Which value is edited depends on the centre priority at the time of the press: row 1 is
    // centre or start, row 2 is span or stop.
    if (row == 1 && center)
        rangeKeypad([](const TRange& r) { return r.GetCenterFrequency(); },
                    [](TRange& r, double v) { r.SetCenterFrequency(v); });
    else if (row == 1)
        rangeKeypad([](const TRange& r) { return r.GetMinFrequency(); },
                    [](TRange& r, double v) { r.SetStartFrequency(v); });
    else if (row == 2 && center)
        rangeKeypad([](const TRange& r) { return r.GetSpan(); }, [](TRange& r, double v) { r.SetSpan(v); });
    else if (row == 2)
        rangeKeypad([](const TRange& r) { return r.GetParam().MaxFrequency; },
                    [](TRange& r, double v) { r.SetStopFrequency(v); });
    else if (row == 3) {
        // The distance in the unit of the settings: ns, metres or feet.
        const std::int32_t units = DistanceUnits();
        // The keypad kind follows the settings' unit; any unit other than metres or feet uses time
        // units. Rows outside 1 to 3 open nothing.
        const int kind = units == kDistanceMetres ? kMetricDistanceUnits
                         : units == kDistanceFeet ? kImperialDistanceUnits
                                                  : kTimeUnits;
        const int index = units == kDistanceMetres ? 0 : units == kDistanceFeet ? 1 : 3;
        OpenKeypad(
            kind, index,
            [this] {
                const TRangeView* view = View();
                return view != nullptr ? view->GetTransformStopDistance() : 0.0;
            },
            [this](double value) {
                if (TRangeView* view = View())
                    view->SetTransformStopDistance(value);
            });
    }
}

void TFreqDistFrm::PickPoints() {
    OpenPickList(TPickListKind::Points);
}

// Flips the 20 dB attenuator; with it on, the power row reads "Low", off reads "High".
void TFreqDistFrm::TogglePower() {
    // Stops, rebuilds and restarts the sweep.
    if (ScannerModule != nullptr)
        ScannerModule->SetAttenuator(!ScannerModule->Attenuator20dB);
    UpdateValues();
}

void TFreqDistFrm::PickSweepType() {
    OpenPickList(TPickListKind::SweepType);
}

void TFreqDistFrm::OpenSegmentTable() {
    const TRange* range = Range();
    // Does nothing unless a range exists and is in segment mode, matching the button state set in
    // UpdateValues.
    if (range == nullptr || range->GetSweepMode() != kSweepSegment)
        return;
    QWidget* owner = parentWidget();
    // The lambda captures the parent and a copy of the prompts, not this, so the editor is built
    // from values alone and parented to this dialog's own parent.
    RunConcealed([owner, prompts = Prompts] {
        TSegmentListFrm editor(owner, prompts);
        return editor.exec();
    });
}

void TFreqDistFrm::UpdateValues() {
    const TRange* range = Range();
    const TRangeView* view = View();
    const bool center = range != nullptr && range->GetFreqCenterPriority();
    // Captions are set even without a range, falling back to start/stop names.
    pnStartFreq->setText(
        QString::fromStdString(" " + Translate(center ? "Center Frequency" : "Start Frequency")));
    pnStopFreq->setText(
        QString::fromStdString(" " + Translate(center ? "Span Frequency" : "Stop Frequency")));
    if (range == nullptr || view == nullptr) {
        // The power row is filled after this branch, so it shows a level even with no range.
        for (QLabel* value :
             {pnStartFreqValue, pnStopFreqValue, pnMaxDistValue, pnPointsValue, pnSweepTypeValue})
            ShowValue(value, "");
        btSegmentTable->SetEnabledButton(false);
    } else {
        // The range holds MHz.
        const double first = center ? range->GetCenterFrequency() : range->GetMinFrequency();
        const double second = center ? range->GetSpan() : range->GetParam().MaxFrequency;
        // The range holds MHz and the display takes Hz: 1500 MHz becomes 1.5e9 before formatting.
        ShowValue(pnStartFreqValue, WithUnit(first * 1e6, kFrequencyUnits));
        ShowValue(pnStopFreqValue, WithUnit(second * 1e6, kFrequencyUnits));
        const double distance = view->GetTransformStopDistance();
        switch (DistanceUnits()) {
        case kDistanceMetres:
            ShowValue(pnMaxDistValue, WithUnit(distance, kMetricDistanceUnits));
            break;
        case kDistanceFeet:
            ShowValue(pnMaxDistValue, WithUnit(distance, kImperialDistanceUnits));
            break;
        default:
            // In time units the distance is held in ns: 100 ns is shown from 1e-7 s.
            ShowValue(pnMaxDistValue, WithUnit(distance * 1e-9, kTimeUnits));
            break;
        }
        ShowValue(pnPointsValue, std::to_string(range->GetNPoints()));
        const std::int32_t mode = range->GetSweepMode();
        ShowValue(pnSweepTypeValue, Translate(mode == kSweepLog       ? "Log"
                                              : mode == kSweepSegment ? "Segment"
                                                                      : "Lin"));
        // The segment table button is enabled only for segment sweeps; any mode other than log or
        // segment is shown as "Lin".
        btSegmentTable->SetEnabledButton(mode == kSweepSegment);
    }
    ShowValue(pnPowerValue,
              ScannerModule != nullptr ? Translate(ScannerModule->Attenuator20dB ? "Low" : "High") : "");
}

void TFreqDistFrm::ArrangeControls() {
    // Eight rows: 0 the title, 1 to 6 the caption and value pairs, 7 the segment table and Ok
    // buttons side by side.
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(8));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnStartFreq, *pnStartFreqValue, rows.Row(1));
    PlacePair(*pnStopFreq, *pnStopFreqValue, rows.Row(2));
    PlacePair(*pnMaxDist, *pnMaxDistValue, rows.Row(3));
    PlacePair(*pnPoints, *pnPointsValue, rows.Row(4));
    PlacePair(*pnPower, *pnPowerValue, rows.Row(5));
    PlacePair(*pnSweepType, *pnSweepTypeValue, rows.Row(6));
    btSegmentTable->setGeometry(rows.Left(7));
    btOk->setGeometry(rows.Right(7));
    ApplyDialogMask(*this);
}

} // namespace zorvat
