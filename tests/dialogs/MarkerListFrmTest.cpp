// The marker list: what it shows for a marker list, which marker a row stands for, the keypad unit of
// the stimulus, the layout from the metrics, and the dialog's actions on the active trace's markers.
#include "controls/EntryTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/MarkerListFrm.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/Range.h"
#include "platform/LanguageDM.h"
#include "support/TestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <map>

namespace zorvat::test {
namespace {

TEST(MarkerListGeometry, ControlsStandWhereTheMetricsPutThem) {
    // s = 6, h = 30, thirty "H" 300 wide, four 40 wide: b = 147, grid bottom r = 202.
    const TMarkerListGeometry g = MarkerListGeometry(6, 30, 300, 40);
    EXPECT_EQ(g.Form, QSize(312, 7 * 6 + 9 * 30 + 4));
    EXPECT_EQ(g.Title, QRect(QPoint(6, 6), QPoint(305, 35)));
    EXPECT_EQ(g.Add, QRect(QPoint(6, 42), QPoint(152, 71)));
    EXPECT_EQ(g.Delete, QRect(QPoint(159, 42), QPoint(305, 71)));
    // The grid is 288 wide, 6..293, and leaves room for the 6-wide scroll shape at 300..305. The
    // stimulus column gets the rest after the number column and 2 pixels: 288 − 40 − 2 = 246.
    EXPECT_EQ(g.Grid, QRect(QPoint(6, 78), QPoint(293, 201)));
    EXPECT_EQ(g.ScrollShape, QRect(QPoint(300, 78), QPoint(305, 201)));
    EXPECT_EQ(g.NumberColumn, 40);
    EXPECT_EQ(g.StimulusColumn, 288 - 40 - 2);
    EXPECT_EQ(g.ReferenceBand, QRect(QPoint(6, 208), QPoint(305, 237)));
    EXPECT_EQ(g.Search, QRect(QPoint(6, 244), QPoint(152, 273)));
    EXPECT_EQ(g.Properties, QRect(QPoint(159, 244), QPoint(305, 273)));
    EXPECT_EQ(g.Math, QRect(QPoint(6, 280), QPoint(152, 309)));
    EXPECT_EQ(g.Ok, QRect(QPoint(159, 280), QPoint(305, 309)));
    // 309 + 1 + 6 = 316: the form ends one margin below Ok.
    EXPECT_EQ(g.Ok.bottom() + 1 + 6, g.Form.height()) << "a margin of s below the last row";
}

TEST(MarkerKeypadUnit, MegahertzExceptInDistanceFormatsWhereTheDistanceUnitDecides) {
    const struct {
        int Format;
        int Units;
        int Kind;
        int Index;
    } cases[] = {
        {kFormatReturnLoss, TScannerModule::kUnitsFeet, 0, 1},
        {kFormatSmith, TScannerModule::kUnitsTime, 0, 1},
        {kFormatDtfSwr, TScannerModule::kUnitsTime, 1, 3},
        {kFormatDtfReturnLoss, TScannerModule::kUnitsMetric, 2, 0},
        {kFormatDtfSwr, TScannerModule::kUnitsFeet, 3, 1},
        {kFormatDtfReturnLoss, 7, 5, 0},
        {kFormatDtfSwr, -1, 5, 0},
    };
    for (const auto& c : cases) {
        const TKeypadUnit unit = MarkerKeypadUnit(c.Format, c.Units);
        EXPECT_EQ(unit.Kind, c.Kind) << "format " << c.Format << ", units " << c.Units;
        EXPECT_EQ(unit.Index, c.Index) << "format " << c.Format << ", units " << c.Units;
    }
}

// A 100..200 MHz sweep of 101 points on the active trace of channel 1.
class MarkerListFixture : public EntryFixture {
protected:
    // The same 100..200 MHz sweep as the search dialog tests, without writing trace values, since
    // only stimulus positions are read here.
    void SetUp() override {
        TRange& range = view().GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        p.NPoints = 101;
        range.SetParam(true, p, range.GetSegments());
        view().RangeChange(&range);
    }

    TMarkerList& markers() { return *trace().GetMarkers(); }

    void AddMarkers(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(markers().AddMarker());
    }

    // Reads one column across every grid row, including the single empty row shown with no
    // markers.
    static std::vector<std::string> Column(const TMarkerListFrm& dialog, int col) {
        std::vector<std::string> cells;
        for (int r = 0; r < dialog.Grid()->rowCount(); ++r)
            cells.push_back(dialog.Grid()->Cell(col, r));
        return cells;
    }

