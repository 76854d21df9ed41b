// The channel layout popup: where its controls stand, what each layout button sets, the active channel
// cycling within the channels shown, maximising, and the popup freeing itself on Ok or when another
// window becomes active.
#include "controls/EntryTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/ChannelListUnit.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace zorvat::test {
namespace {

// The rows stack down from s: the first row at 6, Active at 6 + 36 = 42, Maximize at 78, the
// layout buttons at 114 and Ok at 114 + 96 + 6 = 216. Across, the square buttons start at 6, 6 +
// 96 + 6 = 108 and 210, so the last ends at 306, leaving s before the edge at 312.
TEST(ChannelListGeometry, ThreeSquareLayoutButtonsBetweenTheFieldsAndOk) {
    // s = 6, h = 30, thirty "H" 300 wide: W = 312, Q = (312 - 24) / 3 = 96.
    const TChannelListGeometry g = ChannelListGeometry(6, 30, 300);
    EXPECT_EQ(g.Form, QSize(312, 96 + 4 * 30 + 6 * 6));
    EXPECT_EQ(g.Active, QRect(6, 42, 300, 30));
    EXPECT_EQ(g.Maximize, QRect(6, 78, 300, 30));
    EXPECT_EQ(g.Layouts[0], QRect(6, 114, 96, 96));
    EXPECT_EQ(g.Layouts[1], QRect(108, 114, 96, 96));
    EXPECT_EQ(g.Layouts[2], QRect(210, 114, 96, 96));
    EXPECT_EQ(g.Ok, QRect(6, 216, 300, 30));
    // QRect::bottom is inclusive, so Ok's bottom is 245; adding 1 and then s gives the form height
    // 252, a bottom margin equal to the top one.
    EXPECT_EQ(g.Ok.bottom() + 1 + 6, g.Form.height());
}

// Each case gives the button index, the layout value passed to the window and the channel count
// that layout shows; the third button gives four channels.
TEST(ChannelLayoutChoices, OneTwoAndFourChannelsNeverThree) {
    const struct { int Button, Layout, Count; } cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 5, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutOfButton(c.Button).Layout, c.Layout) << c.Button;
        EXPECT_EQ(LayoutOfButton(c.Button).Count, c.Count) << c.Button;
    }
    // The next index wraps to 0 once it reaches the count, and an active channel already beyond
    // the count, as 3 of 2, also goes back to 0.
    const struct {
        int Active, Count, Next;
    } next[] = {{0, 1, 0}, {0, 4, 1}, {2, 4, 3}, {3, 4, 0}, {1, 2, 0}, {3, 2, 0}};
    for (const auto& c : next)
        EXPECT_EQ(NextActiveChannel(c.Active, c.Count), c.Next) << c.Active << " of " << c.Count;
    // Pins the size of the third button's glyph.
    EXPECT_EQ(LayoutGlyph(2).size(), QSize(59, 25));
}

class ChannelListFrmTest : public EntryFixture {
protected:
    // These slots stand in for the main window: each layout asked for is appended to layouts, and
    // the maximised state lives in maximized, so a test reads both directly.
    TChannelLayoutSlots Slots() {
        TChannelLayoutSlots s;
        s.SetChannelLayout = [this](int layout) { layouts.push_back(layout); };
        s.GetViewMaximized = [this] { return maximized; };
        s.SetViewMaximized = [this](bool on) { maximized = on; };
        return s;
    }

    // WA_DeleteOnClose makes a close free the popup, and the QPointer turns null when that
    // happens, which is how the last test tells that the popup freed itself.
    QPointer<TChannelListFrm> Open() {
        auto* popup = new TChannelListFrm(nullptr, Slots());
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->show();
        return popup;
    }

    static void Press(TChannelListFrm& popup, const char* name) {
        // Labels first: a button lookup by name would take any widget of that name.
        if (auto* panel = popup.findChild<QLabel*>(name))
            QTest::mousePress(panel, Qt::LeftButton);
        else
            QTest::mousePress(popup.GetButton(name), Qt::LeftButton);
    }

    std::vector<int> layouts;
    bool maximized = false;
};

// With one channel, pressing the value field keeps channel 1. The button named btThreeChannel asks
// for layout 5 and leaves four channels, and four presses on the caption then step from 1 to 2, 3,
// 4 and round to 1.
TEST_F(ChannelListFrmTest, ActiveChannelCyclesThroughTheChannelsShown) {
    QPointer<TChannelListFrm> popup = Open();
    EXPECT_EQ(popup->ActiveText(), " 1");
    Press(*popup, "pnActiveChannelValue");
    EXPECT_EQ(main.GetActiveViewIndex(), 0) << "one channel: it stays";
    EXPECT_EQ(popup->ActiveText(), " 1");

    Press(*popup, "btThreeChannel");
    EXPECT_EQ(layouts, (std::vector<int>{5}));
    EXPECT_EQ(main.GetChannelCount(), 4);
    std::vector<std::string> shown;
    for (int k = 0; k < 4; ++k) {
        Press(*popup, "pnActiveChannel");
        shown.push_back(popup->ActiveText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{" 2", " 3", " 4", " 1"}));
    // The popup is never closed here, so WA_DeleteOnClose never fires and the test frees it
    // itself.
    delete popup.data();
}

// Channel index 2 shows as " 3", one above the index. Dropping to one channel brings the active
// index down to 0, and the field redraws to " 1" without another press.
TEST_F(ChannelListFrmTest, OneChannelLowersTheActiveChannelAndTheFieldFollows) {
    main.SetChannelCount(4);
    main.SetActiveView(2);
    QPointer<TChannelListFrm> popup = Open();
    EXPECT_EQ(popup->ActiveText(), " 3");
    Press(*popup, "btOneChannel");
    EXPECT_EQ(layouts, (std::vector<int>{0}));
    EXPECT_EQ(main.GetChannelCount(), 1);
    EXPECT_EQ(popup->ActiveText(), " 1");
    Press(*popup, "btTwoChannel");
    EXPECT_EQ(layouts, (std::vector<int>{0, 1}));
    EXPECT_EQ(main.GetChannelCount(), 2);
    delete popup.data();
}

// A press on the caption or on the value flips the state through the slot, and the field reads
// back ON or OFF from it.
TEST_F(ChannelListFrmTest, MaximizeTogglesThroughTheWindow) {
    QPointer<TChannelListFrm> popup = Open();
    EXPECT_EQ(popup->MaximizeText(), " OFF");
    Press(*popup, "pnMaximizeChannel");
    EXPECT_TRUE(maximized);
    EXPECT_EQ(popup->MaximizeText(), " ON");
    Press(*popup, "pnMaximizeChannelValue");
    EXPECT_FALSE(maximized);
    EXPECT_EQ(popup->MaximizeText(), " OFF");
    delete popup.data();
}

TEST_F(ChannelListFrmTest, OkAndAnotherActiveWindowFreeThePopupAndEscapeDoesNot) {
    QPointer<TChannelListFrm> popup = Open();
    // Escape must leave the popup open.
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    EXPECT_TRUE(popup->isVisible());
    Press(*popup, "btOk");
    // Deletion on close is deferred, so the posted DeferredDelete events are sent before the
    // QPointer is checked.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()) << "freed on Ok";

    // A second, plain window takes activation away; losing activation alone must free the popup.
    QWidget other;
    other.show();
    popup = Open();
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.data()));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()) << "freed when another window became active";
}

} // namespace
} // namespace zorvat::test
