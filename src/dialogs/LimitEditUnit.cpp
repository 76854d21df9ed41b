/*
 * Picks the keypad units for grid cells, formats cell texts and implements the shared
 * segment-table editor, with TLimitEditFrm supplying the limit-line columns through the virtual
 * table methods. The base constructor records a tag for the active trace, and every action finds
 * that trace again through Trace. TraceOrClose also closes the dialog when the trace is gone. Grid
 * row 0 holds the titles and row i + 1 holds segment i, with column 0 numbering the rows. Edits
 * flow from EditCell to EditColumn to SegmentKeypad or SegmentTypeList, and UpdateValues then
 * rebuilds the grid. A derived constructor must call Init.
 */
#include "dialogs/LimitEditUnit.h"

#include "analysis/LimitLine.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace zorvat {

TCellKeypad LimitCellKeypad(int column, bool distanceStimulus) {
    // Columns 1 and 2 hold the begin and end stimulus. Column 1 of a frequency trace gets
    // {kFrequencyUnits, 1}; the same column of a distance trace, and every other column, gets the
    // plain table.
    const bool stimulus = column == 1 || column == 2;
    if (stimulus && !distanceStimulus)
        return {kFrequencyUnits, 1}; // MHz, the unit the table stores
    return {kPlainUnits, 0};
}

TCellKeypad RippleCellKeypad(int) {
    return {kPlainUnits, 0};
}

std::string LimitCellText(double value, const std::string& unit) {
    // For example, value 1000 with unit "MHz" gives "1000.0 MHz".
    return FormatFloatWithUnit("####0.0#####", unit, value);
}

// ---- The editor ----

TTestTableFrm::TTestTableFrm(QWidget* owner, TTableLayout layout, TFilesPrompts prompts)
    : TDialogBase(owner, layout.Name, layout.Title, false), Table(std::move(layout)),
      Prompts(std::move(prompts)) {
    // With no view or an empty trace list, TraceTag stays null and Trace always returns null, so
    // the first action closes the editor.
    if (TRangeView* view = View()) {
        TMeasureList& traces = view->GetMeasureList();
        if (traces.GetCount() > 0)
            TraceTag = traces.GetActiveMeasurement()->GetLimitLine();
    }
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->FixedRows = 1;
    sgList->SetColCount(static_cast<int>(Table.Columns.size()));
    // The viewport filter receives the mouse events for drag scrolling, and the grid filter
    // receives key presses; eventFilter tells them apart by the watched object.
    sgList->viewport()->installEventFilter(this);
    sgList->installEventFilter(this);
    sgList->OnCellsDrawn = [this] { PlaceScrollThumb(); };
    // The signal passes (row, column), while EditCell takes (column, row).
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { EditCell(col, row); });
    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    btAdd = AddButton("btAdd", "Add", [this] { AddSegment(); });
    btDel = AddButton("btDel", "Delete", [this] { DeleteSegment(); });
    btClear = AddButton("btClear", Table.ClearCaption, [this] { ClearTable(); });
    btSave = AddButton("btSave", Table.SaveCaption, [this] { SaveTable(); });
    btRecall = AddButton("btRecall", Table.RestoreCaption, [this] { RestoreTable(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    // The derived editor runs Init once its table is there.
}

TMeasurement* TTestTableFrm::Trace() {
    TRangeView* view = View();
    if (view == nullptr || TraceTag == nullptr)
        return nullptr;
    // Found by the address of its limit line, compared only: the trace may have moved in the list, or
    // be gone.
    TMeasureList& traces = view->GetMeasureList();
    // Scans every trace, because the tag says nothing about a position in the list.
    for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
        TMeasurement* trace = traces.GetTrace(i);
        if (trace->GetLimitLine() == TraceTag)
            return trace;
    }
    return nullptr;
}

TMeasurement* TTestTableFrm::TraceOrClose() {
    TMeasurement* trace = Trace();
    // Closes only a visible editor; a hidden one just gets null back.
    if (trace == nullptr && isVisible())
        OkMouseDown(); // its trace is gone: nothing left to edit
    return trace;
}

int TTestTableFrm::SelectedIndex() const {
    // Row 1 is segment 0; the title row gives -1.
    return sgList->currentRow() - sgList->FixedRows;
}

void TTestTableFrm::SelectCell(int col, int row) {
    sgList->setCurrentCell(row, col);
}

void TTestTableFrm::UpdateValues() {
    TMeasurement* trace = Trace();
    const int count = trace != nullptr ? SegmentCount(*trace) : 0;
    const int cols = static_cast<int>(Table.Columns.size());
    const int row = sgList->currentRow();
    const int col = sgList->currentColumn();
    // Always at least two rows, so an empty table still shows one blank row to edit; three
    // segments give four rows.
    sgList->SetRowCount(std::max(count + 1, 2));
    for (int c = 0; c < cols; ++c) {
        const char* title = Table.Columns[static_cast<std::size_t>(c)];
        sgList->SetCell(c, 0, *title != 0 ? Translate(title) : std::string());
        // Row 1 is blanked for the empty-table case and filled again below when a first segment
        // exists.
        sgList->SetCell(c, 1, "");
    }
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string> texts = RowTexts(*trace, i);
        sgList->SetCell(0, i + 1, std::to_string(i + 1));
        // Column c shows texts[c - 1], bounded by both the column count and the texts returned.
        for (int c = 1; c < cols && c - 1 < static_cast<int>(texts.size()); ++c)
            sgList->SetCell(c, i + 1, texts[static_cast<std::size_t>(c - 1)]);
    }
    // Keeps the previous selection when its row still exists, clamping the column; otherwise it
    // selects row 1 and at least column 1, skipping the number column.
    if (row >= 1 && row < sgList->rowCount())
        sgList->setCurrentCell(row, std::clamp(col, 0, cols - 1));
    else
        sgList->setCurrentCell(1, std::max(col, 1));
    // Lays out again only once the dialog has a size.
    if (width() > 0)
        ArrangeControls();
}

