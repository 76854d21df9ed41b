/*
 * Keeps the scanner module's cable table behind free row operations, and a grid dialog that calls
 * them. Each operation checks the index, rejects or clamps the value, then makes the touched row
 * the current cable. The grid has a title row, so grid row r shows table row r-1, and UpdateValues
 * rebuilds every cell from the module and reselects the current cable. Names are edited on the
 * on-screen keyboard and numbers on a modal keypad whose getter and setter find the module row
 * again on each call. Dragging in the grid scrolls by whole lines, and a framed thumb follows the
 * top row.
 */
#include "dialogs/CableEditUnit.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zorvat {

namespace {

// Valid indexes are 0 to count-1; any negative index, such as the -1 a selected title row yields,
// is outside.
bool InTable(const TScannerModule& module, std::int32_t row) {
    return row >= 0 && row < module.CableStdsCount();
}

// index is a local that FormatWithUnit receives and that is dropped afterwards.
std::string WithUnitOf(double value, std::int32_t kind) {
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(kind));
}

} // namespace

// ---- Row operations ----

TCableStd NewCableRow() {
    TCableStd row;
    row.Name = Translate("New cable");
    row.Velocity = 1.0;
    row.CableLoss = 0.0;
    row.Frequency = 1000.0;
    return row;
}

std::int32_t AddCableRow(TScannerModule& module, std::int32_t selected) {
    // With 3 rows, selected 1 inserts at 1 and pushes old rows 1 and 2 down; selected -1 or 3
    // appends at 3.
    const std::int32_t at = InTable(module, selected) ? selected : module.CableStdsCount();
    module.CableStdsInsert(at, NewCableRow());
    module.SetCableStdIndex(at);
    return at;
}

bool DeleteCableRow(TScannerModule& module, std::int32_t selected) {
    // The table never empties: with no row there would be no current cable to measure with.
    if (!InTable(module, selected) || module.CableStdsCount() <= 1)
        return false;
    module.CableStdsDelete(selected);
    module.SetCableStdIndex(selected); // the module limits it to the new last row
    return true;
}

// Every setter keeps the same order: index check, value check, write, then SetCableStdIndex so the
// edited row becomes the current cable.
void SetCableName(TScannerModule& module, std::int32_t row, const std::string& name) {
    if (!InTable(module, row))
        return;
    module.CableStdsItem(row).Name = LimitCableName(name);
    module.SetCableStdIndex(row);
}

void SetCableVelocity(TScannerModule& module, std::int32_t row, double velocity) {
    if (!InTable(module, row) || std::isnan(velocity))
        return;
    module.CableStdsItem(row).Velocity = ClampVelocity(velocity);
    module.SetCableStdIndex(row);
}

void SetCableLoss(TScannerModule& module, std::int32_t row, double loss) {
    if (!InTable(module, row) || std::isnan(loss))
        return;
    module.CableStdsItem(row).CableLoss = ClampCableLoss(loss);
    module.SetCableStdIndex(row);
}

// Stored in MHz; only non-finite input is refused, and unlike velocity and loss the value is
// written unclamped.
void SetCableFrequency(TScannerModule& module, std::int32_t row, double megahertz) {
    if (!InTable(module, row) || !std::isfinite(megahertz))
        return;
    module.CableStdsItem(row).Frequency = megahertz;
    module.SetCableStdIndex(row);
}

// ---- Texts ----

TCableRowText CableRowText(const TCableStd& row, std::int32_t index) {
    TCableRowText text;
    text.Number = std::to_string(index + 1);
    text.Name = row.Name;
    text.Velocity = FormatFloatWithUnit("##0.0###", "", row.Velocity);
    text.Loss = WithUnitOf(row.CableLoss, kDbPerMeterUnits);
    // The table holds MHz, so the value is scaled by 1e6 before the frequency units see it: 1000
    // becomes 1e9.
    text.Frequency = WithUnitOf(row.Frequency * 1e6, kFrequencyUnits);
    return text;
}

// ---- The editor ----

