// The marker list of the left menu's "Marker" key: the markers of the active trace with their stimulus
// readouts, the active one selected; add, delete, reference on and off, the stimulus typed on the keypad,
// and the marker search, properties and math dialogs. Every action looks the active trace's marker list
// up afresh and takes effect at once; there is no cancel. What the list shows and which marker a row
// stands for are plain functions, so tests check them without a window.
#pragma once

#include "controls/DialogLook.h"
#include "controls/Popups.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;

namespace zorvat {

class TEmiStringGrid;
class TLbButton;
class TMarkerList;

// ---- What the list shows ----

struct TMarkerListRow {
    std::string Number;   // "1".."15", "R" for the reference marker
    std::string Stimulus; // the marker's stimulus readout (relative to the reference marker when on)
};

struct TMarkerListContent {
    std::vector<TMarkerListRow> Rows; // never empty: a list without markers shows one empty row
    int SelectedRow = 0;              // the active marker's row
    bool ReferenceOn = false;
    bool SearchEnabled = false; // at least one marker, the reference marker included
};

// The rows for a marker list (null: no trace, shown as an empty list), readouts with `digits` digits.
TMarkerListContent DescribeMarkerList(const TMarkerList* list, int digits);
// The marker number a grid row stands for: the row index, or 15 for the reference row; -1 for a row
// that holds no marker.
int MarkerOfRow(const TMarkerList& list, int row);

// The keypad unit of a marker's stimulus: megahertz, except in the distance-to-fault formats, where the
// distance unit decides (ns, m or ft; no unit for an unknown one).
TKeypadUnit MarkerKeypadUnit(int traceFormat, int distanceUnits);

// Where the controls stand, from the spacing s, the field height h, the width W of thirty "H" and the
// width w4 of four.
struct TMarkerListGeometry {
    QSize Form;
    QRect Title;
    QRect Add;
    QRect Delete;
    QRect Grid;
    QRect ScrollShape;
    QRect ReferenceBand;
    QRect Search;
    QRect Properties;
    QRect Math;
    QRect Ok;
    int NumberColumn = 0;
    int StimulusColumn = 0;
};
TMarkerListGeometry MarkerListGeometry(int s, int h, int W, int w4);

// The marker dialogs the list opens. Each runs modally with the given owner and returns its modal
// result; a dialog not installed leaves its key disabled.
struct TMarkerDialogs {
    std::function<int(QWidget* owner)> Search;
    std::function<int(QWidget* owner)> Properties;
    std::function<int(QWidget* owner)> Math;
};
TMarkerDialogs& MarkerDialogs();

// ---- The dialog ----

class TMarkerListFrm : public QDialog {
public:
    explicit TMarkerListFrm(QWidget* owner);

    // Fills the grid and the reference panel, selects the active marker's row, enables "Search".
    void Refresh();

    // ---- Actions (the buttons' and the grid's handlers) ----
    void AddMarker();
    void DeleteMarker();
    void ToggleReference();
    void RowClick(int row);
    void RowDoubleClick(int row);
    void OpenSearch();
    void OpenProperties();
    void OpenMath();
    void Ok();
    // Drag scrolling inside the grid, in grid coordinates.
    void GridPress(int x, int y);
    void GridMove(int x, int y);
    void GridRelease();

    TEmiStringGrid* Grid() const { return sgList; }
    TLbButton* GetButton(const char* name) const;
    std::string ReferenceText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutControls();
    void UpdateScrollThumb();
    void RunSubDialog(const std::function<int(QWidget*)>& dialog);
    void EndDrags();

    QLabel* TopPanel = nullptr;
    TLbButton* btAddMarker = nullptr;
    TLbButton* btDeleteMarker = nullptr;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    QLabel* pnReference = nullptr;
    QLabel* pnReferenceValue = nullptr;
    TLbButton* btSearch = nullptr;
    TLbButton* btProperties = nullptr;
    TLbButton* btMath = nullptr;
    TLbButton* btOk = nullptr;
    TDragScroll GridDrag;
    TCaptionDrag TitleDrag;
};

} // namespace zorvat
