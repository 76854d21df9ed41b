// The limit and ripple table editors over a main window double: the grid they fill, the cell edits with
// their keypad units and the typed first key, add, delete and clear, the files through injected prompts,
// and an editor whose trace is deleted while it is open.
#include "dialogs/DialogTestSupport.h"

#include "analysis/LimitLine.h"
#include "controls/EmiStringGrid.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/LimitEditUnit.h"
#include "dialogs/RippleEditUnit.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "support/TempDir.h"

#include <QFontMetrics>

#include <filesystem>
#include <fstream>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// A 100..200 MHz sweep on the active trace; files go to a temporary folder through recorded prompts.
class LimitEditors : public DialogFixture {
protected:
    // These tests drive TLimitEditFrm and TRippleEditFrm against the DialogFixture's view and
    // active trace. SetUp gives the channel a 100 to 200 MHz sweep of 101 points and installs file
    // prompts that record titles, kinds, questions and errors, answering from chosen and answer.
    // Cell edits go through the fixture's recording popups, whose keypad requests carry the unit
    // table, the first key, a getter and a setter. A test can therefore check both what was asked
    // and what the line stored. Row reads a grid row as text, with row 0 holding the titles, and
    // several tests delete the editor's trace while it is open.
    void SetUp() override {
        TRange& range = view().GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        p.NPoints = 101;
        // RangeChange passes the new range to the view, so the trace's first stimulus becomes 100,
        // which the empty-table tests expect.
        range.SetParam(true, p, range.GetSegments());
        view().RangeChange(&range);
        prompts.ChooseFile = [this](const std::string& title, std::string& path, int kind) {
            titles.push_back(title);
            kinds.push_back(kind);
            path = chosen;
            // The path is overwritten even on cancel. An empty chosen answers 2, and anything else
            // answers 1.
            return chosen.empty() ? 2 : 1;
        };
        prompts.Ask = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        prompts.ReportError = [this](const std::string& message) { errors.push_back(message); };
    }

    TLimitLine& limit() { return *trace().GetLimitLine(); }
    TRippleLine& ripple() { return *trace().GetRippleLine(); }
    // Cell takes the column first, then the row.
    static std::vector<std::string> Row(TTestTableFrm& editor, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < editor.Grid()->columnCount(); ++c)
            cells.push_back(editor.Grid()->Cell(c, row));
        return cells;
    }
    // Segment i spans 110 + 20i to 120 + 20i, so three segments give 110-120, 130-140 and 150-160,
    // with their values left at the defaults.
    void Segments(int n) {
        for (int i = 0; i < n; ++i) {
            limit().InsertSegment(i);
            limit().SetBegArgument(i, 110 + 20 * i);
            limit().SetEndArgument(i, 120 + 20 * i);
        }
    }

    TempDir dir;
    TFilesPrompts prompts;
    std::string chosen;
    bool answer = false;
    std::vector<std::string> titles, questions, errors;
    std::vector<int> kinds;
};

using Cells = std::vector<std::string>;

// With no segments the grid shows the title row and one blank row. Editing that row's Begin
// Response makes segment 0, whose stimulus runs from the first sweep point to itself (100 to 100).
// It takes -3 as its begin value and keeps 0 as its end value and OFF as its type.
TEST_F(LimitEditors, AnEmptyTableShowsOneEmptyRowAndEditingItMakesASegment) {
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    ASSERT_EQ(editor.Grid()->rowCount(), 2);
    EXPECT_EQ(Row(editor, 0),
              (Cells{"", "Begin Stimulus", "End Stimulus", "Begin Response", "End Response", "Type"}));
    EXPECT_EQ(Row(editor, 1), (Cells{"", "", "", "", "", ""}));
    popups.KeypadAnswer = -3;
    editor.EditCell(3, 1);
    ASSERT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(0), 100) << "the stimulus of the first point";
    EXPECT_DOUBLE_EQ(limit().GetEndArgument(0), 100);
    EXPECT_DOUBLE_EQ(limit().GetBegValue(0), -3);
    const std::string unit = trace().GetResponseUnit();
    EXPECT_EQ(Row(editor, 1),
              (Cells{"1", "100.0 MHz", "100.0 MHz", LimitCellText(-3, unit), LimitCellText(0, unit), "OFF"}));
}