TCableEditFrm::TCableEditFrm(QWidget* owner, TFilesPrompts prompts)
    : TDialogBase(owner, "CableEditFrm", "Cable List", false), Prompts(std::move(prompts)) {
    // Event filters go on both the grid, for keys, and its viewport, for mouse, matching the two
    // branches of eventFilter.
    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->FixedRows = 1;
    sgList->SetColCount(5);
    sgList->viewport()->installEventFilter(this);
    sgList->installEventFilter(this);
    sgList->OnCellsDrawn = [this] { PlaceScrollThumb(); };
    // Qt hands over (row, col), while EditCell takes (col, row).
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { EditCell(col, row); });
    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    btAdd = AddButton("btAdd", "Add", [this] { AddRow(); });
    btDel = AddButton("btDel", "Delete", [this] { DeleteRow(); });
    btApply = AddButton("btApply", "Ok", [this] { Apply(); });
    btSave = AddButton("btSave", "Save Cable List", [this] { SaveList(); });
    btRecall = AddButton("btRecall", "Restore Cable List", [this] { RestoreList(); });
    btCancel = AddButton("btCancel", "Cancel", [this] { Cancel(); });
    Init();
}

// The title row current gives -1, and no current cell (currentRow -1) gives -2; neither passes the
// row checks.
int TCableEditFrm::SelectedIndex() const {
    return sgList->currentRow() - sgList->FixedRows;
}

// Takes (col, row) like the grid's own cell calls and swaps them for Qt's setCurrentCell.
void TCableEditFrm::SelectCell(int col, int row) {
    sgList->setCurrentCell(row, col);
}

// Keeps the current column, at least 1 (the name column), so a rebuild does not jump back to the
// number column.
void TCableEditFrm::UpdateValues() {
    const std::int32_t count = ScannerModule != nullptr ? ScannerModule->CableStdsCount() : 0;
    const int col = std::max(sgList->currentColumn(), 1);
    // At least two rows even for an empty table, and row 1 is blanked first, so an empty table
    // shows one empty body row.
    sgList->SetRowCount(std::max(count + 1, 2));
    const char* titles[5] = {"", "Cable Name", "Velocity", "Cable Loss", "Frequency"};
    for (int c = 0; c < 5; ++c) {
        // An empty title is left empty rather than translated.
        sgList->SetCell(c, 0, *titles[c] != 0 ? Translate(titles[c]) : std::string());
        sgList->SetCell(c, 1, "");
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const TCableRowText t = CableRowText(ScannerModule->CableStdsItem(i), i);
        const std::string cells[5] = {t.Number, t.Name, t.Velocity, t.Loss, t.Frequency};
        for (int c = 0; c < 5; ++c)
            sgList->SetCell(c, i + 1, cells[c]);
    }
    // The current cable is selected.
    const int current = ScannerModule != nullptr ? ScannerModule->GetCableStdIndex() : 0;
    // Module index k sits at grid row k+1. The clamp keeps the selection within 1..rowCount-1:
    // index 5 with 3 rows (rowCount 4) selects grid row 3.
    sgList->setCurrentCell(std::clamp(current + 1, 1, sgList->rowCount() - 1), col);
    ArrangeControls();
}

void TCableEditFrm::Keypad(int kind, int index, int row, char key, double TCableStd::*field,
                           void (*set)(TScannerModule&, std::int32_t, double)) {
    // Without the digital panel no keypad opens; the caller still refreshes the grid.
    if (!CurrentViewProperties().UseDigitalPanel)
        return;
    TKeypadRequest request;
    request.UnitKind = kind;
    request.UnitIndex = index;
    // The table is the module's: found again at every call, the row checked.
    request.Getter = [row, field] {
        if (ScannerModule == nullptr || row >= ScannerModule->CableStdsCount())
            return 0.0;
        return ScannerModule->CableStdsItem(row).*field;
    };
    request.Setter = [row, set](double value) {
        if (ScannerModule != nullptr)
            set(*ScannerModule, row, value);
    };
    request.FirstKey = key;
    request.Modal = true;
    // The QPointer becomes null if this dialog is destroyed while the modal keypad runs, so
    // BringToFront only touches a live dialog.
    QPointer<TCableEditFrm> self(this);
    Popups().OpenKeypad(request);
    if (self)
        BringToFront();
}

void TCableEditFrm::EditCell(int col, int row, char key) {
    // Ends any grid drag before a popup opens, and again after it closes.
    GridDrag.Release();
    // Grid row 1 is table index 0. The number column, the title row and rows past the table only
    // refresh.
    const int index = row - 1;
    if (ScannerModule == nullptr || col < 1 || col > 4 || index < 0 ||
        index >= ScannerModule->CableStdsCount()) {
        UpdateValues();
        return;
    }
    switch (col) {
    case 1: {
        std::string name = ScannerModule->CableStdsItem(index).Name;
        QPointer<TCableEditFrm> self(this);
        // OpenKeyboard edits the copy in place, and only a result of 1 writes it back; the module
        // pointer is checked again after the keyboard returns.
        if (Popups().OpenKeyboard(name) == 1 && ScannerModule != nullptr)
            SetCableName(*ScannerModule, index, name);
        // If the dialog was destroyed meanwhile, none of its members are touched.
        if (!self)
            return;
        break;
    }
    case 2:
        Keypad(kPlainUnits, 0, index, key, &TCableStd::Velocity, SetCableVelocity);
        break;
    case 3:
        Keypad(kPlainUnits, 0, index, key, &TCableStd::CableLoss, SetCableLoss);
        break;
    case 4:
        Keypad(kFrequencyUnits, 1, index, key, &TCableStd::Frequency, SetCableFrequency);
        break;
    default:
        break;
    }
    GridDrag.Release();
    UpdateValues();
}

