/*
 * Shows and edits the active channel's trace list. DescribeTraceList turns that list into rows, a
 * selected row, the memory state and the data math text, and TraceListGeometry turns font metrics
 * into control rectangles; UpdateValues and ArrangeControls copy the two into the widgets. Each
 * action changes the list it looks up at that moment, then calls UpdateValues, so the dialog keeps
 * no trace state of its own. Mouse events on the grid's viewport go through eventFilter to the
 * drag scroller, and every scroll or repaint moves the scroll thumb.
 */
#include "dialogs/TraceListUnit.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "display/ViewPropertiesDM.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MemoryTrace.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace zorvat {

namespace {

// The title row above the traces.
constexpr int kFixedRows = 1;
// Trace rows the grid shows at a time.
constexpr int kTraceSlots = 3;

// The active channel's trace list, looked up at every action: the automation server or a state recall
// may have replaced its traces since the last one.
TMeasureList* ActiveList() {
    // With no main services or no active view there is no list: actions then change nothing and
    // UpdateValues shows an empty list.
    if (MainServices == nullptr)
        return nullptr;
    TRangeView* view = MainServices->GetActiveView();
    return view != nullptr ? &view->GetMeasureList() : nullptr;
}

// Null for an empty list as well, so callers never ask a list without traces for its active
// measurement.
TMeasurement* ActiveListTrace() {
    TMeasureList* list = ActiveList();
    return list != nullptr && list->GetCount() > 0 ? list->GetActiveMeasurement() : nullptr;
}

// Takes exclusive right and bottom edges: Box(2, 3, 10, 8) is a QRect at (2, 3), 8 wide and 5
// high.
QRect Box(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// ---- What the list shows ----

std::string DataMathText(std::int32_t math) {
    // Any other value gives an empty text, which UpdateValues treats as "leave the field as it
    // is".
    switch (math) {
    case kDataMathDivide:
        return Translate("Data / Mem");
    case kDataMathMultiply:
        return Translate("Data * Mem");
    case kDataMathSubtract:
        return Translate("Data - Mem");
    case kDataMathAdd:
        return Translate("Data + Mem");
    case kDataMathOff:
        return Translate("OFF");
    default:
        return {};
    }
}

TTraceListContent DescribeTraceList(const TMeasureList* list) {
    TTraceListContent content;
    // The title row always comes first, so trace i sits in grid row i + 1.
    content.Rows.emplace_back("No", Translate("Format"));
    const int n = list != nullptr ? list->GetCount() : 0;
    for (int i = 0; i < n; ++i)
        content.Rows.emplace_back(std::to_string(i + 1), list->GetTrace(i)->GetFormatName());
    // Without traces there is one blank row, SelectedRow keeps its default of 1 (that blank row),
    // the memory reads off and the data math text stays empty.
    if (n == 0) {
        content.Rows.emplace_back();
        return content;
    }
    // For example, an active index of 2 selects grid row 3.
    content.SelectedRow = kFixedRows + list->GetActiveMeasurementIndex();
    const TMeasurement* active = list->GetActiveMeasurement();
    const TMemoryList* memories = active != nullptr ? active->GetMemories() : nullptr;
    content.MemoryOn = memories != nullptr && memories->GetCount() > 0;
    content.DataMath = active != nullptr ? DataMathText(active->GetDataMath()) : std::string();
    return content;
}

// With s 4, h 20, W 300 and w4 40: width 308, each button 148 wide, form 308 by 212; the grid runs
// from y 52 to 136 (four field heights plus 4) and x 4 to 296, the thumb strip 300 to 304, the
// format column 292 - 40 - 2 = 250.
TTraceListGeometry TraceListGeometry(int s, int h, int W, int w4) {
    TTraceListGeometry g;
    const int width = 2 * s + W;
    const int b = (width - 3 * s) / 2;
    g.Form = QSize(width, 7 * s + 9 * h + 4);
    g.Title = Box(s, s, width - s, s + h);
    g.Add = QRect(s, 2 * s + h, b, h);
    g.Delete = QRect(2 * s + b, 2 * s + h, b, h);
    const int top = 2 * h + 3 * s;
    const int bottom = top + 4 * h + 4;
    g.Grid = Box(s, top, width - 3 * s, bottom);
    g.ScrollShape = Box(width - 2 * s, top, width - s, bottom);
    g.NumberColumn = w4;
    g.FormatColumn = g.Grid.width() - w4 - 2;
    g.Memory = Box(s, bottom + s, width - s, bottom + s + h);
    g.DataMath = Box(s, bottom + 2 * s + h, width - s, bottom + 2 * s + 2 * h);
    g.Ok = Box(s, bottom + 3 * s + 2 * h, width - s, bottom + 3 * s + 3 * h);
    return g;
}

// ---- The dialog ----

TTraceListFrm::TTraceListFrm(QWidget* owner) : TDialogBase(owner, "TraceListFrm", "Trace List", false) {
    btAddTrace = AddButton("btAddTrace", "Add Trace", [this] { AddTrace(); });
    btDeleteTrace = AddButton("btDeleteTrace", "Delete Trace", [this] { DeleteTrace(); });
    // Only ever shown modally: Ok gives 1.
    btOk = AddButton("btOk", "Ok", [this] { done(1); });

    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->SetColCount(2);
    sgList->FixedRows = kFixedRows;
    // Mouse events inside the cells arrive at the viewport, not the grid, so the filter sits there
    // for drag scrolling.
    sgList->viewport()->installEventFilter(this);
    // Keeps the thumb in step whenever the grid redraws, including after scrolls the dialog does
    // not start.
    sgList->OnCellsDrawn = [this] { UpdateScrollThumb(); };
    connect(sgList, &QTableWidget::cellClicked, this, [this](int row, int) { RowClick(row); });
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { RowDoubleClick(); });

    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    VScrollShape->setAutoFillBackground(true);

    pnMemoryTrace = AddCaption("pnMemoryTrace", "Memory Trace");
    pnMemoryTraceValue = AddValue("pnMemoryTraceValue");
    pnDataMath = AddCaption("pnDataMath", "Data Math");
    pnDataMathValue = AddValue("pnDataMathValue");
    OnPress(pnMemoryTrace, [this] { ToggleMemory(); });
    OnPress(pnMemoryTraceValue, [this] { ToggleMemory(); });
    OnPress(pnDataMath, [this] { ChooseDataMath(); });
    OnPress(pnDataMathValue, [this] { ChooseDataMath(); });
    Init();
}

std::string TTraceListFrm::MemoryText() const {
    return pnMemoryTraceValue->text().toStdString();
}

std::string TTraceListFrm::DataMathFieldText() const {
    return pnDataMathValue->text().toStdString();
}

QRect TTraceListFrm::ScrollThumb() const {
    return VScrollShape->geometry();
}

void TTraceListFrm::UpdateValues() {
    // Rebuilt from the list as it is now; the row count is set first so every SetCell and row
    // height below has a row to address.
    const TTraceListContent content = DescribeTraceList(ActiveList());
    const int rows = static_cast<int>(content.Rows.size());
    const int h = CurrentViewProperties().FieldHeight;
    sgList->SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        sgList->SetCell(0, r, content.Rows[static_cast<std::size_t>(r)].first);
        sgList->SetCell(1, r, content.Rows[static_cast<std::size_t>(r)].second);
        sgList->setRowHeight(r, h);
    }
    // The selection follows the list's active trace, which also undoes a click on the title row.
    sgList->setCurrentCell(content.SelectedRow, 0);
    ShowValue(pnMemoryTraceValue, OnOffText(content.MemoryOn));
    if (!content.DataMath.empty())
        ShowValue(pnDataMathValue, content.DataMath);
    UpdateScrollThumb();
}

void TTraceListFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // W is the dialog's row width less the two side spacings; the number column is as wide as four
    // "H".
    const TTraceListGeometry g = TraceListGeometry(
        rows.Spacing, rows.FieldHeight, rows.Width - 2 * rows.Spacing, TextWidth(QStringLiteral("HHHH")));
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    btAddTrace->setGeometry(g.Add);
    btDeleteTrace->setGeometry(g.Delete);
    sgList->setGeometry(g.Grid);
    sgList->setColumnWidth(0, g.NumberColumn);
    sgList->setColumnWidth(1, g.FormatColumn);
    VScrollShape->setGeometry(g.ScrollShape);
    PlacePair(*pnMemoryTrace, *pnMemoryTraceValue, g.Memory);
    PlacePair(*pnDataMath, *pnDataMathValue, g.DataMath);
    btOk->setGeometry(g.Ok);
    // Centred over the parent window's geometry.
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
    UpdateScrollThumb();
}

void TTraceListFrm::UpdateScrollThumb() {
    // The first trace row is the grid's row 1: the title row counts as fixed.
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow() + kFixedRows, kFixedRows,
                          sgList->rowCount(), kTraceSlots);
}

// ---- Actions ----

void TTraceListFrm::AddTrace() {
    if (TMeasureList* list = ActiveList())
        list->AddTrace(kModeS11, kFormatReturnLoss); // a fifth trace is refused without a message
    // Refreshed even when there was no list or the add was refused.
    UpdateValues();
}