// Grid row 2 is segment 1 (130-140). The stimulus columns open in MHz, so typing 135 stores 135
// and the grid shows "135.0 MHz". The response column uses the plain table. Column 0 and the title
// row open no keypad at all.
TEST_F(LimitEditors, CellsEditTheirSegmentWithTheColumnsKeypad) {
    Segments(2);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    const struct {
        int col;
        double typed;
        int kind;
        int index;
        double (TLimitLine::*get)(std::int32_t) const;
        double stored;
    } cases[] = {
        {1, 135, kFrequencyUnits, 1, &TLimitLine::GetBegArgument, 135},
        {2, 150, kFrequencyUnits, 1, &TLimitLine::GetEndArgument, 150},
        {4, -10, kPlainUnits, 0, &TLimitLine::GetEndValue, -10},
    };
    for (const auto& c : cases) {
        popups.KeypadAnswer = c.typed;
        editor.EditCell(c.col, 2);
        ASSERT_FALSE(popups.Keypads.empty());
        EXPECT_EQ(popups.Keypads.back().UnitKind, c.kind) << "column " << c.col;
        EXPECT_EQ(popups.Keypads.back().UnitIndex, c.index) << "column " << c.col;
        EXPECT_DOUBLE_EQ((limit().*c.get)(1), c.stored) << "column " << c.col;
    }
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(0), 110) << "the other segment keeps its values";
    EXPECT_EQ(editor.Grid()->Cell(1, 2), "135.0 MHz");
    const std::size_t opened = popups.Keypads.size();
    editor.EditCell(0, 1);
    editor.EditCell(2, 0);
    EXPECT_EQ(popups.Keypads.size(), opened) << "the number column and the title row edit nothing";
}

// In a distance format the stimulus keypad offers no frequency prefixes, so 1 is stored as 1
// rather than scaled by a frequency unit.
TEST_F(LimitEditors, DistanceStimulusIsTypedInTheGridsUnit) {
    trace().SetFormat(kFormatDtfSwr);
    ASSERT_TRUE(trace().IsDistanceActive());
    Segments(1);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    popups.KeypadAnswer = 1;
    editor.EditCell(1, 1);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.Keypads[0].UnitKind, kPlainUnits) << "no GHz for metres";
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(0), 1.0) << "1 stays 1, never 1000";
}

// A digit, minus, comma or point on a selected cell opens the keypad with that key as its first
// key, and a comma becomes a point. Return opens the keypad with FirstKey 0.
TEST_F(LimitEditors, TypedKeysStartTheKeypadAndTheTypeIsPickedFromItsList) {
    Segments(1);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    const std::pair<char, char> keys[] = {{'7', '7'}, {'-', '-'}, {',', '.'}, {'.', '.'}};
    for (const auto& [typed, first] : keys) {
        editor.SelectCell(1, 1);
        QTest::keyClick(editor.Grid(), typed);
        ASSERT_FALSE(popups.Keypads.empty()) << typed;
        EXPECT_EQ(popups.Keypads.back().FirstKey, first) << typed;
    }
    editor.SelectCell(2, 1);
    QTest::keyClick(editor.Grid(), Qt::Key_Return);
    EXPECT_EQ(popups.Keypads.back().FirstKey, 0) << "Enter edits without a key";

    // The type list writes into the opener's integer; only Ok takes it.
    struct Picking : RecordingPopups {
        // The pick list always writes 2 into the opener's integer and then returns result. So the
        // type changes only when result is 1; with 2 the written value is dropped.
        int OpenPickList(const TPickListRequest& request) override {
            RecordingPopups::OpenPickList(request);
            *request.Value = 2;
            return result;
        }
        int result = 2;
    } picking;
    ScopedPopupFactory scoped(picking);
    editor.EditCell(5, 1);
    ASSERT_EQ(picking.PickLists.size(), 1u);
    EXPECT_EQ(picking.PickLists[0].Kind, TPickListKind::Limit);
    EXPECT_EQ(limit().GetLimitType(0), 0) << "cancelled";
    picking.result = 1;
    editor.EditCell(5, 1);
    EXPECT_EQ(limit().GetLimitType(0), 2);
    // Type 2 is shown as "Max" in the type column.
    EXPECT_EQ(editor.Grid()->Cell(5, 1), "Max");
    EXPECT_TRUE(editor.isVisible());
}

// With row 2 (segment 1, 130-140) selected, Add inserts a copy of that span as index 2 with type
// 0, moving 150-160 to index 3. Del on row 1 removes segment 0, so 130 comes first. Clear empties
// the table but keeps the relative argument 5. Del and Clear on an empty table change nothing and
// leave the title row and a blank row.
TEST_F(LimitEditors, AddDeleteAndClear) {
    Segments(3);
    limit().SetRelativeArgument(5);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    editor.SelectCell(1, 2);
    Press(editor, "btAdd");
    ASSERT_EQ(limit().GetSegmentCount(), 4);
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(2), 130) << "a copy of row 2's span as row 3";
    EXPECT_DOUBLE_EQ(limit().GetEndArgument(2), 140);
    EXPECT_EQ(limit().GetLimitType(2), 0);
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(3), 150);
    editor.SelectCell(1, 1);
    Press(editor, "btDel");
    EXPECT_EQ(limit().GetSegmentCount(), 3);
    EXPECT_DOUBLE_EQ(limit().GetBegArgument(0), 130);
    Press(editor, "btClear");
    EXPECT_EQ(limit().GetSegmentCount(), 0);
    EXPECT_DOUBLE_EQ(limit().GetRelativeArgument(), 5) << "Clear keeps the offsets";
    Press(editor, "btDel");
    Press(editor, "btClear");
    EXPECT_EQ(limit().GetSegmentCount(), 0);
    EXPECT_EQ(editor.Grid()->rowCount(), 2);
}

