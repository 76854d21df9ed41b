// The DISPlay nodes against a fake screen: layouts, windows and their traces, fail signs, the colour
// scheme and the colours, and the marker readout tables.
#include "TraceSideTestSupport.h"

#include "automation/AutomationDisplay.h"
#include "model/RangeViewFrame.h"

#include <array>

namespace zorvat::test {
namespace {

// The main window's layouts and the display properties' colours, as plain fields.
class FakeScreen : public IAutomationDisplay {
public:
    // SetDisplayDefaults fills the colours that the reset test later expects back: slot 2 maps to
    // Data[1] = (10, 20, 30), and the graticule to (63, 63, 63).
    explicit FakeScreen(MainServicesDouble& main) : Main(main) { SetDisplayDefaults(); }

    std::int32_t GetChannelLayout() const override { return Layout; }
    // Clamping to 0..5 keeps the layout a valid index into kCounts. For example, 9 becomes 5 (four
    // views) and INT_MIN becomes 0 (one view).
    void SetChannelLayout(std::int32_t layout) override {
        Layout = std::clamp(layout, 0, 5);
        // The fake only ever lowers the main window's channel count, and only when the chosen
        // layout holds fewer views than there are channels.
        if (GetLayoutViewCount() < Main.GetChannelCount())
            Main.SetChannelCount(GetLayoutViewCount());
    }
    std::int32_t GetLayoutViewCount() const override {
        // Views per layout index, 0 to 5: 1, 2, 2, 3, 3, 4.
        static constexpr std::array<std::int32_t, 6> kCounts{1, 2, 2, 3, 3, 4};
        return kCounts[static_cast<std::size_t>(Layout)];
    }
    TColor GetColor(TDisplayColor which, std::int32_t slot) const override {
        const TColor c = Stored(which, slot);
        // In the inverse scheme only the reading is inverted. Each of the three low bytes is
        // complemented, so a stored {255, 0, 0} reads as {0, 255, 255}, while the stored value
        // stays as written.
        return Inverse ? (0xFFFFFF & ~c) : c;
    }
    void SetColor(TDisplayColor which, std::int32_t slot, TColor color) override {
        // The slot is recorded exactly as the node passes it. This lets the slot test see that the
        // client's TRACe8 arrives as 7.
        Slots.push_back(slot);
        // Stored returns a const reference. Writing through it makes set and get share one lookup,
        // including its bounds check.
        const_cast<TColor&>(Stored(which, slot)) = color;
    }
    // Background and grid are fixed greys. Data and memory slot i differ only in the middle byte,
    // which steps by 20 (0 to 140). The inverse scheme is switched off.
    void SetDisplayDefaults() override {
        Back = MakeColor(15, 15, 15);
        Grid = MakeColor(63, 63, 63);
        for (std::size_t i = 0; i < 8; ++i) {
            Data[i] = MakeColor(10, static_cast<std::uint8_t>(20 * i), 30);
            Memory[i] = MakeColor(40, static_cast<std::uint8_t>(20 * i), 50);
        }
        Inverse = false;
    }
    std::string GetImageWord() const override { return Inverse ? "INV" : "NORM"; }
    // Words that match neither prefix leave the scheme as it was. The image test relies on this
    // with "plain", which keeps INV.
    void SetImageWord(std::string_view word) override {
        if (StartsWithWord(word, "NORM"))
            Inverse = false;
        if (StartsWithWord(word, "INV"))
            Inverse = true;
    }

    // Data and Memory go through at(), so a slot outside 0..7 throws std::out_of_range. Memory is
    // reached after the switch, so any value not matched by the first three cases also reads the
    // memory colours.
    const TColor& Stored(TDisplayColor which, std::int32_t slot) const {
        switch (which) {
        case TDisplayColor::Background:
            return Back;
        case TDisplayColor::Grid:
            return Grid;
        case TDisplayColor::Data:
            return Data.at(static_cast<std::size_t>(slot));
        case TDisplayColor::Memory:
            break;
        }
        return Memory.at(static_cast<std::size_t>(slot));
    }