    // A full press and release, since a press alone may not activate the button.
    static void Press(TMarkerListFrm& dialog, const char* button) {
        TLbButton* b = dialog.GetButton(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
    }

    static void PressReference(TMarkerListFrm& dialog) {
        // Only a mouse press is sent, and the reference toggles on it.
        QTest::mousePress(dialog.findChild<QLabel*>("pnReferenceValue"), Qt::LeftButton);
    }
};

using Rows = std::vector<std::string>;

TEST_F(MarkerListFixture, RowsShowTheMarkersAndTheReferenceWithReadoutsRelativeToIt) {
    // With no markers, and with no marker list at all, the content is one blank row and the search
    // is disabled.
    const TMarkerListContent none = DescribeMarkerList(&markers(), 5);
    ASSERT_EQ(none.Rows.size(), 1u) << "one empty row without markers";
    EXPECT_EQ(none.Rows[0].Number, "");
    EXPECT_EQ(none.Rows[0].Stimulus, "");
    EXPECT_FALSE(none.SearchEnabled);
    EXPECT_EQ(DescribeMarkerList(nullptr, 5).Rows.size(), 1u) << "no trace reads as an empty list";

    AddMarkers(3);
    markers().GetMarker(0)->SetArgument(103);
    markers().GetMarker(1)->SetArgument(150);
    markers().GetMarker(2)->SetArgument(199);
    markers().SetEnableReference(true);
    markers().GetReferenceMarker()->SetArgument(101);

    const TMarkerListContent c = DescribeMarkerList(&markers(), 5);
    ASSERT_EQ(c.Rows.size(), 4u);
    EXPECT_EQ((Rows{c.Rows[0].Number, c.Rows[1].Number, c.Rows[2].Number, c.Rows[3].Number}),
              (Rows{"1", "2", "3", "R"}));
    // With the reference on, rows show the stimulus relative to it: 103 − 101 gives " 2.0000 MHz"
    // at five digits. The reference row shows its own text unchanged.
    EXPECT_EQ(c.Rows[0].Stimulus, " 2.0000 MHz") << "103 MHz read from the reference at 101 MHz";
    EXPECT_EQ(c.Rows[3].Stimulus, markers().GetReferenceMarker()->GetArgumentText(5));
    EXPECT_EQ(c.SelectedRow, 3) << "switching the reference on made it active";
    EXPECT_TRUE(c.ReferenceOn);
    EXPECT_TRUE(c.SearchEnabled);

    // The reference marker alone still enables the search.
    markers().AllOff();
    markers().SetEnableReference(true);
    // The reference alone still gives a single "R" row and enables the search.
    const TMarkerListContent r = DescribeMarkerList(&markers(), 5);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].Number, "R");
    EXPECT_TRUE(r.SearchEnabled);
}

TEST_F(MarkerListFixture, RowsStandForMarkerNumbersAndTheReferenceRowFor15) {
    AddMarkers(3);
    // Rows map to marker indices. A row past the last marker or a negative row gives −1. With the
    // reference on, the row right after the markers gives kReferenceMarker.
    const int withoutReference[][2] = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}};
    for (const auto& c : withoutReference)
        EXPECT_EQ(MarkerOfRow(markers(), c[0]), c[1]) << "row " << c[0];
    markers().SetEnableReference(true);
    const int withReference[][2] = {{0, 0}, {2, 2}, {3, kReferenceMarker}, {4, -1}};
    for (const auto& c : withReference)
        EXPECT_EQ(MarkerOfRow(markers(), c[0]), c[1]) << "row " << c[0] << " with the reference on";
}