// The first save adds .lim and asks nothing. After a segment is deleted, saving finds mask.lim,
// asks with the typed "mask", and on No the file size is unchanged. On Yes the one-segment table
// is written over it, so the size changes.
TEST_F(LimitEditors, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    Segments(2);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    chosen = dir.Path() + "/mask";
    Press(editor, "btSave");
    ASSERT_TRUE(fs::exists(dir.Path() + "/mask.lim"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Limit Table"}));
    EXPECT_EQ(kinds, (std::vector<int>{kFileKindLimit}));
    EXPECT_TRUE(questions.empty());
    const auto size = fs::file_size(dir.Path() + "/mask.lim");

    limit().DeleteSegment(0);
    Press(editor, "btSave");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], ReplaceQuestion("mask")) << "the name as typed";
    EXPECT_EQ(fs::file_size(dir.Path() + "/mask.lim"), size) << "No leaves the file";
    answer = true;
    Press(editor, "btSave");
    EXPECT_NE(fs::file_size(dir.Path() + "/mask.lim"), size);

    // Restore takes the name as given: without the extension nothing is found.
    limit().InsertSegment(0);
    // With the bare name the table keeps its two segments, and no error is recorded for it.
    Press(editor, "btRecall");
    EXPECT_EQ(limit().GetSegmentCount(), 2);
    chosen = dir.Path() + "/mask.lim";
    Press(editor, "btRecall");
    // Recalling mask.lim brings back the one saved segment, so the grid shows the titles and one
    // row.
    EXPECT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_EQ(titles.back(), "Restore Limit Table");
    EXPECT_EQ(editor.Grid()->rowCount(), 2);
    EXPECT_TRUE(errors.empty());
}

// In the ripple editor every column takes numbers as shown, the stimulus columns included. Editing
// Begin Stimulus on the blank row makes a segment from the typed 1 to the first stimulus, 100.
// Column 3 holds the ripple limit, column 4 shows the type OFF, and saving adds .rlm.
TEST_F(LimitEditors, TheRippleEditorTypesEveryNumberAsShownAndWritesRippleFiles) {
    TRippleEditFrm editor(nullptr, prompts);
    editor.show();
    EXPECT_EQ(Row(editor, 0), (Cells{"", "Begin Stimulus", "End Stimulus", "Ripple Limit", "Type"}));
    popups.KeypadAnswer = 1;
    editor.EditCell(1, 1);
    ASSERT_EQ(ripple().GetSegmentCount(), 1);
    EXPECT_EQ(popups.Keypads[0].UnitKind, kPlainUnits) << "no units, the stimulus columns included";
    EXPECT_DOUBLE_EQ(ripple().GetBegArgument(0), 1) << "taken as typed";
    EXPECT_DOUBLE_EQ(ripple().GetEndArgument(0), 100) << "the new segment's end at the first stimulus";
    popups.KeypadAnswer = 0.5;
    editor.EditCell(3, 1);
    EXPECT_DOUBLE_EQ(ripple().GetRippleLimit(0), 0.5);
    EXPECT_EQ(editor.Grid()->Cell(4, 1), "OFF");
    chosen = dir.Path() + "/flat";
    Press(editor, "btSave");
    EXPECT_TRUE(fs::exists(dir.Path() + "/flat.rlm"));
    EXPECT_EQ(kinds, (std::vector<int>{kFileKindRipple}));
    Press(editor, "btClear");
    EXPECT_EQ(ripple().GetSegmentCount(), 0);
}

