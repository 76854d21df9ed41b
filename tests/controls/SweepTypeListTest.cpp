// The sweep type list: its rows, the present mode marked, Ok writing the chosen mode, Escape leaving it
// open, and its place from the metrics.
#include "EntryTestSupport.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/PickLists.h"
#include "model/Range.h"

#include <QTest>

namespace zorvat::test {
namespace {

TPickListRequest SweepTypeRequest() {
    TPickListRequest r;
    r.Kind = TPickListKind::SweepType;
    r.Modal = true;
    return r;
}

TEST(SweepTypeList, ThreeRowsInTheStandardPlaces) {
    const TPickListDef def = MakePickListDef(SweepTypeRequest());
    EXPECT_EQ(def.Title, "Sweep Type");
    EXPECT_EQ(def.Rows, (std::vector<std::string>{"Lin", "Log", "Segment"}));
    // F = 30, S = 6, ten "H" 100 wide: 2w + 3S by 5F + 4S + 3.
    const TPickListGeometry g = PickListGeometry(TPickListKind::SweepType, def, 6, 30, 100, 300);
    EXPECT_EQ(g.Form, QSize(218, 5 * 30 + 4 * 6 + 3));
    EXPECT_EQ(g.List, QRect(QPoint(6, 42), QPoint(211, 4 * 30 + 12 + 3 - 1)));
    EXPECT_EQ(g.Cancel, QRect(6, 135 + 6, 100, 30));
    EXPECT_EQ(g.Ok, QRect(112, 135 + 6, 100, 30));
}

using SweepTypeLists = EntryFixture;

TEST_F(SweepTypeLists, MarksThePresentModeAndOkWritesTheChosenOne) {
    TRange& range = view().GetChannelRange();
    const struct {
        std::int32_t present;
        int marked;
        int chosen;
        std::int32_t written;
    } cases[] = {
        {kSweepSegment, 2, 2, kSweepSegment}, // the same mode again
        {kSweepLinear, 0, 1, kSweepLog},
        {kSweepLog, 1, 2, kSweepSegment},
        {kSweepSegment, 2, 0, kSweepLinear},
    };
    for (const auto& c : cases) {
        range.SetSweepMode(c.present);
        TPickListFrm list(nullptr, SweepTypeRequest());
        list.setModal(true);
        list.show();
        EXPECT_EQ(list.GetSelectedIndex(), c.marked) << "mode " << c.present;
        list.SelectRow(c.chosen);
        QTest::keyClick(&list, Qt::Key_Escape);
        EXPECT_TRUE(list.isVisible()) << "Escape does not close the list";
        QTest::mousePress(list.GetButton("btApply"), Qt::LeftButton);
        EXPECT_EQ(range.GetSweepMode(), c.written) << "row " << c.chosen;
        EXPECT_EQ(list.result(), 1);
    }
}

} // namespace
} // namespace zorvat::test
