// The "Calibration Kit Editor" of the kit list: the kit's label and, per standard (Short, Open, Load,
// Thru in the columns), the capacitance and inductance polynomials, the offset line, the Touchstone file
// of a measured standard and the switch that uses it. Every edit goes straight into the kit; there is no
// Cancel, and Escape does not close the editor. The kit is looked up by its index at every action.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

class QFrame;

namespace zorvat {

class TCalKit;
class TCalStd;
class TEmiStringGrid;

// Data rows of the table (grid row - 1): C0..C3, L0..L3, offset delay, Z0 and loss are numbers shown in
// the row's scale; then the Touchstone file and the database switch.
inline constexpr int kKitRowCount = 13;
inline constexpr int kKitNumericRows = 11;
inline constexpr int kKitFileRow = 11;
inline constexpr int kKitDatabaseRow = 12;

// English title of a data row.
const char* KitRowTitle(int row);
// Shown number = stored value / scale (C1 in 1e-27 F/Hz, loss in GOhm/s, delay in ps).
double KitRowScale(int row);
// The number shown in a numeric row, and the stored value for a number typed there.
double KitCellNumber(const TCalStd& standard, int row);
void SetKitCellNumber(TCalStd& standard, int row, double shown);
// What a cell shows: the number ("%g" with up to 15 digits), the file name without its folder, or the
// translated ON/OFF.
std::string KitCellText(const TCalStd& standard, int row);

class TCalKitFrm : public TDialogBase {
public:
    // prompts.ChooseFile: the file browser of a standard's Touchstone file.
    TCalKitFrm(QWidget* owner, int kitIndex, TFilesPrompts prompts);

    // ---- Actions ----
    // Edits the selected cell, wherever a double click landed: the keypad for a number (firstKey is a
    // key already typed on the grid), the file browser, or the database switch.
    void EditCell(char firstKey = 0);
    void EditLabel();
    void RestoreDefaults();
    // Selects the cell of a standard (0..3) and data row (0..12).
    void SelectCell(int standard, int row);
    // Drag scrolling inside the grid, in grid coordinates.
    void GridPress(int x, int y);
    void GridMove(int x, int y);
    void GridRelease();

    TEmiStringGrid* Grid() const { return sgList; }
    TCalKit* Kit() const;
    void UpdateValues() override;

protected:
    void ArrangeControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCalStd* SelectedStandard() const;
    int SelectedRow() const;
    void PlaceScrollThumb();

    int KitIndex;
    TFilesPrompts Prompts;
    QLabel* pnCalKit = nullptr;
    QLabel* pnCalKitValue = nullptr;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    TLbButton* btRestore = nullptr;
    TLbButton* btOk = nullptr;
    TDragScroll GridDrag;
    static constexpr int kVisibleRows = 6;
};

} // namespace zorvat