// Each pass opens an editor on trace 1 with open(), so the test keeps running, and then deletes
// that trace from outside. Every button, and a cell edit, must then close the editor without
// adding a segment to any remaining trace. Save never creates gone.lim.
TEST_F(LimitEditors, AnEditorWhoseTraceIsDeletedClosesAndTouchesNothing) {
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    const char* presses[] = {"btAdd", "btDel", "btClear", "btSave", "btRecall", "cell"};
    chosen = dir.Path() + "/gone";
    for (const char* press : presses) {
        view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
        view().GetMeasureList().SetActiveIndex(1);
        TLimitEditFrm editor(nullptr, prompts);
        editor.open();
        view().GetMeasureList().DeleteActiveTrace(); // the automation server, say
        popups.KeypadAnswer = 5;
        if (std::string(press) == "cell")
            editor.EditCell(1, 1);
        else
            Press(editor, press);
        EXPECT_FALSE(editor.isVisible()) << press;
        for (int i = 0; i < view().GetMeasureList().GetCount(); ++i)
            EXPECT_EQ(view().GetMeasureList().GetTrace(i)->GetLimitLine()->GetSegmentCount(), 0) << press;
    }
    EXPECT_FALSE(fs::exists(dir.Path() + "/gone.lim"));
    // A trace in front of it going moves the editor's trace in the list; the editor follows it.
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    {
        // With trace 0 deleted, the editor's trace moves to index 0. Add still works and lands on
        // that trace, and the editor stays open.
        TLimitEditFrm moved(nullptr, prompts);
        moved.open();
        view().GetMeasureList().SetActiveIndex(0);
        view().GetMeasureList().DeleteActiveTrace();
        Press(moved, "btAdd");
        EXPECT_TRUE(moved.isVisible());
        EXPECT_EQ(view().GetMeasureList().GetTrace(0)->GetLimitLine()->GetSegmentCount(), 1);
    }
    // A keypad left open when its trace goes writes nothing.
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    limit().InsertSegment(0);
    TLimitEditFrm editor(nullptr, prompts);
    editor.show();
    // With no answer the keypad request stays unanswered, so the test can call its setter itself
    // after the trace is gone.
    popups.KeypadAnswer.reset();
    editor.EditCell(3, 1);
    const TKeypadRequest request = popups.Keypads.back();
    view().GetMeasureList().DeleteActiveTrace();
    // A setter that runs after its trace is deleted stores nothing, and the getter reads 0.
    request.Setter(9);
    EXPECT_EQ(request.Getter(), 0.0);
}

// The metrics are set before the editors are built, so both lay out with a field height of 30 and
// spacing of 5. The width is HHH + n × twelve H + six H + 4S + 12, where n is 4 for limits and 3
// for ripples. The height is 8 × 30 + 5 × 5 + 5 = 270. The grid runs from (5, 40) to (W − 16,
// 194). The buttons fall into three columns of g = (W − 20) / 3, and Clear and Ok sit in the
// third, at y = 195 + 5 = 200 and y = 195 + 30 + 10 = 235. The scroll indicator sits at x = W −
// 10.
TEST_F(LimitEditors, ControlsStandWhereTheMetricsPutThem) {
    props.FieldHeight = 30;
    props.Spacing = 5;
    TLimitEditFrm limitEditor(nullptr, prompts);
    TRippleEditFrm rippleEditor(nullptr, prompts);
    const int S = props.Spacing;
    const int F = props.FieldHeight;
    const struct {
        TTestTableFrm* editor;
        int twelves; // columns of twelve "H"
    } cases[] = {{&limitEditor, 4}, {&rippleEditor, 3}};
    for (const auto& c : cases) {
        const QFontMetrics fm(c.editor->font());
        const int w3 = fm.horizontalAdvance("HHH");
        const int w6 = fm.horizontalAdvance(QString(6, 'H'));
        const int w12 = fm.horizontalAdvance(QString(12, 'H'));
        const int W = w3 + c.twelves * w12 + w6 + 4 * S + 12;
        EXPECT_EQ(c.editor->size(), QSize(W, 8 * F + 5 * S + 5)) << c.twelves;
        EXPECT_EQ(c.editor->Grid()->geometry(),
                  QRect(QPoint(S, F + 2 * S), QPoint(W - 3 * S - 1, 6 * F + 2 * S + 4)));
        EXPECT_EQ(c.editor->Grid()->columnWidth(0), w3);
        EXPECT_EQ(c.editor->Grid()->columnWidth(1), w12);
        EXPECT_EQ(c.editor->Grid()->columnWidth(c.twelves + 1), w6);
        const int g = (W - 4 * S) / 3;
        const int bottom = 6 * F + 2 * S + 5;
        EXPECT_EQ(c.editor->GetButton("btClear")->geometry(), QRect(3 * S + 2 * g, bottom + S, g, F));
        EXPECT_EQ(c.editor->GetButton("btOk")->geometry(), QRect(3 * S + 2 * g, bottom + F + 2 * S, g, F));
        EXPECT_EQ(c.editor->findChild<QWidget*>("VScrollShape")->x(), W - 2 * S);
    }
}

} // namespace
} // namespace zorvat::test
