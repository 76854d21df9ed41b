// The limit and ripple table editors of the analysis dialog: the active trace's limit or ripple segments
// in a grid, one cell edited at a time on the keypad or a pick list, segments added, deleted and cleared,
// and the trace's whole test setup saved to and restored from ".lim" and ".rlm" files. Every edit goes
// into the model at once, which retests the trace.
//
// An editor belongs to the trace that was active when it opened and looks it up at every action: a trace
// deleted meanwhile (by the automation server) closes it.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

#include <string>
#include <vector>

class QFrame;

namespace zorvat {

class TEmiStringGrid;

// The keypad of a grid column. Stimulus columns offer the frequency table with MHz first only while the
// trace's stimulus is a frequency: distance and gated time data are stored in the unit the grid shows
// (ns, m, ft), and a frequency table would turn 1 "GHz" into 1000 metres.
struct TCellKeypad {
    int Kind = 5;
    int Index = 0;
};
TCellKeypad LimitCellKeypad(int column, bool distanceStimulus);
// The ripple editor takes every number as shown.
TCellKeypad RippleCellKeypad(int column);

// A stimulus or response cell: "####0.0#####", a blank and the unit ("1000.0 MHz", "-3.0 dB").
std::string LimitCellText(double value, const std::string& unit);

// What the two editors share; each names its table, columns and files.
class TTestTableFrm : public TDialogBase {
public:
    // ---- Actions ----
    // Edits the cell at (col, row) of the grid; key is a typed first keystroke handed to the keypad.
    void EditCell(int col, int row, char key = 0);
    // The current cell, as a double click or Enter does; a digit, '-', '.' or ',' starts it typed.
    void EditCurrentCell(char key = 0);
    void AddSegment();
    void DeleteSegment();
    void ClearTable();
    void SaveTable();
    void RestoreTable();
    // Drag scrolling inside the grid, in grid coordinates.
    void GridPress(int x, int y);
    void GridMove(int x, int y);
    void GridRelease();

    TEmiStringGrid* Grid() const { return sgList; }
    // The selected segment: the grid's current row less the title row.
    int SelectedIndex() const;
    void SelectCell(int col, int row);
    // The trace the editor belongs to, now; null when it was deleted (the editor then closes).
    TMeasurement* Trace();

    void UpdateValues() override;

protected:
    struct TTableLayout {
        const char* Name;
        const char* Title;
        std::vector<const char*> Columns; // titles; column 0 has none
        const char* ClearCaption;
        const char* SaveCaption;
        const char* RestoreCaption;
        int FileKind;
        const char* Extension;
    };
    TTestTableFrm(QWidget* owner, TTableLayout layout, TFilesPrompts prompts);

    // ---- The table ----
    virtual int SegmentCount(TMeasurement& trace) const = 0;
    virtual std::vector<std::string> RowTexts(TMeasurement& trace, int segment) const = 0;
    virtual void InsertSegment(TMeasurement& trace, int segment) = 0;
    virtual void DeleteSegment(TMeasurement& trace, int segment) = 0;
    // Opens the keypad or pick list of a value column for an existing segment.
    virtual void EditColumn(int col, int segment, char key) = 0;
    virtual void SaveFile(TMeasurement& trace, const std::string& path) = 0;
    virtual void LoadFile(TMeasurement& trace, const std::string& path) = 0;
    // The widths of the value columns, from w12 and w6.
    virtual std::vector<int> ColumnWidths(int w3, int w6, int w12) const = 0;

    // A keypad over the segment, whose closures find the trace and the segment again at every call.
    void SegmentKeypad(TCellKeypad unit, int segment, char key, double (*get)(TMeasurement&, int),
                       void (*set)(TMeasurement&, int, double));
    // A type pick list over the segment: the current type in, the chosen one out on Ok.
    void SegmentTypeList(TPickListKind kind, int segment, int (*get)(TMeasurement&, int),
                         void (*set)(TMeasurement&, int, int));

    void ArrangeControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceScrollThumb();
    // The trace, or null after closing the editor when it is gone.
    TMeasurement* TraceOrClose();

    TTableLayout Table;
    TFilesPrompts Prompts;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    TLbButton* btAdd = nullptr;
    TLbButton* btDel = nullptr;
    TLbButton* btClear = nullptr;
    TLbButton* btSave = nullptr;
    TLbButton* btRecall = nullptr;
    TLbButton* btOk = nullptr;
    TDragScroll GridDrag;
    // The trace the editor opened on, known by its limit line's address (compared, never followed).
    const void* TraceTag = nullptr;
};

// The limit line: begin and end stimulus, begin and end response, type "OFF", "Min", "Max".
class TLimitEditFrm : public TTestTableFrm {
public:
    TLimitEditFrm(QWidget* owner, TFilesPrompts prompts);

protected:
    int SegmentCount(TMeasurement& trace) const override;
    std::vector<std::string> RowTexts(TMeasurement& trace, int segment) const override;
    void InsertSegment(TMeasurement& trace, int segment) override;
    void DeleteSegment(TMeasurement& trace, int segment) override;
    void EditColumn(int col, int segment, char key) override;
    void SaveFile(TMeasurement& trace, const std::string& path) override;
    void LoadFile(TMeasurement& trace, const std::string& path) override;
    std::vector<int> ColumnWidths(int w3, int w6, int w12) const override;
};

} // namespace zorvat
