// The segment table editor: its columns by the two list switches, the layout from the metrics, entry on
// the keypad walking down a column, add and delete, ".seg" save with the replace question answered both
// ways and recall, centre and span, and drag scrolling that keeps the title row.
#include "dialogs/DialogTestSupport.h"

#include "controls/EmiStringGrid.h"
#include "dialogs/SegmentListUnit.h"
#include "model/Range.h"
#include "support/TempDir.h"

#include <QFrame>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvat::test {
namespace {

// The first flag adds IFBW and the second adds Delay, always after the four fixed columns and with
// IFBW before Delay.
TEST(SegmentColumns, OptionalColumnsFollowTheListSwitches) {
    using C = TSegmentColumn;
    const std::vector<C> base = {C::Number, C::StartOrCenter, C::StopOrSpan, C::Points};
    auto with = [&](std::initializer_list<C> extra) {
        std::vector<C> v = base;
        v.insert(v.end(), extra);
        return v;
    };
    EXPECT_EQ(SegmentColumns(false, false), base);
    EXPECT_EQ(SegmentColumns(true, false), with({C::IFBW}));
    EXPECT_EQ(SegmentColumns(false, true), with({C::Delay}));
    EXPECT_EQ(SegmentColumns(true, true), with({C::IFBW, C::Delay}));
}

TEST(SegmentListGeometry, ControlsStandWhereTheMetricsPutThem) {
    // s = 6, h = 30, "HHH" 30 wide, twelve "H" 120 wide: the form is 30 + 360 + 24 = 414 wide.
    const TSegmentListGeometry g = SegmentListGeometry(6, 30, 30, 120);
    // The height is nine rows of h with eight gaps of s between them, plus 5.
    EXPECT_EQ(g.Form, QSize(414, 9 * 30 + 8 * 6 + 5));
    EXPECT_EQ(g.Title, QRect(6, 6, 402, 30));
    // The grid starts at s + h + s = 42 and ends 18 pixels short of the right edge; its bottom is
    // 6·30 + 12 + 5 - 1 = 196.
    EXPECT_EQ(g.Grid, QRect(QPoint(6, 42), QPoint(414 - 18 - 1, 6 * 30 + 12 + 5 - 1)));
    // The vertical bar, 6 wide, stands to the right of the grid and covers it from 42 down to 197,
    // so it is 155 high.
    EXPECT_EQ(g.VScroll, QRect(414 - 18 + 6, 42, 6, 155));
    EXPECT_EQ(g.HScroll.top(), 197 + 6);
    // Button width when three share a row: (414 - 24) / 3 = 130.
    const int c = (414 - 24) / 3;
    // The first button row starts at 215, below the horizontal bar at 203.
    const int row1 = 197 + 6 + 6 + 6;
    EXPECT_EQ(g.Add, QRect(6, row1, c, 30));
    EXPECT_EQ(g.Save, QRect(6 + 2 * (c + 6), row1, c, 30));
    // The list switch spans two button widths plus a gap, 266, on the next row, 36 = h + s lower.
    EXPECT_EQ(g.ListIFBW, QRect(6, row1 + 36, 2 * c + 6, 30));
    EXPECT_EQ(g.Ok, QRect(6 + 2 * (c + 6), row1 + 72, c, 30));
    // Both column widths are one less than the measured text widths of 30 and 120.
    EXPECT_EQ(g.FirstColumn, 29);
    EXPECT_EQ(g.Column, 119);
}

class SegmentList : public DialogFixture {
protected:
    TRange& range() { return view().GetChannelRange(); }
    // n segments of 101 points from 100 MHz on, 100 MHz each.
    void MakeTable(int n) {
        TSegmentList table;
        for (int i = 0; i < n; ++i)
            table.push_back(Segment{100.0 + 100 * i, 200.0 + 100 * i, 101, 10000, 0.0, -10.0});
        // The table applies only with the sweep mode set to segment in the same SetParam call; the
        // assert checks that all n segments were taken.
        RangeParam p = range().GetParam();
        p.SweepMode = kSweepSegment;
        range().SetParam(true, p, table);
        ASSERT_EQ(range().GetSegmentCount(), n);
    }
    // Row 0 holds the titles, and row i shows segment i - 1, one cell per current column.
    static std::vector<std::string> Row(const TSegmentListFrm& d, int row) {
        std::vector<std::string> out;
        for (int c = 0; c < d.Grid()->columnCount(); ++c)
            out.push_back(d.Grid()->Cell(c, row));
        return out;
    }
    // Calls EditCell directly, the action a double click on that cell would trigger.
    static void DoubleClick(TSegmentListFrm& d, int col, int row) { d.EditCell(col, row); }
};

// Two segments give three rows with the title row. The value field turns IFBW on and puts its
// column before Delay, while the caption field leaves it on.
TEST_F(SegmentList, ColumnsAndCellsFollowTheRange) {
    MakeTable(2);
    range().SetSegmentListDelay(true);
    range().SetSegmentDelay(1, 2.5);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    EXPECT_EQ(dialog.Grid()->rowCount(), 3);
    EXPECT_EQ(Row(dialog, 0), (std::vector<std::string>{"", "Start", "Stop", "Points", "Delay"}));
    EXPECT_EQ(Row(dialog, 2), (std::vector<std::string>{"2", "200 MHz", "300 MHz", "101", "2.5 ms"}));
    Press(dialog, "pnListIFBWValue");
    EXPECT_TRUE(range().GetSegmentListIFBW());
    EXPECT_EQ(Row(dialog, 0), (std::vector<std::string>{"", "Start", "Stop", "Points", "IFBW", "Delay"}));
    EXPECT_EQ(Row(dialog, 1)[4], "10 kHz");
    EXPECT_EQ(dialog.PanelText("pnListIFBWValue"), " ON");
    Press(dialog, "pnListIFBW");
    EXPECT_TRUE(range().GetSegmentListIFBW()) << "the caption field does not react";
}

TEST_F(SegmentList, KeypadUnitsPerColumn) {
    MakeTable(1);
    range().SetSegmentListDelay(true);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    const struct {
        int col;
        double typed;
        int kind, index;
    } cases[] = {{1, 150, 0, 1}, {2, 180, 0, 1}, {3, 51.7, 5, 0}, {4, 1.2345, 1, 1}};
    for (const auto& c : cases) {
        popups.Keypads.clear();
        popups.KeypadAnswer = c.typed;
        DoubleClick(dialog, c.col, 1);
        ASSERT_EQ(popups.Keypads.size(), 1u) << "column " << c.col;
        EXPECT_EQ(popups.Keypads[0].UnitKind, c.kind) << "column " << c.col;
        EXPECT_EQ(popups.Keypads[0].UnitIndex, c.index) << "column " << c.col;
    }
    EXPECT_DOUBLE_EQ(range().GetSegmentStart(0), 150);
    EXPECT_DOUBLE_EQ(range().GetSegmentStop(0), 180);
    EXPECT_EQ(range().GetSegmentPoints(0), 51) << "points truncate";
    EXPECT_DOUBLE_EQ(range().GetSegmentDelay(0), 1.235) << "delay in steps of 0.005 ms";
    EXPECT_EQ(Row(dialog, 0)[4], "Delay");
    popups.Keypads.clear();
    // Column 0, the numbers, and row 0, the titles, never open a keypad; neither does any cell
    // once the digital panel is off.
    DoubleClick(dialog, 0, 1);
    DoubleClick(dialog, 2, 0);
    EXPECT_TRUE(popups.Keypads.empty()) << "the number column and the title row are not edited";
    props.UseDigitalPanel = false;
    DoubleClick(dialog, 1, 1);
    EXPECT_TRUE(popups.Keypads.empty());
}

// The points column from row 1: three Returns fill rows 1 to 3, and the fourth edits row 3 again,
// so there are four keypads and the selection stays on the last row.
TEST_F(SegmentList, EntriesWalkDownTheColumnAndStopAtTheLastRow) {
    MakeTable(3);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    dialog.show();
    popups.KeypadAnswer = 77;
    dialog.Grid()->setCurrentCell(1, 3);
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(range().GetSegmentPoints(i), 77) << "segment " << i;
    EXPECT_EQ(popups.Keypads.size(), 4u);
    EXPECT_EQ(dialog.Grid()->currentRow(), 3) << "the last row keeps the selection";
    EXPECT_EQ(dialog.Grid()->currentColumn(), 3);
}

// Delete on the only segment is refused, Add copies the selected segment, and with the one segment
// at 16001 points Add is refused because no points are left.
TEST_F(SegmentList, AddCopiesTheSelectedSegmentAndDeleteKeepsTheLastOne) {
    MakeTable(1);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    Press(dialog, "btDelete");
    EXPECT_EQ(range().GetSegmentCount(), 1) << "the only segment stays";
    Press(dialog, "btAdd");
    ASSERT_EQ(range().GetSegmentCount(), 2);
    EXPECT_EQ(dialog.Grid()->rowCount(), 3);
    dialog.SelectSegment(0);
    Press(dialog, "btDelete");
    EXPECT_EQ(range().GetSegmentCount(), 1);
    range().SetSegmentPoints(0, 16001);
    Press(dialog, "btAdd");
    EXPECT_EQ(range().GetSegmentCount(), 1) << "no points left of the total";
}

// With centre priority a segment from 100 to 200 MHz shows its centre, 150; typing a span of 40
// keeps that centre and gives 130 to 170.
TEST_F(SegmentList, CentreAndSpanColumns) {
    MakeTable(1);
    RangeParam p = range().GetParam();
    p.SegmentCenterPriority = true;
    range().SetParam(true, p, range().GetSegments());
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    EXPECT_EQ(Row(dialog, 0)[1], "Center");
    EXPECT_EQ(Row(dialog, 0)[2], "Span");
    EXPECT_EQ(Row(dialog, 1)[1], "150 MHz");
    popups.KeypadAnswer = 40;
    DoubleClick(dialog, 2, 1);
    EXPECT_DOUBLE_EQ(range().GetSegmentStart(0), 130);
    EXPECT_DOUBLE_EQ(range().GetSegmentStop(0), 170);
}

TEST_F(SegmentList, SaveAddsTheExtensionAsksBeforeReplacingAndRecallReadsTheTableBack) {
    MakeTable(2);
    TempDir folder;
    const std::string typed = folder.Path() + "/table";
    std::vector<std::string> questions;
    // Read at each Ask, so the test can flip the reply between saves.
    bool answer = false;
    std::string chosen = typed;
    TFilesPrompts prompts;
    std::vector<std::pair<std::string, int>> browsed;
    // Each choice is recorded with its title and kind, and the path is overwritten with chosen, as
    // if the user had picked it.
    prompts.ChooseFile = [&](const std::string& title, std::string& path, int kind) {
        browsed.emplace_back(title, kind);
        path = chosen;
        return 1;
    };
    prompts.Ask = [&](const std::string& text) {
        questions.push_back(text);
        return answer;
    };
    TSegmentListFrm dialog(nullptr, prompts);
    Press(dialog, "btSave");
    const std::string file = typed + ".seg";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(browsed.size(), 1u);
    EXPECT_EQ(browsed[0], (std::pair<std::string, int>{"Save Segment Table", 6}));

    range().SetSegmentPoints(0, 11);
    // This second save sees the existing file and asks; the answer is No, so the file keeps the
    // 101 points.
    Press(dialog, "btSave"); // No: the file keeps two segments of 101 points
    ASSERT_EQ(questions.size(), 1u);
    // The question names the file by the name typed, without folder or extension.
    EXPECT_EQ(questions[0], "table already exist.\n\rDo you want to replace it?");
    chosen = file; // a recall reads the name exactly as chosen
    Press(dialog, "btRecall");
    EXPECT_EQ(range().GetSegmentPoints(0), 101);
    EXPECT_EQ(browsed.back(), (std::pair<std::string, int>{"Recall", 6}));

    range().SetSegmentPoints(0, 11);
    answer = true;
    chosen = typed;
    Press(dialog, "btSave");
    EXPECT_EQ(questions.size(), 2u);
    range().SetSegmentPoints(0, 33);
    chosen = file;
    Press(dialog, "btRecall");
    EXPECT_EQ(range().GetSegmentPoints(0), 11) << "replaced on Yes";
    EXPECT_EQ(Row(dialog, 1)[3], "11");

    chosen = folder.Path() + "/missing.seg";
    Press(dialog, "btRecall");
    EXPECT_EQ(range().GetSegmentPoints(0), 11) << "a missing file changes nothing";
}

// Answers the keypad after the automation server has cut the table to one segment.
class ShrinkingKeypad : public RecordingPopups {
public:
    // The table is cut to one segment before the getter and setter run, so both act on a segment
    // that is already gone.
    int OpenKeypad(const TKeypadRequest& request) override {
        Keypads.push_back(request);
        TSegmentList one = {Range->GetSegment(0)};
        Range->SetParam(true, Range->GetParam(), one);
        ShownValues.push_back(request.Getter());
        request.Setter(55);
        return 1;
    }
    TRange* Range = nullptr;
};

// Cell (3, 3) is the points of segment index 2. Its getter reads 0 and its setter writes nothing,
// and the grid is rebuilt to two rows. Row 2 then opens no keypad, and the last segment cannot be
// deleted.
TEST_F(SegmentList, ASegmentGoneMeanwhileIsNeitherReadNorWritten) {
    MakeTable(3);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    ShrinkingKeypad keypad;
    keypad.Range = &range();
    ScopedPopupFactory scoped(keypad);
    dialog.EditCell(3, 3); // segment 3, gone once the keypad is up
    ASSERT_EQ(keypad.Keypads.size(), 1u);
    EXPECT_EQ(keypad.ShownValues[0], 0.0);
    EXPECT_EQ(range().GetSegmentCount(), 1);
    EXPECT_EQ(range().GetSegmentPoints(0), 101) << "the remaining segment is not written";
    EXPECT_EQ(dialog.Grid()->rowCount(), 2) << "the table shown again";
    dialog.EditCell(3, 2); // a row that is no longer there
    EXPECT_EQ(keypad.Keypads.size(), 1u);
    dialog.SelectSegment(0);
    Press(dialog, "btDelete");
    EXPECT_EQ(range().GetSegmentCount(), 1);
}

TEST_F(SegmentList, AFileThatCannotBeWrittenOrReadIsReportedAndChangesNothing) {
    MakeTable(2);
    TempDir folder;
    // A plain file stands where the folder would be, so writing blocker/table.seg fails.
    const std::string blocker = folder.Path() + "/blocker"; // a file where the folder would be
    std::ofstream(blocker) << "x";
    std::string chosen = blocker + "/table.seg";
    std::vector<std::string> reported;
    TFilesPrompts prompts;
    prompts.ChooseFile = [&chosen](const std::string&, std::string& path, int) {
        path = chosen;
        return 1;
    };
    prompts.ReportError = [&reported](const std::string& message) { reported.push_back(message); };
    TSegmentListFrm dialog(nullptr, prompts);
    Press(dialog, "btSave");
    ASSERT_EQ(reported.size(), 1u) << "the user hears why";
    EXPECT_NE(reported[0].find("table.seg"), std::string::npos) << reported[0];
    chosen = folder.Path() + "/garbage.seg";
    std::ofstream(chosen) << "not a segment table";
    // Recall of a file that is not a segment table is reported too, and the two segments stay.
    Press(dialog, "btRecall");
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(range().GetSegmentCount(), 2);
}

// Eight segments give nine rows. From the press at y 100, 3 pixels scroll nothing and the move to
// 86 cannot scroll above the top; the 11 pixels down from 86 to 97 scroll one line, hiding row 1
// but never the title row.
TEST_F(SegmentList, DraggingScrollsALinePerElevenPixelsAndKeepsTheTitleRow) {
    MakeTable(8);
    TSegmentListFrm dialog(nullptr, TFilesPrompts{});
    dialog.show();
    dialog.GridPress(50, 100);
    dialog.GridMove(50, 97);
    EXPECT_EQ(dialog.TopRow(), 1) << "3 pixels scroll nothing";
    dialog.GridMove(50, 86);
    EXPECT_EQ(dialog.TopRow(), 1) << "up from the top stays";
    dialog.GridMove(50, 97);
    EXPECT_EQ(dialog.TopRow(), 2) << "11 pixels down: one line";
    EXPECT_FALSE(dialog.Grid()->isRowHidden(0)) << "the title row stays";
    EXPECT_TRUE(dialog.Grid()->isRowHidden(1));
    const QRect grid = dialog.Grid()->geometry();
    // t = 2, f = 1, n = 9, v = 4: top y + h/9, height (6/9 - 1/9) h.
    EXPECT_EQ(dialog.VScroll()->y(), grid.top() + grid.height() * 1 / 9);
    // With top row 2 of nine rows, the bar starts a ninth of the grid height down and is five
    // ninths of it high.
    EXPECT_EQ(dialog.VScroll()->height(), static_cast<int>((6.0 / 9 - 1.0 / 9) * grid.height()));
    dialog.GridRelease();
    // After the release a move of 100 pixels scrolls nothing.
    dialog.GridMove(50, 200);
    EXPECT_EQ(dialog.TopRow(), 2) << "no drag after release";
}

} // namespace
} // namespace zorvat::test
