/*
 * A QTableWidget without headers or scroll bars whose cells a private delegate draws, with text
 * addressed by column, then row. For each cell the delegate reads the grid's colours, alignment
 * and line mode, and lets OnGetCellColor change them. It then draws either the shared grid-cell
 * look or the grid's own fill, text and selection frame. Scrolling goes by whole rows through the
 * hidden vertical scroll bar, whose value serves as the top row.
 */
#include "controls/EmiStringGrid.h"

#include "display/ChartCanvas.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace zorvat {

namespace {

bool IsTop(TCellAlignment a) {
    return a == TCellAlignment::caTopLeft || a == TCellAlignment::caTopCenter ||
           a == TCellAlignment::caTopRight;
}

// The table follows the enumerator order, so the value indexes it directly: three vertical bands
// of left, centre and right. The index modulo 3 gives the horizontal position, which
// SetDefaultMultiLineCells relies on.
Qt::Alignment QtAlignment(TCellAlignment a) {
    static constexpr Qt::Alignment kMap[] = {
        Qt::AlignTop | Qt::AlignLeft,
        Qt::AlignTop | Qt::AlignHCenter,
        Qt::AlignTop | Qt::AlignRight,
        Qt::AlignVCenter | Qt::AlignLeft,
        Qt::AlignCenter,
        Qt::AlignVCenter | Qt::AlignRight,
        Qt::AlignBottom | Qt::AlignLeft,
        Qt::AlignBottom | Qt::AlignHCenter,
        Qt::AlignBottom | Qt::AlignRight,
    };
    return kMap[static_cast<int>(a)];
}

} // namespace

class TEmiStringGrid::TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TEmiStringGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const int col = index.column();
        // Cell takes the column first, so the model's row and column are swapped here.
        const std::string text = grid_.Cell(col, row);
        const bool fixed = row < grid_.FixedRows;
        // Selection follows the current row, so a whole row is marked, but never a fixed one.
        const bool selected = row == grid_.currentRow() && !fixed;
        painter->save();
        // Row 0 and column 0 keep the colour the grid chose; the other cells take CellsColor.
        const TColor chosen = (row != 0 && col != 0) ? grid_.CellsColor : grid_.FixedColor;
        QColor brush = ToQColor(chosen);
        QFont font = grid_.font();
        TCellAlignment alignment = grid_.Alignment;
        bool multiLine = grid_.MultiLine;
        if (grid_.OnGetCellColor)
            grid_.OnGetCellColor(&grid_, row, col, TGridDrawState{fixed, selected}, alignment, multiLine,
                                 brush, font);
        // Word wrap holds only for top alignments, even when the callback asked for it elsewhere.
        multiLine = multiLine && IsTop(alignment);
        // With DefaultDrawing off, the shared look draws the cell, and the callback's brush, font,
        // alignment and line mode go unused; only the grid's colours and font count.
        if (!grid_.DefaultDrawing) {
            TGridCellStyle style;
            style.Font = grid_.font();
            style.FixedColor = grid_.FixedColor;
            style.CellsColor = grid_.CellsColor;
            DrawGridCell(*painter, style, option.rect, text, fixed, selected);
        } else {
            painter->fillRect(option.rect, brush);
            int flags = static_cast<int>(QtAlignment(alignment));
            flags |= multiLine ? Qt::TextWordWrap : Qt::TextSingleLine;
            painter->setFont(font);
            painter->setPen(Qt::black);
            // The text is inset 2 pixels on every side; the selection frame is two nested
            // one-pixel rectangles in dark blue.
            painter->drawText(option.rect.adjusted(2, 2, -2, -2), flags, QString::fromStdString(text));
            if (selected) {
                painter->setPen(QColor(0, 0, 0x80));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
                painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            }
        }
        painter->restore();
        // OnCellsDrawn fires once for each painted cell, not once per paint.
        if (grid_.OnCellsDrawn)
            grid_.OnCellsDrawn();
    }

private:
    TEmiStringGrid& grid_;
};

TEmiStringGrid::TEmiStringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The delegate is created with the grid as its Qt parent, which deletes it. The minimum
    // section size of 1 lets rows be made very low.
    setItemDelegate(new TCellDelegate(*this));
    verticalHeader()->setMinimumSectionSize(1);
}

// The titles are kept and written into column 0 of the existing rows, and rows past the list get
// an empty cell. With no columns, the list is still kept but nothing is written.
void TEmiStringGrid::SetRowTitles(const std::vector<std::string>& titles) {
    RowTitles = titles;
    if (columnCount() >= 1)
        for (int r = 0; r < rowCount(); ++r)
            SetCell(0, r, r < static_cast<int>(titles.size()) ? titles[static_cast<std::size_t>(r)] : "");
    viewport()->update();
}

// Same as row titles, into row 0 of the existing columns.
void TEmiStringGrid::SetColTitles(const std::vector<std::string>& titles) {
    ColTitles = titles;
    if (rowCount() >= 1)
        for (int c = 0; c < columnCount(); ++c)
            SetCell(c, 0, c < static_cast<int>(titles.size()) ? titles[static_cast<std::size_t>(c)] : "");
    viewport()->update();
}

void TEmiStringGrid::SetDefaultCellsAlignment(TCellAlignment a) {
    if (a == Alignment)
        return;
    Alignment = a;
    // An alignment not at the top switches multi-line off.
    MultiLine = MultiLine && IsTop(a);
    viewport()->update();
}

void TEmiStringGrid::SetDefaultMultiLineCells(bool on) {
    if (on == MultiLine)
        return;
    MultiLine = on;
    // Turning multi-line on moves the alignment to the top band of the same horizontal position:
    // value 4, centred both ways, becomes 1, the top centre.
    if (on && !IsTop(Alignment)) {
        const int column = static_cast<int>(Alignment) % 3;
        Alignment = static_cast<TCellAlignment>(column);
    }
    viewport()->update();
}

void TEmiStringGrid::SetCellsColor(TColor color) {
    if (color == CellsColor)
        return;
    CellsColor = color;
    viewport()->update();
}

std::string TEmiStringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* it = item(row, col);
    return it != nullptr ? it->text().toStdString() : std::string();
}

// Out-of-range cells are ignored, and a cell gets its item the first time it is written.
void TEmiStringGrid::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return;
    QTableWidgetItem* it = item(row, col);
    if (it == nullptr) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    it->setText(QString::fromStdString(text));
}

void TEmiStringGrid::SetRowCount(int rows) {
    setRowCount(rows);
}

void TEmiStringGrid::SetColCount(int cols) {
    setColumnCount(cols);
}

int TEmiStringGrid::TopRow() const {
    return verticalScrollBar()->value();
}

void TEmiStringGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(row);
}

// Counts how many whole rows of the first row's height fit in the viewport; 0 when there are no
// rows.
int TEmiStringGrid::VisibleRows() const {
    const int h = rowCount() > 0 ? rowHeight(0) + (showGrid() ? 0 : 0) : 0;
    return h > 0 ? viewport()->height() / h : 0;
}

// Only the sign counts: one single step up or down for each call, whatever the magnitude.
void TEmiStringGrid::ScrollLines(int lines) {
    if (lines < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lines > 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

} // namespace zorvat