    // This is held only so SetChannelLayout can shrink the channel count to fit the layout.
    MainServicesDouble& Main;
    std::int32_t Layout = 0;
    TColor Back = 0;
    TColor Grid = 0;
    std::array<TColor, 8> Data{};
    std::array<TColor, 8> Memory{};
    bool Inverse = false;
    std::vector<std::int32_t> Slots; // every slot a setter was given
};

// A chart in a window: the views apply their display switches only then.
struct ShownChart : IRangeViewPainter {
    // Reporting a parent makes the views treat the chart as shown, so they apply display switches
    // to it.
    bool HasParent() const override { return true; }
    // OverTheWire counts these requests before and after an update to see which windows were
    // repainted.
    void InvalidateChart() override { ++Invalidations; }
    int Invalidations = 0;
};

class DisplayNodesTest : public TraceSideFixture {
protected:
    // One chart is attached per view. The destructor sets each painter back to nullptr, so no view
    // keeps a pointer to a chart that is destroyed with the fixture.
    DisplayNodesTest() {
        for (std::int32_t v = 0; v < kViewCount; ++v)
            main.GetView(v)->SetPainter(&charts[static_cast<std::size_t>(v)]);
    }
    ~DisplayNodesTest() override {
        for (std::int32_t v = 0; v < kViewCount; ++v)
            main.GetView(v)->SetPainter(nullptr);
    }
    std::array<ShownChart, kViewCount> charts;
    // The screen is declared before installedScreen. It is therefore built first and destroyed
    // last, so the installation never points at a dead screen.
    FakeScreen screen{main};
    // The screen stays installed for the fixture's lifetime. A test can override it with its own
    // ScopedAutomationDisplay.
    ScopedAutomationDisplay installedScreen{&screen};
    TScpiNode Display() { return ScpiPath({{"DISPlay"}}); }
    TScpiNode Colors() { return ScpiPath({{"DISPlay"}, {"COLor"}}); }
};

// Every case fits SPLit n choosing layout index n - 1, clamped by the fake. Put 4 gives index 3,
// three windows, and reads 4. Put 9 gives 8, clamps to 5, reads 6 and gives four windows. Put 0
// and INT_MIN both clamp to 0, reading 1 with one window.
TEST_F(DisplayNodesTest, SplitFillsTheLayoutWithItsWindows) {
    const struct {
        std::int32_t Put;
        std::int32_t Read;
        std::int32_t Windows;
    } cases[] = {
        {4, 4, 3}, {9, 6, 4}, {0, 1, 1}, {2, 2, 2}, {std::numeric_limits<std::int32_t>::min(), 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Put);
        ScpiPut(Display(), "SPLit", c.Put);
        EXPECT_EQ(ScpiGet(Display(), "SPLit"), TScpiValue(c.Read));
        // After each put, the channel count must equal the layout's view count, both when it grows
        // and when it shrinks.
        EXPECT_EQ(main.GetChannelCount(), c.Windows);
    }
}

TEST_F(DisplayNodesTest, WithoutAScreenTheMembersThatNeedItFailWithACode) {
    // This replaces the fixture's screen with none, for this test only.
    ScopedAutomationDisplay none(nullptr);
    for (const char* member : {"SPLit", "IMAGe"}) {
        const auto failure = ScpiGuard([&] { ScpiGet(Display(), member); });
        ASSERT_TRUE(failure.has_value()) << member;
        // Members that need the screen fail with code 0 instead of reading anything.
        EXPECT_EQ(failure->Code, 0);
    }
    EXPECT_EQ(CodeOf([&] { ScpiGet(Colors(), "BACK"); }), 0);
    EXPECT_NE(ScpiGuard([&] { ScpiCall(Colors(), "RESet"); }), std::nullopt);
    // What lives in the channel views needs no screen.
    EXPECT_EQ(ScpiGet(ScpiPath(Display(), {{"WINDow"}, {"Y"}, {"SCALe"}}), "DIVisions"),
              TScpiValue(std::int32_t{10}));
}

// Window 2 holds two traces after the add, so TRACe3 is out of range while TRACe2 exists until the
// deletion below.
TEST_F(DisplayNodesTest, WindowAndTraceIndicesHaveTheirCodes) {
    main.SetChannelCount(2);
    TracesOfChannel(1).AddTrace(kModeS11, kFormatLogMag);
    // The window suffix must lie in 1..channel count. Both 3 and 0 fail with 201 as soon as the
    // path is built.
    EXPECT_EQ(CodeOf([&] { ScpiPath(Display(), {{"WINDow", 3}}); }), 201);
    EXPECT_EQ(CodeOf([&] { ScpiPath(Display(), {{"WINDow", 0}}); }), 201);
    EXPECT_EQ(CodeOf([&] { ScpiPath(Display(), {{"WINDow", 2}, {"TRACe", 3}}); }), 202);
    // A trace node whose trace was deleted later fails at call time and touches nothing.
    const TScpiNode scale = ScpiPath(Display(), {{"WINDow", 2}, {"TRACe", 2}, {"Y"}, {"SCALe"}});
    const TScpiNode position =
        ScpiPath(Display(), {{"WINDow", 2}, {"TRACe", 2}, {"ANNotation"}, {"MARKer"}, {"POSition"}});
    const TScpiNode memory = ScpiPath(Display(), {{"WINDow", 2}, {"TRACe", 2}, {"MEMory"}});
    // This deletes the trace that the AddTrace above made active. The three nodes were built while
    // it existed.
    TracesOfChannel(1).DeleteActiveTrace();
    EXPECT_EQ(CodeOf([&] { ScpiPut(scale, "PDIVision", 5.0); }), 202);
    EXPECT_EQ(CodeOf([&] { ScpiCall(scale, "AUTO"); }), 202);
    EXPECT_EQ(CodeOf([&] { ScpiPut(position, "X", 50.0); }), 202);
    EXPECT_EQ(CodeOf([&] { ScpiGet(memory, "STATe"); }), 202);
}

TEST_F(DisplayNodesTest, WindowSettingsClampAndConstantsAnswer) {
    main.SetChannelCount(2);
    const TScpiNode window = ScpiPath(Display(), {{"WINDow", 2}});
    const TScpiNode divisions = ScpiPath(window, {{"Y"}, {"SCALe"}});
    // The expectations fit a range of 4 to 20 divisions, with odd counts lowered to the even count
    // below: 7 reads 6, 30 reads 20, 1 reads 4, and 12 stays 12.
    for (const auto& [put, read] : {std::pair{7, 6}, {30, 20}, {1, 4}, {12, 12}}) {
        ScpiPut(divisions, "DIVisions", put);
        EXPECT_EQ(ScpiGet(divisions, "DIVisions"), TScpiValue(std::int32_t{read})) << put;
    }
    const TScpiNode title = ScpiPath(window, {{"TITLe"}});
    ScpiPut(title, "DATA", std::string("Filter 2, pass band"));
    ScpiPut(title, "STATe", true);
    // Window 2 is view index 1, zero-based.
    EXPECT_EQ(main.GetView(1)->GetCaption(), "Filter 2, pass band");
    EXPECT_TRUE(main.GetView(1)->GetShowCaption());
    EXPECT_EQ(ScpiGet(title, "DATA"), TScpiValue(std::string("Filter 2, pass band")));

    // ENABle is expected to stay true after a false put. The following members are expected to
    // answer constants: an empty X spacing, a window split of 1, and trace state on.
    ScpiPut(Display(), "ENABle", false);
    EXPECT_EQ(ScpiGet(Display(), "ENABle"), TScpiValue(true));
    EXPECT_EQ(ScpiGet(ScpiPath(window, {{"X"}}), "SPACing"), TScpiValue(std::string()));
    EXPECT_EQ(ScpiGet(window, "SPLit"), TScpiValue(std::int32_t{1}));
    EXPECT_EQ(ScpiGet(ScpiPath(window, {{"TRACe"}}), "STATe"), TScpiValue(true));

    ScpiCall(window, "ACTivate");
    EXPECT_EQ(main.GetActiveViewIndex(), 1);
}

// SetLinear(21) gives 21 points. Group delay is held in nanoseconds by the model, while the node
// takes and answers seconds: 2e-9 is stored as 2.0, and 3e-9 as 3.0.
TEST_F(DisplayNodesTest, TraceScalesAreInClientUnits) {
    SetLinear(21);
    TMeasurement& t = *TracesOfChannel(0).GetActiveMeasurement();
    t.SetFormat(kFormatGroupDelay);
    const TScpiNode scale = ScpiPath(Display(), {{"WINDow"}, {"TRACe"}, {"Y"}, {"SCALe"}});
    ScpiPut(scale, "PDIVision", 2e-9);
    EXPECT_DOUBLE_EQ(t.GetScaleDiv(), 2.0) << "ns in the model";
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(scale, "PDIVision")), 2e-9);
    ScpiPut(scale, "RLEVel", 3e-9);
    EXPECT_DOUBLE_EQ(t.GetRefValue(), 3.0);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(scale, "RLEVel")), 3e-9);
    // The reference position is limited by the division count, 10 here, so 99 reads back as 10.
    ScpiPut(scale, "RPOSition", 99);
    EXPECT_EQ(ScpiGet(scale, "RPOSition"), TScpiValue(std::int32_t{10})) << "up to the divisions";
}