void TTestTableFrm::EditCell(int col, int row, char key) {
    // A drag still in progress must not keep scrolling while the keypad or pick list is up.
    GridDrag.Release();
    TMeasurement* trace = TraceOrClose();
    if (trace == nullptr)
        return;
    // The number column, the title row and columns past the table open nothing and only refresh.
    if (col < 1 || row < 1 || col >= static_cast<int>(Table.Columns.size())) {
        UpdateValues();
        return;
    }
    int segment = row - 1;
    const int count = SegmentCount(*trace);
    // In an empty table, row 1 gives segment 0 with count 0, so a segment is inserted at 0 and
    // edited.
    if (segment >= count) {
        // The empty row of an empty table: the cell edited belongs to a new segment.
        InsertSegment(*trace, count);
        segment = count;
    }
    EditColumn(col, segment, key);
    GridDrag.Release();
    UpdateValues();
}

void TTestTableFrm::EditCurrentCell(char key) {
    if (key == ',')
        key = '.';
    EditCell(sgList->currentColumn(), sgList->currentRow(), key);
}

void TTestTableFrm::SegmentKeypad(TCellKeypad unit, int segment, char key, double (*get)(TMeasurement&, int),
                                  void (*set)(TMeasurement&, int, double)) {
    // Without the digital panel, no keypad opens.
    if (!CurrentViewProperties().UseDigitalPanel)
        return;
    // The QPointer turns null if the dialog is destroyed while the keypad is open.
    QPointer<TTestTableFrm> self(this);
    // Both closures find the trace and the segment again: the keypad may outlive either.
    auto at = [self, segment]() -> TMeasurement* {
        if (!self)
            return nullptr;
        TMeasurement* trace = self->Trace();
        // A segment that no longer exists, for example after a delete, gives null: the getter then
        // returns 0 and the setter does nothing.
        return trace != nullptr && segment < self->SegmentCount(*trace) ? trace : nullptr;
    };
    TKeypadRequest request;
    request.UnitKind = unit.Kind;
    request.UnitIndex = unit.Index;
    request.Getter = [at, segment, get] {
        TMeasurement* trace = at();
        return trace != nullptr ? get(*trace, segment) : 0.0;
    };
    request.Setter = [at, segment, set](double value) {
        if (TMeasurement* trace = at())
            set(*trace, segment, value);
    };
    request.FirstKey = key;
    request.Modal = true;
    Popups().OpenKeypad(request);
    // Comes back to the front after the modal keypad only if the dialog still exists.
    if (self)
        BringToFront();
}