TEST_F(MarkerListFixture, AddDeleteAndReferenceChangeTheListAndWhatItShows) {
    TMarkerListFrm dialog(nullptr);
    // Before any marker, the grid holds one blank row and the reference reads OFF.
    EXPECT_EQ(Column(dialog, 0), (Rows{""}));
    EXPECT_EQ(dialog.ReferenceText(), " OFF");

    Press(dialog, "btAddMarker");
    Press(dialog, "btAddMarker");
    Press(dialog, "btAddMarker");
    EXPECT_EQ(markers().GetMarkerCount(), 3);
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2", "3"}));
    EXPECT_EQ(dialog.Grid()->currentRow(), 2) << "the new marker is the active one";
    EXPECT_EQ(dialog.Grid()->Cell(1, 2), markers().GetMarker(2)->GetArgumentText(props.ArgumentDigits));

    // Turning the reference on adds the "R" row and selects it as the active marker.
    PressReference(dialog);
    EXPECT_TRUE(markers().EnableReference);
    EXPECT_EQ(dialog.ReferenceText(), " ON");
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2", "3", "R"}));
    EXPECT_EQ(dialog.Grid()->currentRow(), 3);

    // Deleting the active reference marker switches it off; then the last marker goes.
    Press(dialog, "btDeleteMarker");
    EXPECT_FALSE(markers().EnableReference);
    EXPECT_EQ(dialog.ReferenceText(), " OFF");
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2", "3"}));
    dialog.RowClick(0);
    EXPECT_EQ(markers().ActiveMarker, 0);
    // Deleting marker 1 renumbers the rest, so the rows read 1 and 2, and the first row stays
    // selected.
    Press(dialog, "btDeleteMarker");
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2"}));
    EXPECT_EQ(dialog.Grid()->currentRow(), 0);

    // Fifteen at most: the sixteenth press changes nothing.
    for (int i = 0; i < 14; ++i)
        Press(dialog, "btAddMarker");
    EXPECT_EQ(markers().GetMarkerCount(), 15);
    EXPECT_EQ(dialog.Grid()->rowCount(), 15);
    EXPECT_EQ(dialog.Grid()->Cell(0, 14), "15");

    Press(dialog, "btOk");
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(MarkerListFixture, ClicksSelectMarkersAndNothingHappensWithoutMarkers) {
    TMarkerListFrm dialog(nullptr);
    // With no markers, clicks select nothing and a double click opens no keypad.
    dialog.RowClick(0);
    dialog.RowDoubleClick(0);
    EXPECT_EQ(markers().GetCount(), 0);
    EXPECT_TRUE(popups.Keypads.empty()) << "no marker, no keypad";

    AddMarkers(3);
    markers().SetEnableReference(true);
    // Refresh rebuilds the rows after the model was changed directly, so row 3 is the reference
    // row.
    dialog.Refresh();
    dialog.RowClick(3);
    EXPECT_EQ(markers().ActiveMarker, kReferenceMarker);
    dialog.RowClick(1);
    EXPECT_EQ(markers().ActiveMarker, 1);
    dialog.RowDoubleClick(4);
    EXPECT_EQ(markers().ActiveMarker, 1) << "a row past the markers does nothing";
    EXPECT_TRUE(popups.Keypads.empty());

    // With the digital panel off, a double click still selects the marker and its row but opens no
    // keypad.
    props.UseDigitalPanel = false;
    dialog.RowDoubleClick(2);
    EXPECT_EQ(markers().ActiveMarker, 2);
    EXPECT_EQ(dialog.Grid()->currentRow(), 2);
    EXPECT_TRUE(popups.Keypads.empty()) << "without the digital panel nothing opens";
}

TEST_F(MarkerListFixture, DoubleClickTypesTheStimulusInMegahertzOnTheKeypad) {
    AddMarkers(2);
    markers().GetMarker(0)->SetArgument(120);
    TMarkerListFrm dialog(nullptr);
    popups.KeypadAnswer = 160;
    dialog.RowDoubleClick(0);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    // Kind 0, index 1 is the unit MarkerKeypadUnit gives outside the distance formats. The keypad
    // opens modal with the marker's current 120 MHz.
    EXPECT_EQ(popups.Keypads[0].UnitKind, 0);
    EXPECT_EQ(popups.Keypads[0].UnitIndex, 1);
    EXPECT_TRUE(popups.Keypads[0].Modal);
    EXPECT_EQ(popups.ShownValues[0], 120);
    EXPECT_EQ(markers().ActiveMarker, 0);
    EXPECT_NEAR(markers().GetMarker(0)->GetArgument(), 160, 1e-9);
    EXPECT_EQ(dialog.Grid()->Cell(1, 0), markers().GetMarker(0)->GetArgumentText(props.ArgumentDigits))
        << "the list shows the typed stimulus";

    // An answer far beyond the sweep clamps to its last point, 200 MHz.
    popups.KeypadAnswer = 1e6;
    dialog.RowDoubleClick(1);
    EXPECT_NEAR(markers().GetMarker(1)->GetArgument(), 200, 1e-9) << "the marker keeps to the sweep";
}

// A keypad that deletes the marker it edits before Ok, as the automation server may meanwhile.
class DeletingKeypad : public RecordingPopups {
public:
    // Runs before the getter and setter, standing in for a change made while the keypad is open.
    // It must be set before any keypad opens, since calling an empty std::function throws.
    std::function<void()> WhileOpen;
    double Typed = 0;
    double ShownAfter = -1;
    // Always answers Ok with Typed, after recording what the getter shows once WhileOpen has run.
    int OpenKeypad(const TKeypadRequest& request) override {
        WhileOpen();
        ShownAfter = request.Getter();
        request.Setter(Typed);
        return 1;
    }
};

TEST_F(MarkerListFixture, AMarkerDeletedWhileTheKeypadIsOpenIsNotWrittenOnOk) {
    AddMarkers(3);
    for (int i = 0; i < 3; ++i)
        markers().GetMarker(i)->SetArgument(110 + 10 * i);
    DeletingKeypad keypad;
    ScopedPopupFactory scoped(keypad);
    keypad.Typed = 190;
    keypad.WhileOpen = [this] { markers().DeleteActiveMarker(); };
    TMarkerListFrm dialog(nullptr);
    // Row 2 is the third marker, at 130 MHz. It is active and deleted while open, so the getter
    // reads 0, 190 is written nowhere, and the other two keep 110 and 120.
    dialog.RowDoubleClick(2);
    EXPECT_EQ(keypad.ShownAfter, 0) << "the getter finds no marker";
    ASSERT_EQ(markers().GetMarkerCount(), 2);
    EXPECT_NEAR(markers().GetMarker(0)->GetArgument(), 110, 1e-9);
    EXPECT_NEAR(markers().GetMarker(1)->GetArgument(), 120, 1e-9);
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2"})) << "the list shows what is left";

    // Marker 1 deleted while marker 2's keypad is open: the markers behind it move up a number, so
    // marker 2's number now names the third marker, which must not move in its place.
    markers().AddMarker();
    markers().GetMarker(2)->SetArgument(130);
    keypad.WhileOpen = [this] {
        markers().SetActiveMarker(0);
        markers().DeleteActiveMarker();
    };
    dialog.Refresh();
    // Row 1 is the marker at 120. The getter showing 0 means the edit does not follow the index
    // onto the marker at 130.
    dialog.RowDoubleClick(1);
    ASSERT_EQ(markers().GetMarkerCount(), 2);
    EXPECT_EQ(keypad.ShownAfter, 0) << "the renumbered marker is not the one picked";
    EXPECT_NEAR(markers().GetMarker(0)->GetArgument(), 120, 1e-9) << "renumbered, not moved";
    EXPECT_NEAR(markers().GetMarker(1)->GetArgument(), 130, 1e-9);

    // The whole trace's markers gone, the reference marker's keypad included.
    markers().SetEnableReference(true);
    keypad.WhileOpen = [this] { markers().AllOff(); };
    dialog.Refresh();
    // With the reference on, row 2 is the reference row. AllOff clears every marker, the reference
    // included, and the list falls back to one blank row.
    dialog.RowDoubleClick(2);
    EXPECT_EQ(markers().GetCount(), 0);
    EXPECT_EQ(Column(dialog, 0), (Rows{""}));
}

TEST_F(MarkerListFixture, MarkerDialogsRunWhileTheListIsHiddenAndAreDisabledWithoutThem) {
    {
        TMarkerListFrm dialog(nullptr);
        // With no dialogs installed, the three keys are disabled.
        for (const char* key : {"btSearch", "btProperties", "btMath"})
            EXPECT_FALSE(dialog.GetButton(key)->IsEnabledButton()) << key << " without its dialog";
    }
    bool hiddenWhileOpen = false;
    std::vector<std::string> opened;
    TMarkerListFrm* shown = nullptr;
    auto standIn = [&](const char* name) {
        return [&, name](QWidget* owner) {
            opened.push_back(name);
            hiddenWhileOpen = shown != nullptr && !shown->isVisible();
            EXPECT_EQ(owner, PopupOwner());
            markers().AddMarker(); // a change the list shows afterwards
            return 1;
        };
    };
    test::ScopedValue<TMarkerDialogs> installed(
        MarkerDialogs(), TMarkerDialogs{standIn("search"), standIn("properties"), standIn("math")});
    TMarkerListFrm dialog(nullptr);
    shown = &dialog;
    dialog.show();
    EXPECT_FALSE(dialog.GetButton("btSearch")->IsEnabledButton()) << "no marker to search";
    EXPECT_TRUE(dialog.GetButton("btProperties")->IsEnabledButton());
    // A disabled key opens nothing.
    Press(dialog, "btSearch");
    EXPECT_TRUE(opened.empty());

    Press(dialog, "btProperties");
    EXPECT_EQ(opened, (Rows{"properties"}));
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_TRUE(dialog.isVisible()) << "shown again afterwards";
    EXPECT_EQ(Column(dialog, 0), (Rows{"1"}));
    EXPECT_TRUE(dialog.GetButton("btSearch")->IsEnabledButton());

    Press(dialog, "btSearch");
    Press(dialog, "btMath");
    EXPECT_EQ(opened, (Rows{"properties", "search", "math"}));
    EXPECT_EQ(Column(dialog, 0), (Rows{"1", "2", "3"}));
}

// In Russian every key of the list reads in Russian, "Properties" and "Math" included.
TEST_F(MarkerListFixture, EveryKeyIsTranslated) {
    TempDir dir;
    // The registry and data folder point into a fresh temporary directory while the language
    // module loads, so a translation is available.
    ScopedRegistryPaths registry{dir / "machine.ini", dir / "user.ini"};
    ScopedDataFolderAt data{dir.Path()};
    TLangModule lang;
    ASSERT_FALSE(lang.EnglishOnly);
    TMarkerListFrm dialog(nullptr);
    const std::map<std::string, std::string> keys = {{"btAddMarker", "Add Marker"},
                                                     {"btDeleteMarker", "Delete Marker"},
                                                     {"btSearch", "Search"},
                                                     {"btProperties", "Properties"},
                                                     {"btMath", "Math"},
                                                     {"btOk", "Ok"}};
    for (const auto& [name, english] : keys) {
        const TLbButton* key = dialog.GetButton(name.c_str());
        ASSERT_NE(key, nullptr) << name;
        // Each caption must differ from the English text and match the module's translation.
        EXPECT_NE(key->GetCaption(), english) << name;
        EXPECT_EQ(key->GetCaption(), lang.Translate(english)) << name;
    }
}

// The scroll indicator beside the list ends at the list's last visible row, never across the buttons
// below it: the whole list while every row is in view, else the part of it that the rows in view take.
TEST_F(MarkerListFixture, TheScrollIndicatorStaysBesideTheList) {
    // With zero markers, the grid still has one row. Counts above the visible rows exercise
    // scrolling.
    for (const int count : {0, 1, 3, 4, 5, 15}) {
        markers().AllOff();
        AddMarkers(count);
        TMarkerListFrm dialog(nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const TEmiStringGrid& grid = *dialog.Grid();
        const QFrame* bar = dialog.findChild<QFrame*>("VScrollShape");
        ASSERT_NE(bar, nullptr);
        // lastTop is the top row that brings the last row into view. With no more rows than fit,
        // it is 0, and both passes check the same position.
        const int lastTop = std::max(grid.rowCount() - grid.VisibleRows(), 0);
        for (const int top : {0, lastTop}) {
            dialog.Grid()->SetTopRow(top);
            // Repainting lets the dialog place the scroll shape for the new top row before its
            // geometry is read.
            dialog.Grid()->viewport()->repaint();
            const QRect g = grid.geometry();
            const QRect b = bar->geometry();
            EXPECT_GE(b.top(), g.top()) << count << " markers, top row " << top;
            EXPECT_LE(b.bottom(), g.bottom()) << count << " markers, top row " << top;
            if (grid.rowCount() <= grid.VisibleRows()) {
                EXPECT_EQ(b.height(), g.height()) << count << " markers: every row in view";
            } else if (top == lastTop) {
                EXPECT_GE(b.bottom(), g.bottom() - 1) << count << " markers: scrolled to the end";
            }
        }
    }
}

TEST_F(MarkerListFixture, DraggingInTheGridScrollsALineForEachMoveBeyondTenPixels) {
    AddMarkers(10);
    TMarkerListFrm dialog(nullptr);
    dialog.show();
    dialog.Grid()->SetTopRow(0);
    ASSERT_GT(dialog.Grid()->rowCount(), dialog.Grid()->VisibleRows());
    // Pressing stores the point that later moves are measured from.
    dialog.GridPress(50, 50);
    // An 11-pixel move up at the top cannot scroll, but the stored point still moves to y = 39.
    dialog.GridMove(50, 39);
    EXPECT_EQ(dialog.Grid()->TopRow(), 0) << "one line up from the top stays there";
    // 50 − 39 = 11 pixels down scrolls one line, and the stored point becomes 50.
    dialog.GridMove(50, 50);
    EXPECT_EQ(dialog.Grid()->TopRow(), 1) << "11 pixels down from the stored point";
    dialog.GridMove(50, 60);
    EXPECT_EQ(dialog.Grid()->TopRow(), 1) << "exactly 10 pixels scroll nothing";
    dialog.GridMove(50, 61);
    EXPECT_EQ(dialog.Grid()->TopRow(), 2);
    // A double click on a row past the markers selects nothing but ends the drag, so the later
    // move scrolls nothing.
    dialog.RowDoubleClick(99); // ends the drag
    dialog.GridMove(50, 100);
    EXPECT_EQ(dialog.Grid()->TopRow(), 2);
}

} // namespace
} // namespace zorvat::test
