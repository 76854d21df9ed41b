/*
 * Converts a calibration standard's stored parameters to table cells and back, and runs the kit
 * editor on them. The grid has standards in columns and thirteen data rows under a title row, with
 * the kit name in a field above. The free functions scale stored values to shown numbers and back;
 * UpdateValues and the keypad closures both use them. Every action fetches the kit again by index
 * from CalKitsModule and writes straight into it. Key and mouse events on the grid come through
 * the event filter, which sends edit keys and double clicks to EditCell and drags to a scroll that
 * hides leading data rows.
 */
#include "dialogs/EditCalKitUnit.h"

#include "calibration/CalKitsDM.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <array>
#include <filesystem>

namespace zorvat {

namespace {

// Title is the English row heading; Scale turns a shown number into the stored value by
// multiplication.
struct TKitRowDef {
    const char* Title;
    double Scale;
};

// The order must match StoredValue and SetKitCellNumber: rows 0..3 are C, 4..7 are L and 8..10 are
// the offset parameters. Rows 11 and 12 are never scaled.
constexpr std::array<TKitRowDef, kKitRowCount> kKitRows = {{
    {"C0 [e-15 F]", 1e-15},
    {"C1 [e-27 F/Hz]", 1e-27},
    {"C2 [e-36 F/Hz^2]", 1e-36},
    {"C3 [e-45 F/Hz^3]", 1e-45},
    {"L0 [e-12 H]", 1e-12},
    {"L1 [e-24 H/Hz]", 1e-24},
    {"L2 [e-33 H/Hz^2]", 1e-33},
    {"L3 [e-42 H/Hz^3]", 1e-42},
    {"Offset Delay [ps]", 1e-12},
    {"Offset Z0 [Ohm]", 1},
    {"Offset Loss [GOhm/s]", 1e9},
    {"Touchstone File", 1},
    {"Use Database Std", 1},
}};

bool IsNumericRow(int row) {
    return row >= 0 && row < kKitNumericRows;
}

// Stored value of a numeric row.
double StoredValue(const TCalStd& standard, int row) {
    // Row 9 falls through to GetOffsetParam(1), which is Z0.
    if (row < 4)
        return standard.GetC(row);
    if (row < 8)
        return standard.GetL(row - 4);
    return standard.GetOffsetParam(row - 8);
}

} // namespace

const char* KitRowTitle(int row) {
    // An out-of-range row gets an empty title.
    return row >= 0 && row < kKitRowCount ? kKitRows[static_cast<std::size_t>(row)].Title : "";
}

double KitRowScale(int row) {
    // An out-of-range row gets scale 1.
    return row >= 0 && row < kKitRowCount ? kKitRows[static_cast<std::size_t>(row)].Scale : 1.0;
}

double KitCellNumber(const TCalStd& standard, int row) {
    // A stored C1 of 2.5e-27 F/Hz shows as 2.5; non-numeric rows give 0.
    return IsNumericRow(row) ? StoredValue(standard, row) / KitRowScale(row) : 0.0;
}

void SetKitCellNumber(TCalStd& standard, int row, double shown) {
    if (!IsNumericRow(row))
        return;
    // A delay of 30 typed in row 8 is stored as 30e-12 through SetOffsetParam(0).
    const double stored = shown * KitRowScale(row);
    if (row < 4)
        standard.SetC(row, stored);
    else if (row < 8)
        standard.SetL(row - 4, stored);
    else
        standard.SetOffsetParam(row - 8, stored);
}

std::string KitCellText(const TCalStd& standard, int row) {
    if (IsNumericRow(row))
        return FormatGeneral(KitCellNumber(standard, row), 15);
    if (row == kKitFileRow)
        return std::filesystem::path(standard.GetTouchstoneFile()).filename().string();
    if (row == kKitDatabaseRow)
        return OnOffText(standard.GetUseDatabaseStd());
    return {};
}

TCalKitFrm::TCalKitFrm(QWidget* owner, int kitIndex, TFilesPrompts prompts)
    : TDialogBase(owner, "CalKitFrm", "Calibration Kit Editor", false), KitIndex(kitIndex),
      Prompts(std::move(prompts)) {
    pnCalKit = AddCaption("pnCalKit", "Calibration Kit Name");
    pnCalKitValue = AddValue("pnCalKitValue");
    OnPress(pnCalKit, [this] { EditLabel(); });
    OnPress(pnCalKitValue, [this] { EditLabel(); });
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->FixedRows = 1;
    // Column 0 and row 0 hold titles, so standard s sits in column s + 1 and data row r in grid
    // row r + 1.
    sgList->SetColCount(1 + kStdCount);
    sgList->SetRowCount(1 + kKitRowCount);
    std::vector<std::string> columns = {Translate("Standart Type")};
    for (const char* name : {"Short", "Open", "Load", "Thru"})
        columns.push_back(Translate(name));
    sgList->SetColTitles(columns);
    // The first column's title is reused as the first row's title.
    std::vector<std::string> rows = {columns[0]};
    for (int r = 0; r < kKitRowCount; ++r)
        rows.push_back(Translate(KitRowTitle(r)));
    sgList->SetRowTitles(rows);
    // The grid itself gets the key presses, and its viewport gets the mouse events.
    sgList->installEventFilter(this);
    sgList->viewport()->installEventFilter(this);
    // The scroll thumb follows each redraw of the cells.
    sgList->OnCellsDrawn = [this] { PlaceScrollThumb(); };
    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    VScrollShape->setAutoFillBackground(true);
    btRestore = AddButton("btRestore", "Restore", [this] { RestoreDefaults(); });
    // Ok ends the dialog with 1 directly, not through OkMouseDown.
    btOk = AddButton("btOk", "Ok", [this] { done(1); });
    btOk->SetDefault(true);
    Init();
    // Grid cell (1, 1) is Short's C0 row.
    SelectCell(0, 0);
}

TCalKit* TCalKitFrm::Kit() const {
    TCalKits* kits = CalKitsModule != nullptr ? CalKitsModule->GetKits() : nullptr;
    // Null when the module or kit list is missing or the index is out of range, for example after
    // the kit was deleted.
    if (kits == nullptr || KitIndex < 0 || KitIndex >= kits->GetCount())
        return nullptr;
    return kits->GetKit(KitIndex);
}

int TCalKitFrm::SelectedRow() const {
    // Gives -1 on the title row and -2 when no cell is current, and every caller rejects both.
    return sgList->currentRow() - 1;
}

TCalStd* TCalKitFrm::SelectedStandard() const {
    // Column 0 gives -1 and so no standard.
    const int s = sgList->currentColumn() - 1;
    TCalKit* kit = Kit();
    return kit != nullptr && s >= 0 && s < kStdCount ? kit->GetStandard(s) : nullptr;
}

void TCalKitFrm::SelectCell(int standard, int row) {
    // A pair out of range leaves the selection unchanged.
    if (standard >= 0 && standard < kStdCount && row >= 0 && row < kKitRowCount)
        sgList->setCurrentCell(row + 1, standard + 1);
}

void TCalKitFrm::UpdateValues() {
    const TCalKit* kit = Kit();
    ShowValue(pnCalKitValue, kit != nullptr ? kit->GetName() : "");
    // Every cell is rewritten; a missing kit blanks the whole table.
    for (int s = 0; s < kStdCount; ++s)
        for (int r = 0; r < kKitRowCount; ++r)
            sgList->SetCell(s + 1, r + 1, kit != nullptr ? KitCellText(*kit->GetStandard(s), r) : "");
    // Restore is enabled only while the kit exists and IsDefault reports false.
    btRestore->SetEnabledButton(kit != nullptr && !kit->IsDefault());
}

void TCalKitFrm::EditCell(char firstKey) {
    // Any drag scroll in progress ends before an edit begins.
    GridDrag.Release();
    const int row = SelectedRow();
    const int standard = sgList->currentColumn() - 1;
    // Only a data cell in a standard column can be edited.
    if (row < 0 || standard < 0 || SelectedStandard() == nullptr)
        return;
    // Every closure finds the standard again: the kit list is the module's, not the editor's.
    auto at = [this, standard]() -> TCalStd* {
        TCalKit* kit = Kit();
        return kit != nullptr && standard < kStdCount ? kit->GetStandard(standard) : nullptr;
    };
    if (row == kKitFileRow) {
        RunConcealed([this, at] {
            TCalStd* standard = at();
            if (standard == nullptr || !Prompts.ChooseFile)
                return 0;
            // The browser starts from the current file's name only, without its folder.
            std::string path = std::filesystem::path(standard->GetTouchstoneFile()).filename().string();
            const int result =
                Prompts.ChooseFile(Translate("Load Touchstone File"), path, kFileKindTouchstone);
            std::error_code ec;
            // The chosen path is stored only on result 1 and only when it names an existing
            // regular file; the error_code form keeps a failed check from throwing.
            if (result == 1 && !path.empty() && std::filesystem::is_regular_file(path, ec))
                if (TCalStd* still = at())
                    still->SetTouchstoneFile(path);
            return result;
        });
        return;
    }
    if (row == kKitDatabaseRow) {
        if (TCalStd* standard = at())
            standard->SetUseDatabaseStd(!standard->GetUseDatabaseStd());
        UpdateValues();
        return;
    }
    // Without UseDigitalPanel a numeric cell cannot be edited, and only the refresh below runs.
    if (CurrentViewProperties().UseDigitalPanel) {
        // The dialog can be destroyed while the modal keypad runs; the guard then leaves before
        // any member is touched.
        QPointer<TCalKitFrm> self(this);
        TKeypadRequest request;
        request.UnitKind = kPlainUnits;
        request.UnitIndex = 0;
        request.Getter = [at, row] {
            const TCalStd* standard = at();
            return standard != nullptr ? KitCellNumber(*standard, row) : 0.0;
        };
        request.Setter = [at, row](double shown) {
            if (TCalStd* standard = at())
                SetKitCellNumber(*standard, row, shown);
        };
        // A key typed on the grid starts the entry; 0 after a double click.
        request.FirstKey = firstKey;
        Popups().OpenKeypad(request);
        if (!self)
            return;
        BringToFront();
    }
    UpdateValues();
}

void TCalKitFrm::EditLabel() {
    TCalKit* kit = Kit();
    if (kit == nullptr)
        return;
    std::string label = kit->GetName();
    // The name is stored only on result 1 and only if the kit still exists.
    if (Popups().OpenKeyboard(label) == 1)
        if (TCalKit* still = Kit())
            still->SetName(label);
    BringToFront();
    UpdateValues();
}

void TCalKitFrm::RestoreDefaults() {
    // Checked here too because RestoreDefaults is public and can be called while the button is
    // disabled.
    if (!btRestore->IsEnabledButton())
        return;
    if (TCalKit* kit = Kit())
        kit->RestoreDefaults();
    UpdateValues();
}

// ---- Scrolling: the title row stays; data rows above the top one are hidden ----

void TCalKitFrm::GridPress(int x, int y) {
    GridDrag.Press(x, y);
}

void TCalKitFrm::GridMove(int x, int y) {
    const TDragScroll::TStep step = GridDrag.Move(x, y);
    if (step.Lines == 0)
        return;
    // The first visible data row is the first row from 1 that is not hidden.
    int top = 1;
    while (top < sgList->rowCount() && sgList->isRowHidden(top))
        ++top;
    // With 14 grid rows, last = 14 - 5 = 9, so rows 9..13 stay visible at the end. From top 1, a
    // step of 3 lines hides rows 1..3. Row 0 is never hidden.
    const int last = std::max(1, sgList->rowCount() - (kVisibleRows - 1));
    top = std::clamp(top + step.Lines, 1, last);
    for (int r = 1; r < sgList->rowCount(); ++r)
        sgList->setRowHidden(r, r < top);
    PlaceScrollThumb();
}

void TCalKitFrm::GridRelease() {
    GridDrag.Release();
}

void TCalKitFrm::PlaceScrollThumb() {
    int top = 1;
    while (top < sgList->rowCount() && sgList->isRowHidden(top))
        ++top;
    // At top 9 with 14 rows, min(5, 5) = 5 data rows show.
    const int visible = std::min(kVisibleRows - 1, sgList->rowCount() - top);
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), top, 1, sgList->rowCount(), visible);
}