void TTestTableFrm::SegmentTypeList(TPickListKind kind, int segment, int (*get)(TMeasurement&, int),
                                    void (*set)(TMeasurement&, int, int)) {
    TMeasurement* trace = Trace();
    if (trace == nullptr)
        return;
    int type = get(*trace, segment);
    TPickListRequest request;
    request.Kind = kind;
    request.Modal = true;
    request.Value = &type;
    if (RunConcealed([&request] { return Popups().OpenPickList(request); }) != 1)
        return;
    // The trace is looked up again after the modal list and the segment is bounds-checked before
    // writing.
    if (TMeasurement* now = Trace(); now != nullptr && segment < SegmentCount(*now))
        set(*now, segment, type);
}

void TTestTableFrm::AddSegment() {
    if (TMeasurement* trace = TraceOrClose()) {
        // Inserts at the selected segment's index and then redraws.
        InsertSegment(*trace, SelectedIndex());
        UpdateValues();
    }
}

void TTestTableFrm::DeleteSegment() {
    if (TMeasurement* trace = TraceOrClose()) {
        const int segment = SelectedIndex();
        // A selection outside the segments deletes nothing, but the grid is still refreshed.
        if (segment >= 0 && segment < SegmentCount(*trace))
            DeleteSegment(*trace, segment);
        UpdateValues();
    }
}

void TTestTableFrm::ClearTable() {
    if (TMeasurement* trace = TraceOrClose()) {
        // The offsets and test switches stay.
        while (SegmentCount(*trace) > 0)
            DeleteSegment(*trace, 0);
        UpdateValues();
    }
}

void TTestTableFrm::SaveTable() {
    if (TraceOrClose() == nullptr)
        return;
    // The path callback finds the trace again when the file is chosen, so a trace removed during
    // the prompt is not saved.
    RunConcealed([this] {
        return SaveTableFile(Prompts, Table.SaveCaption, Table.FileKind, Table.Extension,
                             [this](const std::string& path) {
                                 if (TMeasurement* trace = Trace())
                                     SaveFile(*trace, path);
                             });
    });
    // Checked again afterwards so the editor closes if the trace vanished during the prompt.
    TraceOrClose();
}

void TTestTableFrm::RestoreTable() {
    if (TraceOrClose() == nullptr)
        return;
    RunConcealed([this] {
        // Same pattern as SaveTable: the trace is found again when the path arrives.
        return RecallTableFile(Prompts, Table.RestoreCaption, Table.FileKind,
                               [this](const std::string& path) {
                                   if (TMeasurement* trace = Trace())
                                       LoadFile(*trace, path);
                               });
    });
    TraceOrClose();
}

// ---- Scrolling and arrangement ----

void TTestTableFrm::GridPress(int x, int y) {
    GridDrag.Press(x, y);
}

void TTestTableFrm::GridMove(int x, int y) {
    // The drag tracker converts movement into whole grid lines to scroll.
    const TDragScroll::TStep step = GridDrag.Move(x, y);
    if (step.Lines != 0)
        sgList->ScrollLines(step.Lines);
    PlaceScrollThumb();
}

void TTestTableFrm::GridRelease() {
    GridDrag.Release();
}

void TTestTableFrm::PlaceScrollThumb() {
    if (VScrollShape == nullptr)
        return;
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow(), 1, sgList->rowCount(),
                          sgList->VisibleRows());
}

void TTestTableFrm::ArrangeControls() {
    ApplyMetrics();
    // Widths measured from 3, 6 and 12 letters "H" in the current font; the derived editor orders
    // them per column.
    const std::vector<int> widths =
        ColumnWidths(TextWidth(QStringLiteral("HHH")), TextWidth(QString(6, QChar('H'))),
                     TextWidth(QString(12, QChar('H'))));
    // Twelve is passed together with the six buttons in their order of placement.
    ArrangeTableEditor(*sgList, *VScrollShape, widths, 12, {btAdd, btDel, btClear, btSave, btRecall, btOk});
    PlaceScrollThumb();
    ApplyDialogMask(*this);
}

bool TTestTableFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == sgList && type == QEvent::KeyPress) {
        // Keys that GridCellEditKey maps are consumed here and start an edit of the current cell;
        // all other keys go on to the grid.
        if (const std::optional<char> key = GridCellEditKey(*static_cast<QKeyEvent*>(event))) {
            EditCurrentCell(*key);
            return true;
        }
    }
    // Mouse events on the viewport feed the drag tracker, and a move counts only with the left or
    // right button held. These events are not consumed, so the grid still selects and
    // double-clicks as usual.
    if (watched == sgList->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                          type == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress)
            GridPress(at.x(), at.y());
        else if (type == QEvent::MouseMove && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
            GridMove(at.x(), at.y());
        else if (type == QEvent::MouseButtonRelease)
            GridRelease();
    }
    return TDialogBase::eventFilter(watched, event);
}

