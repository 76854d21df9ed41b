// The "Segment Table" editor: one grid row per segment of the channel's sweep (start and stop, or centre
// and span, points, and the IF bandwidth and delay columns while their per-segment lists are on), add
// and delete, save to and recall from a ".seg" file, and the two list switches. A cell is typed on the
// keypad by double click or Enter; successive entries walk down the column. The table is read afresh at
// every refresh and each action checks that its segment still exists.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

#include <vector>

class QFrame;

namespace zorvat {

class TEmiStringGrid;

// What a column of the table shows and edits.
enum class TSegmentColumn { Number, StartOrCenter, StopOrSpan, Points, IFBW, Delay };
// The columns for the two list switches: four, then IFBW and delay while shown.
std::vector<TSegmentColumn> SegmentColumns(bool listIFBW, bool listDelay);

// Where the controls stand, from the spacing s, the field height h and the widths of "HHH" and of
// twelve "H".
struct TSegmentListGeometry {
    QSize Form;
    QRect Title;
    QRect Grid;
    QRect VScroll; // full length; the thumb follows the grid
    QRect HScroll;
    QRect Add, Delete, Save;
    QRect ListIFBW, Recall;
    QRect ListDelay, Ok;
    int FirstColumn = 0;
    int Column = 0;
};
TSegmentListGeometry SegmentListGeometry(int s, int h, int w3, int w12);

class TSegmentListFrm : public TDialogBase {
public:
    // prompts: the file browser and the replace question (ChooseFile, Ask); ReportError tells why a
    // file could not be written or read.
    TSegmentListFrm(QWidget* owner, TFilesPrompts prompts);

    // ---- Actions ----
    // The keypad for a cell (column and grid row); nothing for the title row or the number column.
    void EditCell(int col, int row);
    void AddSegment();
    void DeleteSegment();
    void SaveTable();
    void RecallTable();
    void ToggleListIFBW();
    void ToggleListDelay();
    // Drag scrolling inside the grid, in grid coordinates.
    void GridPress(int x, int y);
    void GridMove(int x, int y);
    void GridRelease();

    TEmiStringGrid* Grid() const { return sgList; }
    // The selected segment (the grid's current row less the title row).
    int SelectedSegment() const;
    void SelectSegment(int segment);
    // The first segment row shown below the title row (1 for the first segment).
    int TopRow() const { return TopRow_; }
    QFrame* VScroll() const { return VScrollShape; }
    QFrame* HScroll() const { return HScrollShape; }

    void UpdateValues() override;

protected:
    void ArrangeControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScrollRows(int lines);
    void ScrollColumns(int columns);
    void PlaceScrollThumbs();
    std::vector<TSegmentColumn> Columns() const;

    TFilesPrompts Prompts;
    TEmiStringGrid* sgList = nullptr;
    TLbButton* btOk = nullptr;
    TLbButton* btAdd = nullptr;
    TLbButton* btDelete = nullptr;
    TLbButton* btSave = nullptr;
    TLbButton* btRecall = nullptr;
    QLabel* pnListIFBW = nullptr;
    QLabel* pnListIFBWValue = nullptr;
    QLabel* pnListDelay = nullptr;
    QLabel* pnListDelayValue = nullptr;
    QFrame* VScrollShape = nullptr;
    QFrame* HScrollShape = nullptr;
    TDragScroll GridDrag;
    int TopRow_ = 1;
    static constexpr int kVisibleSegments = 4;
};

} // namespace zorvat