void TCalKitFrm::ArrangeControls() {
    const TViewProperties& vp = CurrentViewProperties();
    ApplyMetrics();
    const int s = vp.Spacing;
    const int f = vp.FieldHeight;
    const int w10 = TextWidth(QString(10, QChar('H')));
    const int w20 = TextWidth(QString(20, QChar('H')));
    // The grid, width - 4S wide, holds the title column and four standard columns of w20 + 4 x
    // w10. Each column is one pixel narrower than its share.
    const int width = 4 * w10 + w20 + 4 * s;
    // The title row, the name pair, the grid and the button row give 5S + 9F + 6. With S = 6 and F
    // = 20 that is 216.
    setFixedSize(width, 5 * s + 9 * f + 6);
    TDialogRows rows;
    rows.Spacing = s;
    rows.FieldHeight = f;
    rows.Width = width;
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnCalKit, *pnCalKitValue, rows.Row(1));
    // Six rows of field height fit: the title row and five data rows, which matches kVisibleRows.
    const QRect grid(s, 2 * f + 3 * s, width - 4 * s, 6 * f + 6);
    sgList->setGeometry(grid);
    for (int r = 0; r < sgList->rowCount(); ++r)
        sgList->setRowHeight(r, f);
    sgList->setColumnWidth(0, w20 - 1);
    for (int c = 1; c < sgList->columnCount(); ++c)
        sgList->setColumnWidth(c, w10 - 1);
    // The indicator strip is S wide and starts S right of the grid, ending S short of the form's
    // edge.
    VScrollShape->setGeometry(grid.left() + grid.width() + s, grid.top(), s, grid.height());
    const int g = grid.top() + grid.height();
    const int e = (width - 3 * s) / 2;
    btRestore->setGeometry(s, g + s, e, f);
    btOk->setGeometry(2 * s + e, g + s, e, f);
    PlaceScrollThumb();
    ApplyDialogMask(*this);
}

bool TCalKitFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == sgList && type == QEvent::KeyPress) {
        if (const std::optional<char> key = GridCellEditKey(*static_cast<QKeyEvent*>(event))) {
            // A comma is passed on as a decimal point.
            EditCell(*key == ',' ? '.' : *key);
            return true;
        }
    }
    if (watched == sgList->viewport() && type == QEvent::MouseButtonDblClick) {
        // Wherever the double click lands, the selected cell is edited.
        EditCell();
        return true;
    }
    if (watched == sgList->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                          type == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress) {
            GridPress(at.x(), at.y());
            // The title row and column are never selected.
            const QModelIndex index = sgList->indexAt(at);
            // A press outside the cells or on a title row or column is consumed, so the selection
            // stays on a data cell.
            if (!index.isValid() || index.row() == 0 || index.column() == 0)
                return true;
        } else if (type == QEvent::MouseMove && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
            GridMove(at.x(), at.y());
        else if (type == QEvent::MouseButtonRelease)
            GridRelease();
    }
    return TDialogBase::eventFilter(watched, event);
}

} // namespace zorvat
