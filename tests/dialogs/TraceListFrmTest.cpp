// The trace list: where its controls stand, and the real dialog over the active channel's traces: adding
// and deleting, the active trace by click, the format and data math pick lists, the memory trace with its
// data math, the scroll indicator, and traces deleted behind the dialog's back.
#include "controls/EntryTestSupport.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/TraceListUnit.h"
#include "model/Format.h"
#include "model/MemoryTrace.h"

#include <QLabel>
#include <QTest>

namespace zorvat::test {
namespace trace_list_frm {

TEST(TraceListGeometry, ControlsStandWhereTheMetricsPutThem) {
    // s = 6, h = 30, thirty "H" 300 wide, four 40 wide: grid from 78 for 4 x 30 + 4, its bottom B = 202.
    const TTraceListGeometry g = TraceListGeometry(6, 30, 300, 40);
    // 7 spacings and 9 rows plus the grid's extra 4: 42 + 270 + 4 = 316, which is also the OK
    // button's bottom plus one spacing.
    EXPECT_EQ(g.Form, QSize(312, 7 * 6 + 9 * 30 + 4));
    EXPECT_EQ(g.Title, QRect(6, 6, 300, 30));
    // Add and Delete share the 300 width less one spacing: (300 - 6) / 2 = 147 each, with Delete
    // starting at 6 + 147 + 6 = 159.
    EXPECT_EQ(g.Add, QRect(6, 42, 147, 30));
    EXPECT_EQ(g.Delete, QRect(159, 42, 147, 30));
    // The grid is 300 - 2 * 6 = 288 wide, with the 6-wide scroll strip at x = 300. Memory starts
    // one spacing below the grid's bottom: 202 + 6 = 208.
    EXPECT_EQ(g.Grid, QRect(6, 78, 288, 124));
    EXPECT_EQ(g.ScrollShape, QRect(300, 78, 6, 124));
    EXPECT_EQ(g.NumberColumn, 40);
    // The format column takes the grid width less the number column and 2 more.
    EXPECT_EQ(g.FormatColumn, 288 - 40 - 2);
    EXPECT_EQ(g.Memory, QRect(6, 208, 300, 30));
    EXPECT_EQ(g.DataMath, QRect(6, 244, 300, 30));
    EXPECT_EQ(g.Ok, QRect(6, 280, 300, 30));
    EXPECT_EQ(g.Ok.bottom() + 1 + 6, g.Form.height());
}

TEST(DataMathText, NamesTheFiveValuesAndNothingElse) {
    EXPECT_EQ(DataMathText(kDataMathDivide), "Data / Mem");
    EXPECT_EQ(DataMathText(kDataMathMultiply), "Data * Mem");
    EXPECT_EQ(DataMathText(kDataMathSubtract), "Data - Mem");
    EXPECT_EQ(DataMathText(kDataMathAdd), "Data + Mem");
    EXPECT_EQ(DataMathText(kDataMathOff), "OFF");
    // Any value outside the five gives an empty string, on either side of the range.
    EXPECT_EQ(DataMathText(5), "");
    EXPECT_EQ(DataMathText(-1), "");
}

// The pick lists answered as the real ones would: the data math list writes its value into the active
// trace, which may refuse it.
class AnsweringPopups : public RecordingPopups {
public:
    // Lets a test act as the user's choice in the list. OpenPickList returns 1 whether or not
    // Answer is set.
    std::function<void(const TPickListRequest&)> Answer;
    int OpenPickList(const TPickListRequest& request) override {
        RecordingPopups::OpenPickList(request);
        if (Answer)
            Answer(request);
        return 1;
    }
};

class TraceListFrmTest : public EntryFixture {
protected:
    // answers is declared before scopedAnswers, so it is already built when the factory scope
    // takes it and is destroyed after that scope ends.
    TraceListFrmTest() : scopedAnswers(answers) {
        // Traces made from here on keep memory lists.
        InstallTraceMemories();
        // Resets the active channel's traces, so each test starts from a fresh channel.
        list().Reset();
    }

    TMeasureList& list() { return view().GetMeasureList(); }

    // Shown non-modally, so each test drives the dialog directly and it closes when the pointer
    // goes.
    std::unique_ptr<TTraceListFrm> Open() {
        auto dialog = std::make_unique<TTraceListFrm>(nullptr);
        dialog->show();
        return dialog;
    }