TEST_F(DisplayNodesTest, FailSignsReachEveryTraceOfAllFourChannels) {
    // Channel 3 gets a trace even though it is not shown, so the loop below checks that hidden
    // channels are reached too.
    TracesOfChannel(3).AddTrace(kModeS11, kFormatLogMag); // a hidden channel
    ScpiPut(Display(), "FSIGn", true);
    EXPECT_EQ(ScpiGet(Display(), "FSIGn"), TScpiValue(true));
    // Switching fail signs off must clear both the limit and the ripple sign on every trace of all
    // kViewCount channels.
    ScpiPut(Display(), "FSIGn", false);
    for (std::int32_t v = 0; v < kViewCount; ++v) {
        for (std::int32_t i = 0; i < TracesOfChannel(v).GetCount(); ++i) {
            EXPECT_FALSE(TracesOfChannel(v).GetTrace(i)->GetShowFailSign()) << v << "/" << i;
            EXPECT_FALSE(TracesOfChannel(v).GetTrace(i)->GetShowRippleFailSign()) << v << "/" << i;
        }
    }
    EXPECT_EQ(ScpiGet(Display(), "FSIGn"), TScpiValue(false));
}

TEST_F(DisplayNodesTest, ImageWordsSwitchTheInverseSchemeAndInvertTheColoursRead) {
    // The colour is written in the normal scheme, so the inverse read below shows only the fake's
    // inversion.
    ScpiPut(Colors(), "BACK", TScpiArray{255, 0, 0});
    EXPECT_EQ(ArrayOf(ScpiGet(Colors(), "BACK")), (TScpiArray{255, 0, 0}));
    ScpiPut(Display(), "IMAGe", std::string("INVERSE"));
    EXPECT_EQ(ScpiGet(Display(), "IMAGe"), TScpiValue(std::string("INV")));
    EXPECT_EQ(ArrayOf(ScpiGet(Colors(), "BACK")), (TScpiArray{0, 255, 255}));
    ScpiPut(Display(), "IMAGe", std::string("plain"));
    EXPECT_EQ(ScpiGet(Display(), "IMAGe"), TScpiValue(std::string("INV")));
    ScpiPut(Display(), "IMAGe", std::string("norm"));
    EXPECT_EQ(ScpiGet(Display(), "IMAGe"), TScpiValue(std::string("NORM")));
}

