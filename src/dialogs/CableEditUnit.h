// The cable list editor of the distance-to-fault settings: the scanner module's cable table in a grid,
// one cell edited at a time, rows added and deleted, the table saved to and restored from ".cbl" files.
// Every edit writes the module's table at once and makes the edited row the current cable.
//
// The editor keeps the rows within the module's own limits (velocity factor 0.001..1.0, loss 0..1000 dB/m,
// names of 39 characters), so no row can put a velocity factor of 0 into the distance conversions, and it
// never deletes the last row, so there is always a current cable.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

#include <cstdint>
#include <string>

class QFrame;

namespace zorvat {

class TScannerModule;
struct TCableStd;

// ---- Row operations on the module's table ----

// The row Add inserts: the translated "New cable", velocity factor 1, no loss, 1000 MHz.
TCableStd NewCableRow();
// Inserts a new row at `selected` (past the end or into an empty table: at the end) and makes it the
// current cable. Returns its index.
std::int32_t AddCableRow(TScannerModule& module, std::int32_t selected);
// Removes row `selected` and makes the row that took its place (or the new last row) current. The only
// row left, or an index outside the table, is kept: false.
bool DeleteCableRow(TScannerModule& module, std::int32_t selected);
// The cells the editor writes, each within the module's limits (NaN changes nothing), then the row
// becomes the current cable. An index outside the table changes nothing.
void SetCableName(TScannerModule& module, std::int32_t row, const std::string& name);
void SetCableVelocity(TScannerModule& module, std::int32_t row, double velocity);
void SetCableLoss(TScannerModule& module, std::int32_t row, double loss);
void SetCableFrequency(TScannerModule& module, std::int32_t row, double megahertz);

// ---- What the grid shows of a row ----

struct TCableRowText {
    std::string Number; // from 1
    std::string Name;
    std::string Velocity;  // "##0.0###": 1 reads 1.0
    std::string Loss;      // "0.157 dB/m"
    std::string Frequency; // 1000 MHz reads "1 GHz"
};
TCableRowText CableRowText(const TCableStd& row, std::int32_t index);

class TEmiStringGrid;

class TCableEditFrm : public TDialogBase {
public:
    // prompts: the file browser, the replace question and the error report of the cable list files.
    TCableEditFrm(QWidget* owner, TFilesPrompts prompts);

    // ---- Actions ----
    // Edits the cell at (col, row) of the grid; key is a typed first keystroke handed to the keypad.
    void EditCell(int col, int row, char key = 0);
    void EditCurrentCell(char key = 0);
    void AddRow();
    void DeleteRow();
    // Ok: the selected row becomes the current cable. Cancel keeps what the edits did.
    void Apply();
    void Cancel();
    void SaveList();
    void RestoreList();

    TEmiStringGrid* Grid() const { return sgList; }
    // The selected row of the table: the grid's current row less the title row.
    int SelectedIndex() const;
    void SelectCell(int col, int row);

    void UpdateValues() override;

protected:
    void ArrangeControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceScrollThumb();
    void Keypad(int kind, int index, int row, char key, double TCableStd::*field,
                void (*set)(TScannerModule&, std::int32_t, double));

    TFilesPrompts Prompts;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    TLbButton* btAdd = nullptr;
    TLbButton* btDel = nullptr;
    TLbButton* btApply = nullptr;
    TLbButton* btSave = nullptr;
    TLbButton* btRecall = nullptr;
    TLbButton* btCancel = nullptr;
    TDragScroll GridDrag;
};

} // namespace zorvat
