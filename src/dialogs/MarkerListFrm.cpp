/*
 * Builds and runs the marker list dialog. Plain functions work out what the grid shows, which
 * marker a row stands for, the keypad unit and where each control stands; TMarkerListFrm turns
 * these into widgets. Each action fetches the active trace's marker list again, changes it, then
 * calls Refresh, which rebuilds the rows through DescribeMarkerList and sets which keys are
 * enabled. Mouse input on the title, the reference panels and the grid viewport reaches the dialog
 * through its event filter. The search, properties and math dialogs come from the shared
 * MarkerDialogs table.
 */
#include "dialogs/MarkerListFrm.h"

#include "analysis/MarkersUnit.h"
#include "controls/Concealment.h"
#include "controls/EmiStringGrid.h"
#include "controls/EntryTargets.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

namespace zorvat {

namespace {

// The active trace of the active channel, looked up at every action: the automation server or a state
// recall may have replaced it since the last one.
TMeasurement* ActiveTrace() {
    // Without main services, or with a view whose measure list is empty, there is no active trace,
    // so GetActiveMeasurement is never asked on an empty list.
    if (MainServices == nullptr)
        return nullptr;
    TRangeView* view = MainServices->GetActiveView();
    if (view == nullptr || view->GetMeasureList().GetCount() == 0)
        return nullptr;
    return view->GetMeasureList().GetActiveMeasurement();
}

TMarkerList* ActiveMarkers() {
    TMeasurement* trace = ActiveTrace();
    return trace != nullptr ? trace->GetMarkers() : nullptr;
}

int ArgumentDigits() {
    return CurrentViewProperties().ArgumentDigits;
}

// Takes edges rather than a size: Box(4, 4, 304, 24) is 300 by 20 at (4, 4).
QRect Box(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// ---- What the list shows ----

TMarkerListContent DescribeMarkerList(const TMarkerList* list, int digits) {
    TMarkerListContent content;
    // No list yields one blank row, SelectedRow 0 and both flags false.
    if (list == nullptr) {
        content.Rows.emplace_back();
        return content;
    }
    const int n = list->GetMarkerCount();
    // Rows 0..n-1 read "1".."n", and the reference row follows them, so it always lands at index
    // n, which MarkerOfRow relies on.
    for (int i = 0; i < n; ++i) {
        const TMarker* marker = list->GetMarker(i);
        content.Rows.push_back({std::to_string(i + 1), marker->GetArgumentText(digits)});
    }
    content.ReferenceOn = list->EnableReference;
    if (const TMarker* reference = list->FindReference())
        content.Rows.push_back({"R", reference->GetArgumentText(digits)});
    if (content.Rows.empty())
        content.Rows.emplace_back();
    content.SearchEnabled = list->GetCount() > 0;
    // For example, with three markers, ActiveMarker 1 selects row 1, and kReferenceMarker with the
    // reference on selects row 3; any other value leaves row 0.
    if (list->ActiveMarker == kReferenceMarker && content.ReferenceOn)
        content.SelectedRow = n;
    else if (list->ActiveMarker >= 0 && list->ActiveMarker < n)
        content.SelectedRow = list->ActiveMarker;
    return content;
}

int MarkerOfRow(const TMarkerList& list, int row) {
    const int n = list.GetMarkerCount();
    // This reverses the row order above: with three markers and a reference, row 3 gives
    // kReferenceMarker and row 4 or -1 gives -1; without a reference, row 3 gives -1.
    if (list.FindReference() != nullptr && row == n)
        return kReferenceMarker;
    return row >= 0 && row < n ? row : -1;
}

TKeypadUnit MarkerKeypadUnit(int traceFormat, int distanceUnits) {
    if (!IsDistanceFormat(traceFormat))
        return {0, 1}; // MHz
    // Reached only in a distance format; the -1 that RowDoubleClick passes when there is no
    // scanner module lands in the default case.
    switch (distanceUnits) {
    case TScannerModule::kUnitsTime:
        return {1, 3}; // ns
    case TScannerModule::kUnitsMetric:
        return {2, 0}; // m
    case TScannerModule::kUnitsFeet:
        return {3, 1}; // ft
    default:
        return {5, 0};
    }
}

TMarkerListGeometry MarkerListGeometry(int s, int h, int W, int w4) {
    TMarkerListGeometry g;
    const int width = 2 * s + W;
    // b is each button's width, so two buttons and the gap s between them fill W: W 300 and s 4
    // give b 148 and a form 308 wide.
    const int b = (W - s) / 2;
    // Seven gaps, nine field heights and 4 more: with s 4 and h 20 that is 212, so the Ok row
    // ending at 208 leaves a gap of s below it.
    g.Form = QSize(width, 7 * s + 9 * h + 4);
    g.Title = Box(s, s, width - s, s + h);
    g.Add = Box(s, 2 * s + h, s + b, 2 * s + 2 * h);
    g.Delete = Box(2 * s + b, 2 * s + h, 2 * s + 2 * b, 2 * s + 2 * h);
    // The grid is 4h + 4 high and stops 2s short of the right edge; the scroll shape, s wide, sits
    // in that room after a gap of s. With the numbers above, the grid spans x 4..296 and the shape
    // 300..304.
    g.Grid = Box(s, 3 * s + 2 * h, width - 3 * s, 3 * s + 6 * h + 4);
    g.ScrollShape = Box(width - 2 * s, g.Grid.top(), width - s, 3 * s + 6 * h + 4);
    g.NumberColumn = w4;
    // The two columns add up to the grid width less 2: 292 - 40 - 2 gives 250.
    g.StimulusColumn = g.Grid.width() - w4 - 2;
    // r is the grid's bottom edge; the reference band, the Search/Properties row and the Math/Ok
    // row follow it, each a gap s apart.
    const int r = 3 * s + 6 * h + 4;
    g.ReferenceBand = Box(s, r + s, width - s, r + s + h);
    g.Search = Box(s, r + 2 * s + h, s + b, r + 2 * s + 2 * h);
    g.Properties = Box(2 * s + b, r + 2 * s + h, 2 * s + 2 * b, r + 2 * s + 2 * h);
    g.Math = Box(s, r + 3 * s + 2 * h, s + b, r + 3 * s + 3 * h);
    g.Ok = Box(2 * s + b, r + 3 * s + 2 * h, 2 * s + 2 * b, r + 3 * s + 3 * h);
    return g;
}

TMarkerDialogs& MarkerDialogs() {
    // One table serves every list dialog; an empty entry disables its key in Refresh and makes
    // RunSubDialog do nothing.
    static TMarkerDialogs dialogs;
    return dialogs;
}

// ---- The dialog ----

TMarkerListFrm::TMarkerListFrm(QWidget* owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName("MarkerListFrm");
    TopPanel = new QLabel(QString::fromStdString(Translate("Marker List")), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(CurrentViewProperties().TopPanelColor));
    TopPanel->setPalette(palette);
    TopPanel->installEventFilter(this);

    auto button = [this](const char* name, const char* caption, void (TMarkerListFrm::*action)()) {
        TLbButton* b = MakeDialogButton(this, Translate(caption));
        b->setObjectName(name);
        // A press on a disabled key does nothing, so the enabled state set in Refresh is what
        // gates Search, Properties and Math.
        b->OnMouseDown = [this, action](TLbButton* pressed, Qt::MouseButton) {
            if (pressed->IsEnabledButton())
                (this->*action)();
        };
        return b;
    };
    btAddMarker = button("btAddMarker", "Add Marker", &TMarkerListFrm::AddMarker);
    btDeleteMarker = button("btDeleteMarker", "Delete Marker", &TMarkerListFrm::DeleteMarker);
    btSearch = button("btSearch", "Search", &TMarkerListFrm::OpenSearch);
    btProperties = button("btProperties", "Properties", &TMarkerListFrm::OpenProperties);
    btMath = button("btMath", "Math", &TMarkerListFrm::OpenMath);
    btOk = button("btOk", "Ok", &TMarkerListFrm::Ok);

    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->SetColCount(2);
    sgList->viewport()->installEventFilter(this);
    sgList->OnCellsDrawn = [this] { UpdateScrollThumb(); };
    connect(sgList, &QTableWidget::cellClicked, this, [this](int row, int) { RowClick(row); });
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { RowDoubleClick(row); });

    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    VScrollShape->setAutoFillBackground(true);

    pnReference = new QLabel(QString::fromStdString(std::string(" ") + Translate("Reference Marker")), this);
    pnReference->setObjectName("pnReference");
    pnReferenceValue = new QLabel(this);
    pnReferenceValue->setObjectName("pnReferenceValue");
    // A press on either the caption or the value turns the reference marker on or off.
    pnReference->installEventFilter(this);
    pnReferenceValue->installEventFilter(this);

    // Refresh fills the rows first, so the UpdateScrollThumb at the end of LayoutControls sees
    // both the real row count and the final grid geometry.
    Refresh();
    LayoutControls();
}

TLbButton* TMarkerListFrm::GetButton(const char* name) const {
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

std::string TMarkerListFrm::ReferenceText() const {
    return pnReferenceValue->text().toStdString();
}

void TMarkerListFrm::Refresh() {
    const TMarkerListContent content = DescribeMarkerList(ActiveMarkers(), ArgumentDigits());
    const int rows = static_cast<int>(content.Rows.size());
    sgList->SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        sgList->SetCell(0, r, content.Rows[static_cast<std::size_t>(r)].Number);
        sgList->SetCell(1, r, content.Rows[static_cast<std::size_t>(r)].Stimulus);
        sgList->setRowHeight(r, CurrentViewProperties().FieldHeight);
    }
    sgList->setCurrentCell(content.SelectedRow, 0);
    pnReferenceValue->setText(QString::fromStdString(std::string(" ") + OnOffText(content.ReferenceOn)));
    // Search needs both a marker and an installed dialog; Properties and Math need only their
    // dialog.
    btSearch->SetEnabledButton(content.SearchEnabled && static_cast<bool>(MarkerDialogs().Search));
    btProperties->SetEnabledButton(static_cast<bool>(MarkerDialogs().Properties));
    btMath->SetEnabledButton(static_cast<bool>(MarkerDialogs().Math));
    UpdateScrollThumb();
}

void TMarkerListFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    // The button font sizes the layout: W is the width of thirty "H" in that font and w4 the width
    // of four.
    const QFont font = ApplyButtonFont(*this);
    const QFontMetrics fm(font);
    const TMarkerListGeometry g =
        MarkerListGeometry(vp.Spacing, vp.FieldHeight, fm.horizontalAdvance(QString(30, QChar('H'))),
                           fm.horizontalAdvance(QStringLiteral("HHHH")));
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    btAddMarker->setGeometry(g.Add);
    btDeleteMarker->setGeometry(g.Delete);
    sgList->setGeometry(g.Grid);
    sgList->setColumnWidth(0, g.NumberColumn);
    sgList->setColumnWidth(1, g.StimulusColumn);
    VScrollShape->setGeometry(g.ScrollShape);
    const QRect band = g.ReferenceBand;
    // LayoutCaptionValuePanels takes edges, so the band is turned back into right and bottom.
    LayoutCaptionValuePanels(*pnReference, *pnReferenceValue, band.left(), band.top(),
                             band.left() + band.width(), band.top() + band.height());
    btSearch->setGeometry(g.Search);
    btProperties->setGeometry(g.Properties);
    btMath->setGeometry(g.Math);
    btOk->setGeometry(g.Ok);
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
    UpdateScrollThumb();
}

void TMarkerListFrm::UpdateScrollThumb() {
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow(), 0, sgList->rowCount(),
                          sgList->VisibleRows());
}