    // Reads one column across all rows, with the title row at index 0.
    static std::vector<std::string> Column(const TTraceListFrm& dialog, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < dialog.Grid()->rowCount(); ++r)
            out.push_back(dialog.Grid()->Cell(col, r));
        return out;
    }

    static void Press(TTraceListFrm& dialog, const char* button) {
        QTest::mousePress(dialog.GetButton(button), Qt::LeftButton);
    }

    static void PressPanel(TTraceListFrm& dialog, const char* panel) {
        // Panels are labels found by object name, not buttons.
        QTest::mousePress(dialog.findChild<QLabel*>(panel), Qt::LeftButton);
    }

    test::ScopedTraceEnvironment environment;
    AnsweringPopups answers;
    ScopedPopupFactory scopedAnswers;
};

TEST_F(TraceListFrmTest, AFreshChannelShowsOneReturnLossTraceWithoutMemory) {
    auto dialog = Open();
    EXPECT_EQ(Column(*dialog, 0), (std::vector<std::string>{"No", "1"}));
    EXPECT_EQ(Column(*dialog, 1), (std::vector<std::string>{"Format", "Return Loss"}));
    // Row 0 is the title, so the first trace is on row 1.
    EXPECT_EQ(dialog->Grid()->currentRow(), 1);
    EXPECT_EQ(dialog->MemoryText(), " OFF");
    EXPECT_EQ(dialog->DataMathFieldText(), " OFF");
    // Every row fits: the indicator spans the whole grid.
    EXPECT_EQ(dialog->ScrollThumb().top(), dialog->Grid()->geometry().top());
    EXPECT_EQ(dialog->ScrollThumb().height(), dialog->Grid()->geometry().height());
}

TEST_F(TraceListFrmTest, AddUpToFourTracesEachBecomingActiveThenTheGridScrolls) {
    auto dialog = Open();
    for (int k = 2; k <= 4; ++k) {
        Press(*dialog, "btAddTrace");
        ASSERT_EQ(list().GetCount(), k);
        // Each added trace becomes active: list index k - 1, grid row k, with format Return Loss
        // and mode S11 by default.
        EXPECT_EQ(list().GetActiveMeasurementIndex(), k - 1);
        EXPECT_EQ(dialog->Grid()->currentRow(), k);
        EXPECT_EQ(list().GetTrace(k - 1)->GetTraceFormat(), kFormatReturnLoss);
        EXPECT_EQ(list().GetTrace(k - 1)->GetMeasMode(), kModeS11);
    }
    Press(*dialog, "btAddTrace");
    EXPECT_EQ(list().GetCount(), 4) << "a fifth is refused";
    EXPECT_EQ(Column(*dialog, 0), (std::vector<std::string>{"No", "1", "2", "3", "4"}));

    // Title and three trace rows fit: from the top the indicator covers four fifths of the grid.
    dialog->Grid()->SetTopRow(0);
    dialog->UpdateValues();
    dialog->Grid()->SetTopRow(0);
    QTest::qWait(0);
    const QRect grid = dialog->Grid()->geometry();
    EXPECT_EQ(dialog->ScrollThumb().top(), grid.top());
    EXPECT_EQ(dialog->ScrollThumb().height(), grid.height() * 4 / 5);
}

TEST_F(TraceListFrmTest, DeleteKeepsTheLastTraceAndActivatesTheOneBefore) {
    auto dialog = Open();
    // The only trace is never deleted.
    Press(*dialog, "btDeleteTrace");
    EXPECT_EQ(list().GetCount(), 1);
    Press(*dialog, "btAddTrace");
    Press(*dialog, "btAddTrace");
    ASSERT_EQ(list().GetActiveMeasurementIndex(), 2);
    // Deleting the active third trace makes index 1 active, which is grid row 2.
    Press(*dialog, "btDeleteTrace");
    EXPECT_EQ(list().GetCount(), 2);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1);
    EXPECT_EQ(dialog->Grid()->currentRow(), 2);
}