// Slot 2 is Data[1]. 256 keeps its low byte, 0. 254.6 rounds to 255. -1 keeps its low byte, 255.
// Together they give (0, 255, 255), and the other seven slots stay as they were.
TEST_F(DisplayNodesTest, ColourArraysKeepTheLowByteOfRoundedNumbers) {
    const TScpiNode slot2 = ScpiPath(Colors(), {{"TRACe", 2}});
    const std::array<TColor, 8> before = screen.Data;
    ScpiPut(slot2, "DATA", TScpiArray{256, 254.6, -1});
    EXPECT_EQ(screen.Data[1], MakeColor(0, 255, 255));
    for (std::size_t i = 0; i < 8; ++i) {
        if (i != 1) {
            EXPECT_EQ(screen.Data[i], before[i]) << i;
        }
    }
    EXPECT_EQ(ArrayOf(ScpiGet(slot2, "DATA")), (TScpiArray{0, 255, 255}));
    ScpiPut(slot2, "MEMory", TScpiArray{1, 2, 3});
    EXPECT_EQ(ArrayOf(ScpiGet(slot2, "MEMory")), (TScpiArray{1, 2, 3}));

    // A wrong shape fails with 220 and changes nothing.
    const TColor grid = screen.Grid;
    // Two numbers, four numbers or a single number all fail with 220, and the graticule colour
    // must be untouched.
    for (const TScpiValue& bad :
         {TScpiValue(TScpiArray{1, 2}), TScpiValue(TScpiArray{1, 2, 3, 4}), TScpiValue(5.0)})
        EXPECT_EQ(CodeOf([&] { ScpiPut(Colors(), "GRATicule", bad); }), 220);
    EXPECT_EQ(screen.Grid, grid);

    // RESet restores the fake's defaults through SetDisplayDefaults.
    ScpiCall(Colors(), "RESet");
    EXPECT_EQ(ArrayOf(ScpiGet(slot2, "DATA")), (TScpiArray{10, 20, 30}));
    EXPECT_EQ(ArrayOf(ScpiGet(Colors(), "GRATicule")), (TScpiArray{63, 63, 63}));
}

TEST_F(DisplayNodesTest, ColourSlotsOutsideOneToEightFailWith114BeforeAnythingIsRead) {
    // Slots 0, 9 and -1 fail with 114 when the path is built.
    for (std::int32_t slot : {0, 9, -1}) {
        const auto failure = ScpiGuard([&] { ScpiPath(Colors(), {{"TRACe", slot}}); });
        ASSERT_TRUE(failure.has_value()) << slot;
        EXPECT_EQ(failure->Code, 114);
        EXPECT_EQ(failure->Message, "Header suffix out of range");
    }
    ScpiPut(ScpiPath(Colors(), {{"TRACe", 8}}), "DATA", TScpiArray{1, 1, 1});
    // Slots records only setter calls. Holding just 7 shows that none of the failed paths reached
    // SetColor, and that slot 8 arrives zero-based.
    EXPECT_EQ(screen.Slots, (std::vector<std::int32_t>{7}));
}

