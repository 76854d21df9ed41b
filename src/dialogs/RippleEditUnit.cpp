/*
 * Edits a trace's ripple limit line as a segment table on the shared table dialog base. Each
 * override reads or changes the ripple line of the trace it is given, and EditColumn sends a cell
 * to the base's numeric keypad or type list with getter and setter closures over that line.
 */
#include "dialogs/RippleEditUnit.h"

#include "analysis/LimitLine.h"
#include "dialogs/FileBrowser.h"
#include "model/Measurement.h"
#include "platform/LanguageDM.h"

namespace zorvat {

namespace {

// Dereferences without a check; only SegmentCount handles a trace with no ripple line, as 0
// segments.
TRippleLine& RippleOf(TMeasurement& trace) {
    return *trace.GetRippleLine();
}

} // namespace

TRippleEditFrm::TRippleEditFrm(QWidget* owner, TFilesPrompts prompts)
    : TTestTableFrm(owner,
                    {"RippleEditFrm",
                     "Edit Ripple Limit",
                     {"", "Begin Stimulus", "End Stimulus", "Ripple Limit", "Type"},
                     "Clear Ripple Table",
                     "Save Ripple Table",
                     "Restore Ripple Table",
                     kFileKindRipple,
                     ".rlm"},
                    std::move(prompts)) {
    Init();
}

int TRippleEditFrm::SegmentCount(TMeasurement& trace) const {
    return trace.GetRippleLine() != nullptr ? RippleOf(trace).GetSegmentCount() : 0;
}

std::vector<std::string> TRippleEditFrm::RowTexts(TMeasurement& trace, int i) const {
    const TRippleLine& line = RippleOf(trace);
    const std::string stimulus = trace.GetStimulusUnit();
    // Type 0 shows "OFF", 1 shows "ON", and any other value an empty cell.
    const int type = line.GetRippleType(i);
    // Both arguments use the trace's stimulus unit, the ripple limit its response unit.
    return {LimitCellText(line.GetBegArgument(i), stimulus), LimitCellText(line.GetEndArgument(i), stimulus),
            LimitCellText(line.GetRippleLimit(i), trace.GetResponseUnit()),
            type == 0   ? Translate("OFF")
            : type == 1 ? Translate("ON")
                        : std::string()};
}

void TRippleEditFrm::InsertSegment(TMeasurement& trace, int segment) {
    RippleOf(trace).InsertSegment(segment);
}

void TRippleEditFrm::DeleteSegment(TMeasurement& trace, int segment) {
    RippleOf(trace).DeleteSegment(segment);
}

void TRippleEditFrm::EditColumn(int col, int segment, char key) {
    const TCellKeypad unit = RippleCellKeypad(col);
    // Column 0, the unnamed first column, and any column past 4 take no edit.
    switch (col) {
    case 1:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return RippleOf(t).GetBegArgument(i); },
            [](TMeasurement& t, int i, double v) { RippleOf(t).SetBegArgument(i, v); });
        break;
    case 2:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return RippleOf(t).GetEndArgument(i); },
            [](TMeasurement& t, int i, double v) { RippleOf(t).SetEndArgument(i, v); });
        break;
    case 3:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return RippleOf(t).GetRippleLimit(i); },
            [](TMeasurement& t, int i, double v) { RippleOf(t).SetRippleLimit(i, v); });
        break;
    case 4:
        SegmentTypeList(
            TPickListKind::Ripple, segment,
            [](TMeasurement& t, int i) { return RippleOf(t).GetRippleType(i); },
            [](TMeasurement& t, int i, int v) { RippleOf(t).SetRippleType(i, v); });
        break;
    default:
        break;
    }
}

void TRippleEditFrm::SaveFile(TMeasurement& trace, const std::string& path) {
    trace.SaveRippleLineFile(path);
}

void TRippleEditFrm::LoadFile(TMeasurement& trace, const std::string& path) {
    trace.LoadRippleLineFile(path);
}

// One width per header: the unnamed first column narrowest, the three number columns widest, the
// type column between.
std::vector<int> TRippleEditFrm::ColumnWidths(int w3, int w6, int w12) const {
    return {w3, w12, w12, w12, w6};
}

} // namespace zorvat
