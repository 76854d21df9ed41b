/*
 * Edits the segment table of the channel's range in a grid that has one title row, shows at most
 * four segment rows at a time, and scrolls by dragging. Every action changes the TRange returned
 * by Range() and then calls UpdateValues. UpdateValues rebuilds the column list, the cell texts
 * and the selection from the range. ArrangeControls sizes every row and column, so UpdateValues
 * sets the grid's counts before calling it. Rows are scrolled by hiding the rows above TopRow_,
 * and two plain frames stand in for the scroll bar thumbs.
 */
#include "dialogs/SegmentListUnit.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "platform/LanguageDM.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

namespace zorvat {

// The order is fixed. If only the delay list is on, delay becomes the fifth column. If both are
// on, IFBW is fifth and delay sixth.
std::vector<TSegmentColumn> SegmentColumns(bool listIFBW, bool listDelay) {
    std::vector<TSegmentColumn> columns = {TSegmentColumn::Number, TSegmentColumn::StartOrCenter,
                                           TSegmentColumn::StopOrSpan, TSegmentColumn::Points};
    if (listIFBW)
        columns.push_back(TSegmentColumn::IFBW);
    if (listDelay)
        columns.push_back(TSegmentColumn::Delay);
    return columns;
}

// Worked example with s=4, h=20, w3=30 and w12=100: W=346, the form is 346×217, the grid is
// (4,28,330,105), the first button cell is (4,145,110,20), and Ok is (232,193,110,20), which
// leaves s below it.
TSegmentListGeometry SegmentListGeometry(int s, int h, int w3, int w12) {
    TSegmentListGeometry g;
    // The grid width W−4s equals w3+3·w12, so the first column and three wide columns fill the
    // grid exactly.
    const int W = w3 + 3 * w12 + 4 * s;
    g.Form = QSize(W, 9 * h + 8 * s + 5);
    g.Title = QRect(s, s, W - 2 * s, h);
    // The title row and four segments, with a pixel per grid line.
    g.Grid = QRect(s, h + 2 * s, W - 4 * s, 5 * h + 5);
    // The vertical bar sits s to the right of the grid and has the grid's full height. With s=4 it
    // ends at W−s.
    g.VScroll = QRect(g.Grid.left() + g.Grid.width() + s, g.Grid.top(), s, g.Grid.height());
    // The horizontal bar sits s below the grid and has the grid's full width.
    g.HScroll = QRect(g.Grid.left(), g.Grid.top() + g.Grid.height() + s, g.Grid.width(), s);
    const int top = g.HScroll.top() + g.HScroll.height() + s;
    // Three equal button columns share the width left after four spacings. Any remainder of the
    // division is dropped.
    const int c = (W - 4 * s) / 3;
    auto cell = [&](int row, int col, int span = 1) {
        // A cell spanning two columns also takes the spacing between them. That is how the list
        // switch rows line up under Add and Delete.
        return QRect(s + col * (c + s), top + row * (h + s), span * c + (span - 1) * s, h);
    };
    g.Add = cell(0, 0);
    g.Delete = cell(0, 1);
    g.Save = cell(0, 2);
    g.ListIFBW = cell(1, 0, 2);
    g.Recall = cell(1, 2);
    g.ListDelay = cell(2, 0, 2);
    g.Ok = cell(2, 2);
    // One pixel is taken from each width for the grid line, so 30+300 pixels of columns fit the
    // 330-pixel grid.
    g.FirstColumn = w3 - 1;
    g.Column = w12 - 1;
    return g;
}

// The table is not modal. Its contents always come from Range(), never from a cached copy.
TSegmentListFrm::TSegmentListFrm(QWidget* owner, TFilesPrompts prompts)
    : TDialogBase(owner, "SegmentListFrm", "Segment Table", false), Prompts(std::move(prompts)) {
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->FixedRows = 1;
    // Mouse events arrive at the viewport, while key events arrive at the grid itself, so both
    // need the filter.
    sgList->viewport()->installEventFilter(this);
    sgList->installEventFilter(this);
    // This callback can run before the scroll frames are created below, which is why
    // PlaceScrollThumbs checks them for null.
    sgList->OnCellsDrawn = [this] { PlaceScrollThumbs(); };
    // Qt reports the row first, but EditCell takes the column first, so the lambda swaps them.
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { EditCell(col, row); });
    btAdd = AddButton("btAdd", "Add", [this] { AddSegment(); });
    btDelete = AddButton("btDelete", "Delete", [this] { DeleteSegment(); });
    btSave = AddButton("btSave", "Save", [this] { SaveTable(); });
    btRecall = AddButton("btRecall", "Recall", [this] { RecallTable(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    pnListIFBW = AddCaption("pnListIFBW", "List IFBW");
    pnListIFBWValue = AddValue("pnListIFBWValue");
    pnListDelay = AddCaption("pnListDelay", "List Delay");
    pnListDelayValue = AddValue("pnListDelayValue");
    OnPress(pnListIFBWValue, [this] { ToggleListIFBW(); });
    OnPress(pnListDelayValue, [this] { ToggleListDelay(); });
    // Each frame is drawn as a box with a filled background so it shows as a solid thumb. Its
    // geometry is set later by ArrangeControls and PlaceScrollThumbs.
    for (QFrame** shape : {&VScrollShape, &HScrollShape}) {
        *shape = new QFrame(this);
        (*shape)->setFrameShape(QFrame::Box);
        (*shape)->setAutoFillBackground(true);
    }
    VScrollShape->setObjectName("VScrollShape");
    HScrollShape->setObjectName("HScrollShape");
    Init();
    // Selects the first segment. SelectSegment ignores this when the table has no segments.
    SelectSegment(0);
}

// Without a range, only the four base columns are used.
std::vector<TSegmentColumn> TSegmentListFrm::Columns() const {
    const TRange* range = Range();
    return range != nullptr ? SegmentColumns(range->GetSegmentListIFBW(), range->GetSegmentListDelay())
                            : SegmentColumns(false, false);
}

// Gives −1 when the title row is current and −2 when there is no current cell, so callers check
// for segment >= 0.
int TSegmentListFrm::SelectedSegment() const {
    return sgList->currentRow() - sgList->FixedRows;
}

// An out-of-range segment leaves the selection alone. The current column is kept, or column 0 is
// used when there is none.
void TSegmentListFrm::SelectSegment(int segment) {
    const int row = segment + sgList->FixedRows;
    if (row >= sgList->FixedRows && row < sgList->rowCount())
        sgList->setCurrentCell(row, std::max(sgList->currentColumn(), 0));
}

// The current cell is read before the counts change so the selection can be put back afterwards.
void TSegmentListFrm::UpdateValues() {
    const TRange* range = Range();
    const std::vector<TSegmentColumn> columns = Columns();
    const int count = range != nullptr ? range->GetSegmentCount() : 0;
    const int row = sgList->currentRow();
    const int col = sgList->currentColumn();
    // One extra row holds the titles, so three segments give four rows.
    sgList->SetRowCount(count + 1);
    sgList->SetColCount(static_cast<int>(columns.size()));
    // ArrangeControls runs after the counts change so that new rows and columns get their height
    // and width.
    ArrangeControls();
    // The centre-priority flag switches the first two frequency columns between start/stop and
    // centre/span, both for the titles and for the values.
    const bool center = range != nullptr && range->GetSegmentCenterPriority();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const char* title = "";
        switch (columns[c]) {
        case TSegmentColumn::Number:
            break;
        case TSegmentColumn::StartOrCenter:
            title = center ? "Center" : "Start";
            break;
        case TSegmentColumn::StopOrSpan:
            title = center ? "Span" : "Stop";
            break;
        case TSegmentColumn::Points:
            title = "Points";
            break;
        case TSegmentColumn::IFBW:
            title = "IFBW";
            break;
        case TSegmentColumn::Delay:
            title = "Delay";
            break;
        }
        // The number column has an empty title, and only non-empty titles are translated.
        sgList->SetCell(static_cast<int>(c), 0, *title != 0 ? Translate(title) : std::string());
    }
    for (int i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::string text;
            switch (columns[c]) {
            case TSegmentColumn::Number:
                text = std::to_string(i + 1);
                break;
            case TSegmentColumn::StartOrCenter:
                // Segment frequencies are multiplied by 1e6 before they are formatted with
                // frequency units. IFBW is formatted as stored.
                text = WithUnit((center ? range->GetSegmentCenter(i) : range->GetSegmentStart(i)) * 1e6,
                                kFrequencyUnits);
                break;
            case TSegmentColumn::StopOrSpan:
                text = WithUnit((center ? range->GetSegmentSpan(i) : range->GetSegmentStop(i)) * 1e6,
                                kFrequencyUnits);
                break;
            case TSegmentColumn::Points:
                text = std::to_string(range->GetSegmentPoints(i));
                break;
            case TSegmentColumn::IFBW:
                text = WithUnit(range->GetSegmentIFBW(i), kFrequencyUnits);
                break;
            case TSegmentColumn::Delay:
                // Delay is printed with six significant figures and the translated "ms" suffix
                // instead of a unit prefix.
                text = FormatGeneral(range->GetSegmentDelay(i), 6) + " " + Translate("ms");
                break;
            }
            sgList->SetCell(static_cast<int>(c), i + 1, text);
        }
    }
    // The selection stays on its row while the row exists.
    if (row >= 1 && row < sgList->rowCount())
        sgList->setCurrentCell(row, std::clamp(col, 0, sgList->columnCount() - 1));
    else if (sgList->rowCount() > 1)
        sgList->setCurrentCell(std::min(std::max(row, 1), sgList->rowCount() - 1), 0);
    // With six segments there are seven rows, so TopRow_ is kept in 1..3. This lets the last four
    // segments fill the view.
    TopRow_ = std::clamp(TopRow_, 1, std::max(1, sgList->rowCount() - kVisibleSegments));
    // Scrolling by zero lines reapplies the hidden rows for the new row count and moves the
    // thumbs.
    ScrollRows(0);
    ShowValue(pnListIFBWValue, range != nullptr ? OnOffText(range->GetSegmentListIFBW()) : "");
    ShowValue(pnListDelayValue, range != nullptr ? OnOffText(range->GetSegmentListDelay()) : "");
}

void TSegmentListFrm::EditCell(int col, int row) {
    // Any drag in progress is dropped before the keypad opens. It is dropped again after the
    // keypad closes.
    GridDrag.Release();
    const std::vector<TSegmentColumn> columns = Columns();
    const int segment = row - 1;
    TRange* range = Range();
    // The title row, the number column, a stale segment or a missing range does not open the
    // keypad. The table is only refreshed.
    if (range == nullptr || row < 1 || col < 1 || col >= static_cast<int>(columns.size()) ||
        segment >= range->GetSegmentCount()) {
        UpdateValues();
        return;
    }
    const bool center = range->GetSegmentCenterPriority();
    // Each closure finds the range and the segment again: the table may change while the keypad is up.
    auto at = [this, segment]() -> TRange* {
        TRange* r = Range();
        return r != nullptr && segment < r->GetSegmentCount() ? r : nullptr;
    };
    // The getter and setter are plain function pointers to captureless lambdas. The range and
    // segment are supplied at call time through at().
    auto keypad = [&](int kind, int index, double (*get)(const TRange&, int),
                      void (*set)(TRange&, int, double)) {
        return OpenKeypad(
            kind, index,
            [at, segment, get] {
                const TRange* r = at();
                return r != nullptr ? get(*r, segment) : 0.0;
            },
            [at, segment, set](double value) {
                if (TRange* r = at())
                    set(*r, segment, value);
            });
    };
    // OpenKeypad's result decides whether the selection moves down a row.
    bool opened = false;
    switch (columns[static_cast<std::size_t>(col)]) {
    case TSegmentColumn::Number:
        break;
    case TSegmentColumn::StartOrCenter:
        opened = center
                     ? keypad(
                           kFrequencyUnits, 1, [](const TRange& r, int i) { return r.GetSegmentCenter(i); },
                           [](TRange& r, int i, double v) { r.SetSegmentCenter(i, v); })
                     : keypad(
                           kFrequencyUnits, 1, [](const TRange& r, int i) { return r.GetSegmentStart(i); },
                           [](TRange& r, int i, double v) { r.SetSegmentStart(i, v); });
        break;
    case TSegmentColumn::StopOrSpan:
        opened = center ? keypad(
                              kFrequencyUnits, 1, [](const TRange& r, int i) { return r.GetSegmentSpan(i); },
                              [](TRange& r, int i, double v) { r.SetSegmentSpan(i, v); })
                        : keypad(
                              kFrequencyUnits, 1, [](const TRange& r, int i) { return r.GetSegmentStop(i); },
                              [](TRange& r, int i, double v) { r.SetSegmentStop(i, v); });
        break;
    case TSegmentColumn::Points:
        opened = keypad(
            kPlainUnits, 0, [](const TRange& r, int i) { return static_cast<double>(r.GetSegmentPoints(i)); },
            [](TRange& r, int i, double v) { r.SetSegmentPoints(i, Truncated(v)); });
        break;
    case TSegmentColumn::IFBW:
        opened = keypad(
            kFrequencyUnits, 3,
            [](const TRange& r, int i) { return static_cast<double>(r.GetSegmentIFBW(i)); },
            [](TRange& r, int i, double v) { r.SetSegmentIFBW(i, Truncated(v)); });
        break;
    case TSegmentColumn::Delay:
        opened = keypad(
            kTimeUnits, 1, [](const TRange& r, int i) { return r.GetSegmentDelay(i); },
            [](TRange& r, int i, double v) { r.SetSegmentDelay(i, v); });
        break;
    }
    // Successive entries walk down the column.
    if (opened && row + 1 < sgList->rowCount())
        sgList->setCurrentCell(row + 1, col);
    GridDrag.Release();
    // Refreshing here shows the values set through the keypad.
    UpdateValues();
}

void TSegmentListFrm::AddSegment() {
    TRange* range = Range();
    const int segment = SelectedSegment();
    // The new segment is inserted at the selected index. With an empty table or the title row
    // selected, nothing is inserted.
    if (range != nullptr && segment >= 0 && segment < range->GetSegmentCount())
        range->InsertSegment(segment);
    UpdateValues();
}

void TSegmentListFrm::DeleteSegment() {
    TRange* range = Range();
    const int segment = SelectedSegment();
    // Nothing is deleted unless an existing segment is selected.
    if (range != nullptr && segment >= 0 && segment < range->GetSegmentCount())
        range->DeleteSegment(segment);
    UpdateValues();
}

void TSegmentListFrm::ToggleListIFBW() {
    // Turning a list switch on or off adds or removes a column when UpdateValues rebuilds the
    // columns.
    if (TRange* range = Range())
        range->SetSegmentListIFBW(!range->GetSegmentListIFBW());
    UpdateValues();
}

void TSegmentListFrm::ToggleListDelay() {
    if (TRange* range = Range())
        range->SetSegmentListDelay(!range->GetSegmentListDelay());
    UpdateValues();
}

void TSegmentListFrm::SaveTable() {
    // The write callback looks up the range again at write time and does nothing if there is none.
    RunConcealed([this] {
        return SaveTableFile(Prompts, "Save Segment Table", kFileKindSegment, ".seg",
                             [this](const std::string& path) {
                                 if (const TRange* range = Range())
                                     range->SaveSegmentFile(path);
                             });
    });
}

void TSegmentListFrm::RecallTable() {
    RunConcealed([this] {
        // The file is loaded into the range only if one still exists when the path has been
        // chosen.
        return RecallTableFile(Prompts, "Recall", kFileKindSegment, [this](const std::string& path) {
            if (TRange* range = Range())
                range->LoadSegmentFile(path);
        });
    });
}

// ---- Scrolling ----

void TSegmentListFrm::ScrollRows(int lines) {
    // The title row stays: the segment rows above the top one are hidden rather than scrolled away.
    const int last = std::max(1, sgList->rowCount() - kVisibleSegments);
    // TopRow_ is the first shown segment row. For example, with three segments the limit is 1, so
    // no scrolling takes place.
    TopRow_ = std::clamp(TopRow_ + lines, 1, last);
    // Rows above TopRow_ are hidden. TopRow_=3 hides rows 1 and 2, so rows 3 to 6 appear under the
    // title.
    for (int r = 1; r < sgList->rowCount(); ++r)
        sgList->setRowHidden(r, r < TopRow_);
    PlaceScrollThumbs();
}

void TSegmentListFrm::ScrollColumns(int columns) {
    QScrollBar* bar = sgList->horizontalScrollBar();
    // QScrollBar clamps the value to its range, so a drag past either end stops there.
    bar->setValue(bar->value() + columns);
    PlaceScrollThumbs();
}

void TSegmentListFrm::PlaceScrollThumbs() {
    // Guards the draw callback, which is installed before the frames exist.
    if (VScrollShape == nullptr || HScrollShape == nullptr)
        return;
    const QRect grid = sgList->geometry();
    const int rows = sgList->rowCount();
    // This counts rows from TopRow_ to the end, capped at four. For example, three rows with
    // TopRow_ 1 give 2.
    const int visibleRows = std::min(kVisibleSegments, std::max(0, rows - TopRow_));
    PlaceGridVScrollShape(*VScrollShape, grid, TopRow_, 1, rows, visibleRows);
    const int left = sgList->horizontalScrollBar()->value();
    // The scroll bar value is taken as the leftmost column, and four columns are counted as
    // visible.
    const int visibleCols = std::min(sgList->columnCount() - left, 4);
    PlaceGridHScrollShape(*HScrollShape, grid, left, 0, sgList->columnCount(), visibleCols);
}

void TSegmentListFrm::GridPress(int x, int y) {
    GridDrag.Press(x, y);
}

void TSegmentListFrm::GridMove(int x, int y) {
    // The drag object turns pointer movement into whole line and column steps. A zero step causes
    // no scroll.
    const TDragScroll::TStep step = GridDrag.Move(x, y);
    if (step.Lines != 0)
        ScrollRows(step.Lines);
    if (step.Columns != 0)
        ScrollColumns(step.Columns);
}

void TSegmentListFrm::GridRelease() {
    GridDrag.Release();
}

void TSegmentListFrm::ArrangeControls() {
    const TViewProperties& vp = CurrentViewProperties();
    ApplyMetrics();
    // The column widths come from the current font's width of three and of twelve "H" characters.
    const TSegmentListGeometry g = SegmentListGeometry(
        vp.Spacing, vp.FieldHeight, TextWidth(QStringLiteral("HHH")), TextWidth(QString(12, QChar('H'))));
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    sgList->setGeometry(g.Grid);
    // Every row is given the field height each time, because UpdateValues may have added rows.
    for (int r = 0; r < sgList->rowCount(); ++r)
        sgList->setRowHeight(r, vp.FieldHeight);
    for (int c = 0; c < sgList->columnCount(); ++c)
        sgList->setColumnWidth(c, c == 0 ? g.FirstColumn : g.Column);
    VScrollShape->setGeometry(g.VScroll);
    HScrollShape->setGeometry(g.HScroll);
    btAdd->setGeometry(g.Add);
    btDelete->setGeometry(g.Delete);
    btSave->setGeometry(g.Save);
    PlacePair(*pnListIFBW, *pnListIFBWValue, g.ListIFBW);
    btRecall->setGeometry(g.Recall);
    PlacePair(*pnListDelay, *pnListDelayValue, g.ListDelay);
    btOk->setGeometry(g.Ok);
    PlaceScrollThumbs();
    // The mask is applied after the form's final size is known.
    ApplyDialogMask(*this);
}

bool TSegmentListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == sgList && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter open the keypad for the current cell and are consumed, so the grid does
        // not handle them itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditCell(sgList->currentColumn(), sgList->currentRow());
            return true;
        }
    }
    // Mouse events feed the drag but are still passed on, so clicks still select cells and double
    // clicks still edit.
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

} // namespace zorvat