void TTraceListFrm::DeleteTrace() {
    if (TMeasureList* list = ActiveList())
        list->DeleteActiveTrace(); // the last trace stays
    UpdateValues();
}

void TTraceListFrm::RowClick(int row) {
    TMeasureList* list = ActiveList();
    // The title row is no trace: the active one stays selected.
    if (list != nullptr && list->GetCount() > 0 && row >= kFixedRows)
        list->SetActiveIndex(row - kFixedRows);
    UpdateValues();
}

void TTraceListFrm::RowDoubleClick() {
    // Ends any drag the clicks of the double click may have started, before the modal pick list
    // takes the mouse.
    GridDrag.Release();
    // The click before has made the double-clicked trace the active one; the list sets its format. The
    // trace list stays in sight meanwhile.
    if (ActiveListTrace() == nullptr)
        return;
    TPickListRequest request;
    request.Kind = TPickListKind::Measure;
    request.Modal = true;
    // The modal pick list runs while this call waits; if the dialog is destroyed meanwhile the
    // pointer turns null and nothing here touches it again.
    QPointer<TTraceListFrm> self(this);
    Popups().OpenPickList(request);
    if (!self)
        return;
    BringToFront();
    UpdateValues();
}

void TTraceListFrm::ToggleMemory() {
    // A missing trace or memory list leaves the state as it is; the dialog is still refreshed.
    if (TMeasurement* trace = ActiveListTrace(); trace != nullptr && trace->GetMemories() != nullptr) {
        TMemoryList& memories = *trace->GetMemories();
        if (memories.GetCount() > 0) {
            memories.DeleteAll();
            // No data math stays behind without a memory.
            trace->SetDataMath(kDataMathOff);
        } else {
            // Without a memory, pressing stores one; so each press flips the memory on or off.
            memories.StoreData();
        }
    }
    UpdateValues();
}

void TTraceListFrm::ChooseDataMath() {
    OpenPickList(TPickListKind::DataMath);
}

void TTraceListFrm::GridPress(int x, int y) {
    GridDrag.Press(x, y);
}

void TTraceListFrm::GridMove(int x, int y) {
    // The drag gives whole grid lines vertically and pixel columns for the horizontal scroll bar;
    // a zero in either leaves that axis alone.
    const TDragScroll::TStep step = GridDrag.Move(x, y);
    if (step.Lines != 0)
        sgList->ScrollLines(step.Lines);
    if (step.Columns != 0)
        sgList->horizontalScrollBar()->setValue(sgList->horizontalScrollBar()->value() + step.Columns);
    // Scrolling lines moves TopRow, so the thumb is placed again even without a redraw.
    UpdateScrollThumb();
}

void TTraceListFrm::GridRelease() {
    GridDrag.Release();
}

bool TTraceListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only mouse press, move and release on the grid's viewport are routed; a move without an
    // active drag falls through to GridRelease.
    if (watched == sgList->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                          type == QEvent::MouseButtonRelease)) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (type == QEvent::MouseButtonPress)
            GridPress(at.x(), at.y());
        else if (type == QEvent::MouseMove && GridDrag.IsActive())
            GridMove(at.x(), at.y());
        else
            GridRelease();
    }
    // Nothing is consumed here: every event goes on to the base filter, so the grid still sees its
    // clicks and double clicks.
    return TDialogBase::eventFilter(watched, event);
}

} // namespace zorvat
