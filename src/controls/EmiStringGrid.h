// The string grid of every table and pick list: row and column titles copied into the first column and
// row, a default alignment in nine positions with an optional word-wrapping mode, and a colour for the
// ordinary cells. The dialogs turn the grid's own drawing off and draw cells with DrawGridCell.
#pragma once

#include "controls/DialogLook.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

namespace zorvat {

enum class TCellAlignment {
    caTopLeft,
    caTopCenter,
    caTopRight,
    caMiddleLeft,
    caCenter,
    caMiddleRight,
    caBottomLeft,
    caBottomCenter,
    caBottomRight
};

// The draw state of a cell, as the grid's painting knows it.
struct TGridDrawState {
    bool Fixed = false;
    bool Selected = false;
};

class TEmiStringGrid;
// Called for every cell before it is drawn: the owner may change alignment, wrapping, fill and font.
// Under the grid's own drawing the fill and font (not its colour: text is black) take effect; under
// the dialog look (DefaultDrawing off) DrawGridCell keeps its own fill and font.
using TColorEvent =
    std::function<void(TEmiStringGrid* sender, int row, int col, TGridDrawState state,
                       TCellAlignment& alignment, bool& multiLine, QColor& brush, QFont& font)>;

class TEmiStringGrid : public QTableWidget {
public:
    explicit TEmiStringGrid(QWidget* parent = nullptr);

    void SetRowTitles(const std::vector<std::string>& titles);
    void SetColTitles(const std::vector<std::string>& titles);
    const std::vector<std::string>& GetRowTitles() const { return RowTitles; }
    const std::vector<std::string>& GetColTitles() const { return ColTitles; }
    void SetDefaultCellsAlignment(TCellAlignment a);
    TCellAlignment GetDefaultCellsAlignment() const { return Alignment; }
    void SetDefaultMultiLineCells(bool on);
    bool GetDefaultMultiLineCells() const { return MultiLine; }
    void SetCellsColor(TColor color); // kept for the interface; unused
    TColor GetCellsColor() const { return CellsColor; } // kept for the interface; unused
    TColor FixedColor = 0xC0C0C0;
    int FixedRows = 0;
    // With it off, cells are drawn by DrawGridCell with the dialog look (current row selected).
    bool DefaultDrawing = false;

    // Cells as strings; rows and columns outside the grid read empty and ignore writes.
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    void SetRowCount(int rows);
    void SetColCount(int cols);
    // The first row shown, and how many rows fit in the grid's height.
    int TopRow() const;
    void SetTopRow(int row);
    int VisibleRows() const;
    // One line towards the first row (-1) or the last (+1).
    void ScrollLines(int lines);

    std::function<void()> OnCellsDrawn;
    TColorEvent OnGetCellColor;

private:
    class TCellDelegate;
    std::vector<std::string> RowTitles;
    std::vector<std::string> ColTitles;
    TCellAlignment Alignment = TCellAlignment::caTopLeft;
    bool MultiLine = false;
    TColor CellsColor = 0xFFFFFF;
};

} // namespace zorvat
