// The pick lists: a title, a one-column list of a setting's values with the present one marked, Cancel
// and Ok. Every list is one row of a table (title, rows, slots, which row is current, what Ok writes);
// one dialog class shows them all. Ok looks the active view, trace or marker up again when it writes.
#pragma once

#include "controls/DialogLook.h"
#include "controls/Popups.h"

#include <QDialog>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;

namespace zorvat {

class TEmiStringGrid;
class TLbButton;

struct TPickListDef {
    std::string Title;
    std::vector<std::string> Rows; // already translated where the list translates them
    int Columns = 1;
    int Slots = 0; // visible rows
    bool ScrollShape = false;
    bool DragScroll = false;
    bool Deactivates = false;  // closes when another window becomes active (shown without waiting)
    bool ModalOnly = false;    // Ok and Cancel set the modal result without asking
    bool ModelessOnly = false; // never shown modally
    bool OwnerCentred = false;
    // The row of the present value, read once; -1 when it has none (row 0 becomes current).
    std::function<int()> Current;
    // Writes the value of a row; looks its target up at the call.
    std::function<void(int)> Apply;
};

// The row of each list for its request.
TPickListDef MakePickListDef(const TPickListRequest& request);

// Where the controls of a list stand, from the spacing s, the row height h, the width w of ten "H" and,
// for the kit list, the width of thirty "H".
struct TPickListGeometry {
    QSize Form;
    QRect Title;
    QRect List;
    QRect Cancel;
    QRect Ok;
    QRect Extra; // "More..." or "Edit Cal Kit"
    QRect ScrollShape;
};
TPickListGeometry PickListGeometry(TPickListKind kind, const TPickListDef& def, int s, int h, int w, int w30);

// What the kit list's "Edit Cal Kit" button opens: the program fills it with the kit editor, run modally
// for the kit at the index given. Empty, the button stays disabled.
using TCalKitEditor = std::function<void(QWidget* owner, int kitIndex)>;
TCalKitEditor& CalKitEditor();

// The row a list of points marks for a point count (201 for any count it does not offer).
int PointsRow(int points);

class TPickListFrm : public QDialog {
public:
    TPickListFrm(QWidget* owner, const TPickListRequest& request);

    bool IsModelessOnly() const { return Def.ModelessOnly; }
    TPickListKind Kind() const { return Request.Kind; }
    int GetSelectedIndex() const;
    void SelectRow(int row);
    TEmiStringGrid* Grid() const { return sgList; }
    TLbButton* GetButton(const char* name) const;

    // ---- Actions ----
    void ApplySelected();
    void CancelList();
    void PressMore();
    // The kit list out of sight while the kit editor edits the selected kit; then its rows read again.
    void PressEditKit();
    // Drag scrolling inside the list, in list coordinates.
    void ListPress(int x, int y);
    void ListMove(int x, int y);
    void ListRelease();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A list has no hidden escape button: Escape leaves it open (Cancel closes it).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCurrentValue();
    void FillRows();
    void LayoutControls();
    void UpdateScrollThumb();
    void End(int result);

    TPickListRequest Request;
    TPickListDef Def;
    QLabel* TopPanel = nullptr;
    TEmiStringGrid* sgList = nullptr;
    TLbButton* btCancel = nullptr;
    TLbButton* btApply = nullptr;
    TLbButton* btExtra = nullptr;
    QFrame* VScrollShape = nullptr;
    TDragScroll ListDrag;
    TCaptionDrag TitleDrag;
    bool Ended = false;
};

} // namespace zorvat