TEST_F(TraceListFrmTest, AClickMakesATraceActiveAndADoubleClickOpensItsFormatList) {
    list().AddTrace(kModeS11, kFormatSmith);
    list().AddTrace(kModeS11, kFormatSwr);
    auto dialog = Open();
    // Row r selects trace r - 1; a click on the title row leaves both the active trace and the
    // current row as they were.
    dialog->RowClick(1);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    EXPECT_EQ(Column(*dialog, 1)[2], list().GetTrace(1)->GetFormatName());
    dialog->RowClick(0); // the title row is no trace
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    EXPECT_EQ(dialog->Grid()->currentRow(), 1);

    dialog->RowClick(2);
    // Acting as the format list: the choice is written into the active trace, which the dialog's
    // row then shows.
    answers.Answer = [this](const TPickListRequest& r) {
        if (r.Kind == TPickListKind::Measure)
            list().GetActiveMeasurement()->SetFormat(kFormatPhase);
    };
    dialog->RowDoubleClick();
    ASSERT_EQ(answers.PickLists.size(), 1u);
    EXPECT_EQ(answers.PickLists[0].Kind, TPickListKind::Measure);
    EXPECT_TRUE(answers.PickLists[0].Modal);
    EXPECT_TRUE(dialog->isVisible()) << "the trace list stays while the format list is open";
    EXPECT_EQ(list().GetTrace(1)->GetTraceFormat(), kFormatPhase);
    EXPECT_EQ(Column(*dialog, 1)[2], list().GetTrace(1)->GetFormatName());
}

TEST_F(TraceListFrmTest, TheMemoryTraceStoresAndClearsAndClearingSwitchesTheDataMathOff) {
    auto dialog = Open();
    TMeasurement& t = trace();
    // The value panel stores one memory; the caption panel clears it below.
    PressPanel(*dialog, "pnMemoryTraceValue");
    EXPECT_EQ(t.GetMemories()->GetCount(), 1);
    EXPECT_EQ(dialog->MemoryText(), " ON");

    answers.Answer = [&t](const TPickListRequest& r) {
        if (r.Kind == TPickListKind::DataMath)
            t.SetDataMath(kDataMathSubtract);
    };
    PressPanel(*dialog, "pnDataMath");
    ASSERT_EQ(answers.PickLists.size(), 1u);
    EXPECT_EQ(answers.PickLists[0].Kind, TPickListKind::DataMath);
    EXPECT_TRUE(dialog->isVisible()) << "back after the list";
    EXPECT_EQ(dialog->DataMathFieldText(), " Data - Mem");

    // Clearing the memory also sets the trace's data math back to Off, and both fields follow.
    PressPanel(*dialog, "pnMemoryTrace");
    EXPECT_EQ(t.GetMemories()->GetCount(), 0);
    EXPECT_EQ(t.GetDataMath(), kDataMathOff);
    EXPECT_EQ(dialog->MemoryText(), " OFF");
    EXPECT_EQ(dialog->DataMathFieldText(), " OFF");

    // Without a memory the trace refuses a data math: the field shows what it kept.
    answers.Answer = [&t](const TPickListRequest&) { t.SetDataMath(kDataMathDivide); };
    PressPanel(*dialog, "pnDataMathValue");
    EXPECT_EQ(t.GetDataMath(), kDataMathOff);
    EXPECT_EQ(dialog->DataMathFieldText(), " OFF");
}

TEST_F(TraceListFrmTest, TracesDeletedBehindTheDialogAreLookedUpAgain) {
    list().AddTrace(kModeS11, kFormatSmith);
    list().AddTrace(kModeS11, kFormatSwr);
    auto dialog = Open();
    // Title plus three traces. The two deletions below happen without the dialog being told.
    ASSERT_EQ(dialog->Grid()->rowCount(), 4);
    // The automation server deletes two traces meanwhile.
    list().DeleteActiveTrace();
    list().DeleteActiveTrace();
    // Row 3 no longer has a trace; the dialog looks the traces up again, makes trace 0 active and
    // shrinks to two rows.
    dialog->RowClick(3);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    EXPECT_EQ(dialog->Grid()->rowCount(), 2);
    PressPanel(*dialog, "pnMemoryTraceValue");
    EXPECT_EQ(list().GetTrace(0)->GetMemories()->GetCount(), 1);
    Press(*dialog, "btDeleteTrace");
    EXPECT_EQ(list().GetCount(), 1);
}

TEST_F(TraceListFrmTest, OkClosesWithOneAndEscapeDoesNothing) {
    auto dialog = Open();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    int result = -1;
    // The finished signal carries the result, which is 1 for OK; Escape before it left the dialog
    // open.
    QObject::connect(dialog.get(), &QDialog::finished, [&](int r) { result = r; });
    Press(*dialog, "btOk");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
} // namespace zorvat::test