void TCableEditFrm::EditCurrentCell(char key) {
    // A comma typed as the first key becomes a decimal point before the keypad sees it.
    if (key == ',')
        key = '.';
    EditCell(sgList->currentColumn(), sgList->currentRow(), key);
}

void TCableEditFrm::AddRow() {
    if (ScannerModule != nullptr)
        AddCableRow(*ScannerModule, SelectedIndex());
    UpdateValues();
}

void TCableEditFrm::DeleteRow() {
    if (ScannerModule != nullptr)
        DeleteCableRow(*ScannerModule, SelectedIndex());
    UpdateValues();
}

void TCableEditFrm::Apply() {
    // Without a valid selection, Ok leaves the current cable where the edits put it.
    if (ScannerModule != nullptr && SelectedIndex() >= 0)
        ScannerModule->SetCableStdIndex(SelectedIndex());
    OkMouseDown();
}

void TCableEditFrm::Cancel() {
    // A modal run ends with result 2; a modeless editor is released instead.
    if (isModal())
        done(2);
    else
        Release();
}

void TCableEditFrm::SaveList() {
    if (ScannerModule == nullptr)
        return;
    // The save callback checks ScannerModule again when it is called, rather than relying on the
    // check above.
    RunConcealed([this] {
        return SaveTableFile(Prompts, "Save Cable List", kFileKindCable, ".cbl", [](const std::string& path) {
            if (ScannerModule != nullptr)
                ScannerModule->SaveCableList(path);
        });
    });
}

void TCableEditFrm::RestoreList() {
    if (ScannerModule == nullptr)
        return;
    RunConcealed([this] {
        return RecallTableFile(Prompts, "Restore Cable List", kFileKindCable, [](const std::string& path) {
            // The module keeps every row within its limits as it reads them.
            if (ScannerModule != nullptr)
                ScannerModule->LoadCableList(path);
        });
    });
}

void TCableEditFrm::PlaceScrollThumb() {
    if (VScrollShape == nullptr)
        return;
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow(), 1, sgList->rowCount(),
                          sgList->VisibleRows());
}

void TCableEditFrm::ArrangeControls() {
    ApplyMetrics();
    // Column widths come from the font: three 'H' widths for the number column, fifteen for the
    // name, ten for each value.
    const int w3 = TextWidth(QStringLiteral("HHH"));
    const int w10 = TextWidth(QString(10, QChar('H')));
    const int w15 = TextWidth(QString(15, QChar('H')));
    const int widths[5] = {w3, w15, w10, w10, w10};
    ArrangeTableEditor(*sgList, *VScrollShape, widths, 6,
                       {btAdd, btDel, btApply, btSave, btRecall, btCancel});
    PlaceScrollThumb();
    ApplyDialogMask(*this);
}

bool TCableEditFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Keys that GridCellEditKey accepts open the editor on the current cell and are consumed; any
    // other key keeps its normal grid handling.
    if (watched == sgList && type == QEvent::KeyPress) {
        if (const std::optional<char> key = GridCellEditKey(*static_cast<QKeyEvent*>(event))) {
            EditCurrentCell(*key);
            return true;
        }
    }
    if (watched == sgList->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                          type == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A press starts a drag at that point. A move with the left or right button held scrolls
        // by whole lines from GridDrag, and a release ends the drag.
        if (type == QEvent::MouseButtonPress) {
            GridDrag.Press(at.x(), at.y());
        } else if (type == QEvent::MouseMove && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton))) {
            const TDragScroll::TStep step = GridDrag.Move(at.x(), at.y());
            if (step.Lines != 0)
                sgList->ScrollLines(step.Lines);
            PlaceScrollThumb();
        } else if (type == QEvent::MouseButtonRelease) {
            GridDrag.Release();
        }
    }
    // Mouse events are never consumed here, so the grid's own selection and double-click still
    // work.
    return TDialogBase::eventFilter(watched, event);
}

} // namespace zorvat