// ---- Actions ----

void TMarkerListFrm::AddMarker() {
    if (TMarkerList* list = ActiveMarkers())
        list->AddMarker(); // a sixteenth marker is refused without a message
    // Runs even without a list, so the grid falls back to its blank row.
    Refresh();
}

void TMarkerListFrm::DeleteMarker() {
    if (TMarkerList* list = ActiveMarkers())
        list->DeleteActiveMarker();
    Refresh();
}

void TMarkerListFrm::ToggleReference() {
    if (TMarkerList* list = ActiveMarkers())
        list->SetEnableReference(!list->EnableReference);
    Refresh();
}

void TMarkerListFrm::RowClick(int row) {
    TMarkerList* list = ActiveMarkers();
    // The blank row of an empty list stands for no marker. A click changes only the active marker
    // and does not call Refresh.
    if (list == nullptr || list->GetCount() == 0)
        return;
    const int marker = MarkerOfRow(*list, row);
    if (marker >= 0)
        list->SetActiveMarker(marker);
}

void TMarkerListFrm::RowDoubleClick(int row) {
    // The double click's presses start a grid drag through eventFilter; ending it here keeps that
    // drag from outliving the keypad.
    EndDrags();
    TMarkerList* list = ActiveMarkers();
    if (list == nullptr || row < 0 || row >= list->GetCount())
        return;
    const int marker = MarkerOfRow(*list, row);
    if (marker < 0)
        return;
    list->SetActiveMarker(marker);
    // Without the digital panel, a double click only selects the marker and refreshes.
    if (CurrentViewProperties().UseDigitalPanel && MainServices != nullptr) {
        TMeasurement& trace = list->GetMeasurement();
        TRangeView* view = MainServices->GetActiveView();
        // The keypad names the marker by channel, trace, number and serial and finds it again at every
        // call: deleting a marker renumbers the ones behind it, and then Ok writes nothing.
        const TMarker* picked = list->GetMarker(marker);
        const TMarkerRef ref{MainServices->GetActiveViewIndex(),
                             view->GetMeasureList().GetActiveMeasurementIndex(), marker, picked->GetSerial()};
        // Gives -1 when there is no scanner module; in a distance format MarkerKeypadUnit then
        // gives no unit.
        const int units = ScannerModule != nullptr ? ScannerModule->DistanceUnits : -1;
        const TKeypadUnit unit = MarkerKeypadUnit(trace.GetTraceFormat(), units);
        TKeypadRequest request;
        request.UnitKind = unit.Kind;
        request.UnitIndex = unit.Index;
        request.Getter = MarkerArgumentGetter(ref);
        request.Setter = MarkerArgumentSetter(ref);
        request.Modal = true;
        // The keypad runs modally and the dialog may be destroyed meanwhile; the QPointer is null
        // then, and no member is touched.
        QPointer<TMarkerListFrm> self(this);
        Popups().OpenKeypad(request);
        if (!self)
            return;
        raise();
        activateWindow();
    }
    Refresh();
}