// SetLinear(21) gives 21 points, and the added trace becomes the active one.
TEST_F(DisplayNodesTest, MarkerTablesAlignmentAndPosition) {
    SetLinear(21);
    TracesOfChannel(0).AddTrace(kModeS11, kFormatLogMag); // trace 2 active
    const TScpiNode align = ScpiPath(Display(), {{"WINDow"}, {"ANNotation"}, {"MARKer"}, {"ALIGn"}});
    // With markers uncoupled, the alignment is expected to read NONE whatever is put.
    ScpiPut(align, "TYPE", std::string("HORizontal"));
    EXPECT_EQ(ScpiGet(align, "TYPE"), TScpiValue(std::string("NONE"))) << "markers not coupled";
    TracesOfChannel(0).SetMarkerCouple(true);
    ScpiPut(align, "TYPE", std::string("hor"));
    EXPECT_EQ(ScpiGet(align, "TYPE"), TScpiValue(std::string("HOR")));
    // An unknown word keeps the previous alignment.
    ScpiPut(align, "TYPE", std::string("diagonal"));
    EXPECT_EQ(ScpiGet(align, "TYPE"), TScpiValue(std::string("HOR")));

    const TScpiNode single = ScpiPath(Display(), {{"WINDow"}, {"ANNotation"}, {"MARKer"}, {"SINGle"}});
    ScpiPut(single, "STATe", false);
    EXPECT_FALSE(main.GetView(0)->GetOneMeasurementMarkers());
    EXPECT_EQ(ScpiGet(single, "STATe"), TScpiValue(false));

    // Trace 1's table moves while trace 2 is active.
    TMarkerList& first = *TracesOfChannel(0).GetTrace(0)->GetMarkers();
    // The graph is 400 px wide and the table 100 px, leaving 300 px of travel. X 150 reads back
    // capped at 100, and the table's left edge lands at 300, the far end. Y 49.9 reads back as the
    // whole number 49.
    first.ChartArea.GraphRect = TRect{0, 0, 400, 300};
    first.TableRect = TRect{0, 0, 100, 50};
    const TScpiNode position =
        ScpiPath(Display(), {{"WINDow"}, {"TRACe", 1}, {"ANNotation"}, {"MARKer"}, {"POSition"}});
    ScpiPut(position, "X", 150.0);
    ScpiPut(position, "Y", 49.9);
    EXPECT_EQ(ScpiGet(position, "X"), TScpiValue(100.0));
    EXPECT_EQ(ScpiGet(position, "Y"), TScpiValue(49.0));
    EXPECT_EQ(first.TableRect.Left, 300);
    // Only trace 1's table moves; the active trace 2 keeps its bounds.
    EXPECT_EQ(TracesOfChannel(0).GetTrace(1)->GetMarkers()->BoundsLeft, 0);
}

TEST_F(DisplayNodesTest, OverTheWire) {
    RecordingSession s;
    // SPL 3 selects layout index 2, which has two windows. That leaves chart 2 unshown for the
    // update check at the end.
    EXPECT_EQ(s.Run("DISP:SPL 3;SPL?"), "3");
    EXPECT_EQ(s.Run("DISP:COL:TRAC2:DATA 10,20,30;DATA?"), "10,20,30");
    s.Run("DISP:COL:TRAC9:DATA?");
    EXPECT_EQ(s.NextError(), "114,\"Header suffix out of range\"");
    s.Run("DISP:COL:BACK 1,2");
    EXPECT_EQ(s.NextError(), "220,\"Parameter error\"");
    EXPECT_EQ(s.Run("DISP:WIND2:TITL:DATA 'Port 1';DATA?"), "\"Port 1\"");
    // Repaints are paced. Advancing the clock lets the immediate update below invalidate at once.
    Advance(100); // past the repaint pacing
    std::array<int, kViewCount> before{};
    for (std::size_t v = 0; v < before.size(); ++v)
        before[v] = charts[v].Invalidations;
    s.Run("DISP:UPD:IMM");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    EXPECT_GT(charts[0].Invalidations, before[0]);
    EXPECT_GT(charts[1].Invalidations, before[1]);
    EXPECT_EQ(charts[2].Invalidations, before[2]) << "not shown";
}

} // namespace
} // namespace zorvat::test
