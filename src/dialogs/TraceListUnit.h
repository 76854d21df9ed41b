// The trace list of the right menu's "Trace" key: the one to four traces of the active channel with their
// formats, the active one selected; add and delete traces, the format by double click, the memory trace
// stored or cleared, and the data math. Every action looks the active channel's trace list up afresh
// (the automation server may delete traces meanwhile) and takes effect at once; Ok only closes.
#pragma once

#include "dialogs/DialogBase.h"

#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class QFrame;
class QLabel;

namespace zorvat {

class TEmiStringGrid;
class TLbButton;
class TMeasureList;

// ---- What the list shows ----

struct TTraceListContent {
    // Row 0 the titles, then one row per trace; at least two rows (an empty one for a list without traces).
    std::vector<std::pair<std::string, std::string>> Rows;
    int SelectedRow = 1;
    bool MemoryOn = false;
    // The translated name of the data math; empty for a value without one (the field keeps its text).
    std::string DataMath;
};
// null: no channel, shown as an empty list.
TTraceListContent DescribeTraceList(const TMeasureList* list);
// "Data / Mem", "Data * Mem", "Data - Mem", "Data + Mem", "OFF" for 0..4, translated; empty otherwise.
std::string DataMathText(std::int32_t math);

// Where the controls stand, from the spacing s, the field height h, the width W of thirty "H" and the
// width w4 of four.
struct TTraceListGeometry {
    QSize Form;
    QRect Title;
    QRect Add;
    QRect Delete;
    QRect Grid;
    QRect ScrollShape;
    QRect Memory;
    QRect DataMath;
    QRect Ok;
    int NumberColumn = 0;
    int FormatColumn = 0;
};
TTraceListGeometry TraceListGeometry(int s, int h, int W, int w4);

class TTraceListFrm : public TDialogBase {
public:
    explicit TTraceListFrm(QWidget* owner);

    void UpdateValues() override;

    // ---- Actions ----
    void AddTrace();
    void DeleteTrace();
    void RowClick(int row);
    void RowDoubleClick();
    void ToggleMemory();
    void ChooseDataMath();
    // Drag scrolling inside the grid, in grid coordinates.
    void GridPress(int x, int y);
    void GridMove(int x, int y);
    void GridRelease();

    TEmiStringGrid* Grid() const { return sgList; }
    std::string MemoryText() const;
    std::string DataMathFieldText() const;
    QRect ScrollThumb() const;

protected:
    void ArrangeControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateScrollThumb();

    TLbButton* btAddTrace = nullptr;
    TLbButton* btDeleteTrace = nullptr;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    QLabel* pnMemoryTrace = nullptr;
    QLabel* pnMemoryTraceValue = nullptr;
    QLabel* pnDataMath = nullptr;
    QLabel* pnDataMathValue = nullptr;
    TLbButton* btOk = nullptr;
    TDragScroll GridDrag;
};

} // namespace zorvat