void TMarkerListFrm::RunSubDialog(const std::function<int(QWidget*)>& dialog) {
    if (!dialog)
        return;
    QPointer<TMarkerListFrm> self(this);
    {
        // The guard lives only while the sub dialog runs and ends at the closing brace, before
        // Refresh.
        TConcealment concealed(*this);
        // The modal result is not used; whatever the sub dialog changed shows through Refresh.
        dialog(PopupOwner());
    }
    if (self)
        Refresh();
}

void TMarkerListFrm::OpenSearch() {
    const TMarkerList* list = ActiveMarkers();
    // Checked again at the press, because the list may have lost its markers since Search was last
    // enabled.
    if (list != nullptr && list->GetCount() > 0)
        RunSubDialog(MarkerDialogs().Search);
}

void TMarkerListFrm::OpenProperties() {
    RunSubDialog(MarkerDialogs().Properties);
}

void TMarkerListFrm::OpenMath() {
    RunSubDialog(MarkerDialogs().Math);
}

void TMarkerListFrm::Ok() {
    done(1);
}

void TMarkerListFrm::EndDrags() {
    GridDrag.Release();
    TitleDrag.Release();
}

void TMarkerListFrm::GridPress(int x, int y) {
    GridDrag.Press(x, y);
}

void TMarkerListFrm::GridMove(int x, int y) {
    // Line steps scroll whole grid rows; column steps are added to the horizontal scroll bar's
    // value.
    const TDragScroll::TStep step = GridDrag.Move(x, y);
    if (step.Lines != 0)
        sgList->ScrollLines(step.Lines);
    if (step.Columns != 0)
        sgList->horizontalScrollBar()->setValue(sgList->horizontalScrollBar()->value() + step.Columns);
    UpdateScrollThumb();
}

void TMarkerListFrm::GridRelease() {
    GridDrag.Release();
}

void TMarkerListFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

bool TMarkerListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only presses, moves and releases are handled here; every other event goes to QDialog.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, at);
        return true;
    }
    if (watched == pnReference || watched == pnReferenceValue) {
        if (type == QEvent::MouseButtonPress)
            ToggleReference();
        // Moves and releases are swallowed too; only the press toggles.
        return true;
    }
    // Viewport events are not consumed. They fall through to QDialog, so the grid still gets its
    // clicks and double clicks. Moves scroll only after a press has begun a drag.
    if (watched == sgList->viewport()) {
        if (type == QEvent::MouseButtonPress)
            GridPress(at.x(), at.y());
        else if (type == QEvent::MouseMove && GridDrag.IsActive())
            GridMove(at.x(), at.y());
        else if (type == QEvent::MouseButtonRelease)
            GridRelease();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