// ---- The limit line ----

namespace {

TLimitLine& LimitOf(TMeasurement& trace) {
    // Dereferences the limit line without a check; SegmentCount checks for null before using it.
    return *trace.GetLimitLine();
}

} // namespace

TLimitEditFrm::TLimitEditFrm(QWidget* owner, TFilesPrompts prompts)
    : TTestTableFrm(owner,
                    {"LimitEditFrm",
                     "Edit Limit Line",
                     {"", "Begin Stimulus", "End Stimulus", "Begin Response", "End Response", "Type"},
                     "Clear Limit Table",
                     "Save Limit Table",
                     "Restore Limit Table",
                     kFileKindLimit,
                     ".lim"},
                    std::move(prompts)) {
    // Init runs here because the base constructor leaves it to the derived editor.
    Init();
}

int TLimitEditFrm::SegmentCount(TMeasurement& trace) const {
    return trace.GetLimitLine() != nullptr ? LimitOf(trace).GetSegmentCount() : 0;
}

std::vector<std::string> TLimitEditFrm::RowTexts(TMeasurement& trace, int i) const {
    // Types 0..2 get a translated name; any other type shows an empty cell.
    static const char* const kTypes[] = {"OFF", "Min", "Max"};
    const TLimitLine& line = LimitOf(trace);
    const std::string stimulus = trace.GetStimulusUnit();
    const std::string response = trace.GetResponseUnit();
    const int type = line.GetLimitType(i);
    return {LimitCellText(line.GetBegArgument(i), stimulus), LimitCellText(line.GetEndArgument(i), stimulus),
            LimitCellText(line.GetBegValue(i), response), LimitCellText(line.GetEndValue(i), response),
            type >= 0 && type <= 2 ? Translate(kTypes[type]) : std::string()};
}

void TLimitEditFrm::InsertSegment(TMeasurement& trace, int segment) {
    LimitOf(trace).InsertSegment(segment);
}

void TLimitEditFrm::DeleteSegment(TMeasurement& trace, int segment) {
    LimitOf(trace).DeleteSegment(segment);
}

void TLimitEditFrm::EditColumn(int col, int segment, char key) {
    TMeasurement* trace = Trace();
    if (trace == nullptr)
        return;
    // The keypad units depend on whether the trace's stimulus is a distance, as decided by
    // LimitCellKeypad.
    const TCellKeypad unit = LimitCellKeypad(col, trace->IsDistanceActive());
    switch (col) {
    case 1:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return LimitOf(t).GetBegArgument(i); },
            [](TMeasurement& t, int i, double v) { LimitOf(t).SetBegArgument(i, v); });
        break;
    case 2:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return LimitOf(t).GetEndArgument(i); },
            [](TMeasurement& t, int i, double v) { LimitOf(t).SetEndArgument(i, v); });
        break;
    case 3:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return LimitOf(t).GetBegValue(i); },
            [](TMeasurement& t, int i, double v) { LimitOf(t).SetBegValue(i, v); });
        break;
    case 4:
        SegmentKeypad(
            unit, segment, key, [](TMeasurement& t, int i) { return LimitOf(t).GetEndValue(i); },
            [](TMeasurement& t, int i, double v) { LimitOf(t).SetEndValue(i, v); });
        break;
    case 5:
        SegmentTypeList(
            TPickListKind::Limit, segment, [](TMeasurement& t, int i) { return LimitOf(t).GetLimitType(i); },
            [](TMeasurement& t, int i, int v) { LimitOf(t).SetLimitType(i, v); });
        break;
    default:
        break;
    }
}

void TLimitEditFrm::SaveFile(TMeasurement& trace, const std::string& path) {
    trace.SaveLimitLineFile(path);
}

void TLimitEditFrm::LoadFile(TMeasurement& trace, const std::string& path) {
    trace.LoadLimitLineFile(path);
}

std::vector<int> TLimitEditFrm::ColumnWidths(int w3, int w6, int w12) const {
    // Column 0 gets the 3-letter width, the four stimulus and response columns the 12-letter one,
    // and the type column the 6-letter one.
    return {w3, w12, w12, w12, w12, w6};
}

} // namespace zorvat
