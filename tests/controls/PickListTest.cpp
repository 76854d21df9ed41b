// The pick lists: geometry from the metrics, the row of the present value and its fallback, Ok on the
// press, drag scrolling, and the lists with extra rules.
#include "EntryTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"
#include "calibration/CalKitsDM.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/PickLists.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>

namespace zorvat::test {
namespace {

// Only the kind and the modal flag are set here; every other request field keeps its default, so
// tests that need a value, getter or setter fill it in afterwards.
TPickListRequest Request(TPickListKind kind, bool modal = true) {
    TPickListRequest r;
    r.Kind = kind;
    r.Modal = modal;
    return r;
}

// With S = 6, F = 30 and a text width of 100, the form is 2 * 100 + 3 * 6 = 218 wide. Down the
// form: the title runs F tall from S (6..35), the list starts S below it at 42 and ends at 227,
// and the buttons start S lower at 234 and run F tall to 263. One more S gives the height of 270.
// Cancel spans 6..105 and Ok starts one S further right, at 112.
TEST(PickListGeometry, IfbwListFromTheMetrics) {
    const TPickListDef def = MakePickListDef(Request(TPickListKind::IFBW));
    // The rectangles below hold for a six-slot list.
    ASSERT_EQ(def.Slots, 6);
    const TPickListGeometry g = PickListGeometry(TPickListKind::IFBW, def, 6, 30, 100, 300);
    EXPECT_EQ(g.Form, QSize(218, 270));
    EXPECT_EQ(g.Title, QRect(QPoint(6, 6), QPoint(211, 35)));
    EXPECT_EQ(g.List, QRect(QPoint(6, 42), QPoint(211, 227)));
    EXPECT_EQ(g.Cancel, QRect(QPoint(6, 234), QPoint(105, 263)));
    EXPECT_EQ(g.Ok, QRect(QPoint(112, 234), QPoint(211, 263)));
}

// For the points list the full-width extra row sits S below the list bottom (259 = 12 + 8F + 7).
// It is 206 wide, the form width less 2S, and F tall, and the form grows to 10F + 5S + 7 = 337.
TEST(PickListGeometry, PointsAndKitListsAddAFullWidthRow) {
    const TPickListGeometry p = PickListGeometry(
        TPickListKind::Points, MakePickListDef(Request(TPickListKind::Points)), 6, 30, 100, 300);
    EXPECT_EQ(p.Form, QSize(218, 10 * 30 + 5 * 6 + 7));
    EXPECT_EQ(p.List.bottom() + 1, 12 + 8 * 30 + 7);
    EXPECT_EQ(p.Extra, QRect(6, p.List.bottom() + 1 + 6, 206, 30));
    EXPECT_EQ(p.Ok.bottom() + 1 + 6, p.Form.height()) << "a margin of s below the buttons";
    // The kit definition is built by hand with five slots and a scroll shape. The form is then 312
    // wide, Ok ends at 2S + 2 * 147 = 306, and the scroll shape begins S to the right of the list.
    TPickListDef kits;
    kits.Slots = 5;
    kits.ScrollShape = true;
    const TPickListGeometry k = PickListGeometry(TPickListKind::CalKit, kits, 6, 30, 100, 300);
    EXPECT_EQ(k.Form, QSize(312, 8 * 30 + 35));
    EXPECT_EQ(k.Ok.right() + 1, 2 * 6 + 2 * 147);
    EXPECT_EQ(k.ScrollShape.left(), k.List.right() + 1 + 6);
}

// PointsRow gives the row marked for a count: 401, 201 and 101 give rows 4, 5 and 6, and 16001
// gives row 0. Counts outside the list, such as 1000 and 3, fall to row 5, the row of 201.
TEST(PickListRows, PointCountsWithoutARowMark201) {
    const int cases[][2] = {{16001, 0}, {401, 4}, {201, 5}, {101, 6}, {1000, 5}, {3, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(PointsRow(c[0]), c[1]) << c[0];
}

// The fixture sets 1000 points, a count with no row of its own in the points list. RangeChange
// follows SetParam so that the view takes the new range before each test runs.
class PickLists : public EntryFixture {
protected:
    void SetUp() override {
        RangeParam p = view().GetChannelRange().GetParam();
        p.NPoints = 1000;
        view().GetChannelRange().SetParam(true, p, view().GetChannelRange().GetSegments());
        view().RangeChange(&view().GetChannelRange());
    }
    // This reads column 0 of the grid's current row, which is the text of the row the list has
    // marked.
    static std::string CurrentText(TPickListFrm& list) {
        return list.Grid()->Cell(0, list.Grid()->currentRow());
    }
};

// Because 1000 has no row, the list marks 201. A bare press on btApply, with no release, writes
// 201 and ends the list with result 1.
TEST_F(PickLists, PointsListMarks201AndOkOnPressSetsIt) {
    ASSERT_EQ(view().GetChannelRange().GetNPoints(), 1000);
    TPickListFrm list(nullptr, Request(TPickListKind::Points));
    list.setModal(true);
    list.show();
    EXPECT_EQ(CurrentText(list), "201");
    QTest::mousePress(list.GetButton("btApply"), Qt::LeftButton);
    EXPECT_EQ(view().GetChannelRange().GetNPoints(), 201) << "Ok acts on the press";
    EXPECT_EQ(list.result(), 1);
}

// Row 0 is selected but never applied: Cancel ends the list with result 2, and the point count
// stays at 1000.
TEST_F(PickLists, CancelWritesNothing) {
    TPickListFrm list(nullptr, Request(TPickListKind::Points));
    list.setModal(true);
    list.show();
    list.SelectRow(0);
    QTest::mousePress(list.GetButton("btCancel"), Qt::LeftButton);
    EXPECT_EQ(list.result(), 2);
    EXPECT_EQ(view().GetChannelRange().GetNPoints(), 1000);
}

// The Real format has no row in the measurement list, so row 0 is marked, and applying that row
// writes SWR.
TEST_F(PickLists, MeasurementListFallsBackToSwr) {
    trace().SetFormat(kFormatReal);
    ASSERT_EQ(trace().GetTraceFormat(), kFormatReal);
    TPickListFrm list(nullptr, Request(TPickListKind::Measure));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    list.ApplySelected();
    EXPECT_EQ(trace().GetTraceFormat(), kFormatSwr);
}

// The list is built while channel 0 is active, with row 2 marked for no alignment. The active view
// moves to channel 1 before Ok, and the value goes to channel 1.
TEST_F(PickLists, OkWritesToTheTraceActiveAtThatMoment) {
    ASSERT_EQ(view().GetMarkerAlign(), kMarkerAlignNone);
    TPickListFrm list(nullptr, Request(TPickListKind::Allign));
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    list.SelectRow(0); // Vertical
    main.SetChannelCount(2);
    main.SetActiveView(1);
    list.ApplySelected();
    EXPECT_EQ(main.GetView(1)->GetMarkerAlign(), kMarkerAlignVert);
    EXPECT_EQ(view().GetMarkerAlign(), kMarkerAlignNone)
        << "the channel active at construction is left alone";
}

// Pressed at y = 100, a move of exactly 10 pixels to y = 90 scrolls nothing, while 11 pixels to y
// = 89 moves the top row from 3 to 2. Each further line needs more than 10 more pixels, so the 25
// pixels down to y = 64 give two lines and the top row reaches 0.
TEST_F(PickLists, DraggingScrollsOneLinePerMoreThanTenPixels) {
    TPickListFrm list(nullptr, Request(TPickListKind::Measure));
    list.show();
    TEmiStringGrid& grid = *list.Grid();
    grid.SetTopRow(3);
    ASSERT_EQ(grid.TopRow(), 3);
    list.ListPress(20, 100);
    list.ListMove(20, 90); // exactly 10: nothing
    EXPECT_EQ(grid.TopRow(), 3);
    list.ListMove(20, 89); // 11 up: one line towards the top
    EXPECT_EQ(grid.TopRow(), 2);
    for (int y = 88; y >= 64; --y) // 25 more in one-pixel steps: two lines
        list.ListMove(20, y);
    EXPECT_EQ(grid.TopRow(), 0);
    list.ListRelease();
}

// The list marks the row given by *Value, here 1. CancelList leaves the opener's int alone, and
// only ApplySelected writes the chosen row, 2, into it.
TEST_F(PickLists, OpenersIntsChangeOnlyOnOk) {
    int type = 1;
    TPickListRequest r = Request(TPickListKind::Limit);
    r.Value = &type;
    {
        TPickListFrm list(nullptr, r);
        EXPECT_EQ(list.GetSelectedIndex(), 1);
        list.SelectRow(2);
        list.CancelList();
    }
    EXPECT_EQ(type, 1);
    TPickListFrm list(nullptr, r);
    list.SelectRow(2);
    list.ApplySelected();
    EXPECT_EQ(type, 2);
}

// Row 0 stands for the reference marker, whose stored value is 15, and row k >= 1 stands for
// marker k, whose stored value is k - 1. So 15 marks row 0, row 1 writes 0, stored 2 marks row 3
// ("Marker 3"), and row 0 writes 15 back.
TEST_F(PickLists, MarkerNumberListMapsRowsToMarkerNumbers) {
    double stored = 15;
    TPickListRequest r = Request(TPickListKind::MarkerNum);
    r.Getter = [&] { return stored; };
    r.Setter = [&](double v) { stored = v; };
    {
        TPickListFrm list(nullptr, r);
        EXPECT_EQ(list.GetSelectedIndex(), 0) << "15 marks the reference marker";
        list.SelectRow(1);
        list.ApplySelected();
        EXPECT_EQ(stored, 0) << "the row of marker 1 writes 0";
    }
    stored = 2;
    TPickListFrm list(nullptr, r);
    EXPECT_EQ(list.GetSelectedIndex(), 3);
    EXPECT_EQ(list.Grid()->Cell(0, 3), "Marker 3");
    list.SelectRow(0);
    list.ApplySelected();
    EXPECT_EQ(stored, 15);
}

// The popup double answers the keypad with 555.9. The keypad opens in plain units showing the
// present 1000, the range receives 555, and the list itself ends with result 2.
TEST_F(PickLists, MoreHandsOverToTheKeypadAndClosesTheList) {
    popups.KeypadAnswer = 555.9;
    TPickListFrm list(nullptr, Request(TPickListKind::Points));
    list.setModal(true);
    list.show();
    QTest::mousePress(list.GetButton("btMore"), Qt::LeftButton);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.Keypads[0].UnitKind, kPlainUnits);
    EXPECT_EQ(popups.ShownValues[0], 1000);
    EXPECT_EQ(view().GetChannelRange().GetNPoints(), 555) << "truncated toward zero";
    EXPECT_EQ(list.result(), 2) << "the list's own rows are not applied";
}

// With no editor installed, the key is disabled. ScopedValue installs the lambda as CalKitEditor()
// for the rest of the test. The lambda records the kit index, notes whether the list is visible,
// and renames the kit. After the press the list is shown again, row 3 reads the new name in column
// 1, and the selection stays on row 3.
TEST_F(PickLists, TheKitEditorKeyOpensTheInstalledEditorForTheSelectedKitOutOfSight) {
    ScopedDataFolder folder;
    TCalKitsModule kits;
    kits.DataModuleCreate();
    {
        TPickListFrm list(nullptr, Request(TPickListKind::CalKit));
        ASSERT_NE(list.GetButton("btEditKit"), nullptr);
        EXPECT_FALSE(list.GetButton("btEditKit")->IsEnabledButton()) << "no editor installed";
    }
    std::vector<int> edited;
    bool listShown = true;
    TPickListFrm* open = nullptr;
    const ScopedValue<TCalKitEditor> editor(CalKitEditor(), [&](QWidget*, int kit) {
        edited.push_back(kit);
        listShown = open->isVisible();
        kits.GetKits()->GetKit(kit)->SetName("Renamed");
    });
    TPickListFrm list(nullptr, Request(TPickListKind::CalKit));
    open = &list;
    list.show();
    ASSERT_TRUE(list.GetButton("btEditKit")->IsEnabledButton());
    list.SelectRow(3);
    QTest::mousePress(list.GetButton("btEditKit"), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(edited, std::vector<int>{3});
    EXPECT_FALSE(listShown) << "the list is out of sight while the editor runs";
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.Grid()->Cell(1, 3), "Renamed") << "the rows are read again";
    EXPECT_EQ(list.GetSelectedIndex(), 3);
}

// The distance unit list re-places every marker, the reference marker included wherever it stands in
// the list, at its relative place on the axis.
TEST_F(PickLists, DistanceUnitKeepsEveryMarkerInItsRelativePlace) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    markers.SetEnableReference(true);
    ASSERT_TRUE(markers.AddMarker());
    std::vector<double> relative;
    // Each marker gets its own relative place (0.25, 0.45, 0.65, ...), and its Argument is
    // overwritten with -1 before the unit changes.
    for (std::int32_t k = 0; k < markers.GetCount(); ++k) {
        auto* m = markers.GetItemAs<TMarker>(k);
        m->RelativeX = 0.25 + 0.2 * k;
        m->Argument = -1.0;
        relative.push_back(m->RelativeX);
    }
    TPickListFrm list(nullptr, Request(TPickListKind::Metric));
    // Row 1 of the metric list is applied. Afterwards each marker's argument must equal the
    // stimulus at its relative place within 1e-6.
    list.SelectRow(1);
    list.ApplySelected();
    for (std::int32_t k = 0; k < markers.GetCount(); ++k) {
        auto* m = markers.GetItemAs<TMarker>(k);
        EXPECT_NEAR(m->GetArgument(), RelativeToStimulus(trace(), relative[static_cast<std::size_t>(k)]),
                    1e-6)
            << "marker " << m->Tag;
    }
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace {

// Both lists run without waiting and delete themselves on close. When another window takes
// activation, the IFBW list closes without writing its row, while the measure mode list stays
// open.
TEST_F(PickLists, WithoutWaitingTheIfbwListClosesOnDeactivationButTheMeasureModeListStays) {
    QWidget other;
    other.show();
    const int before = view().GetChannelRange().GetCommonIFBW();
    QPointer<TPickListFrm> ifbw = new TPickListFrm(nullptr, Request(TPickListKind::IFBW, false));
    QPointer<TPickListFrm> mode = new TPickListFrm(nullptr, Request(TPickListKind::MeasMode, false));
    for (TPickListFrm* list : {ifbw.data(), mode.data()}) {
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->show();
        // Taking the row modulo rowCount keeps it within range for a list with fewer than six
        // rows.
        list->SelectRow(5 % list->Grid()->rowCount());
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    }
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A close under WA_DeleteOnClose deletes the widget later. Processing the deferred deletions
    // here is what lets the QPointer read null for a list that closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ifbw.isNull());
    EXPECT_EQ(view().GetChannelRange().GetCommonIFBW(), before) << "closed without applying";
    ASSERT_FALSE(mode.isNull());
    EXPECT_TRUE(mode->isVisible());
    // The measure mode list never closes, so it has to be deleted by hand.
    delete mode.data();
}

} // namespace
} // namespace zorvat::test
