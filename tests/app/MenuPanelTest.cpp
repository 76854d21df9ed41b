// The menu panels: key layout, the click on release to the key that was pressed, and the drag that
// widens or narrows the bar (mirrored on the right panel); then the widget with mouse events.
#include "controls/EntryTestSupport.h"

#include "app/MenuPanels.h"
#include "controls/PaintButton.h"
#include "platform/LanguageDM.h"
#include "support/TestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <map>

namespace zorvat::test {
namespace {

// Seven captions, one more than the 300-pixel test panel has room to draw.
std::vector<std::string> Seven() {
    return {"a", "b", "c", "d", "e", "f", "g"};
}

struct PanelCase {
    bool mirrored;
    bool expandedBefore;
    int dx;
    bool expandedAfter;
    // The number of OnButtonClick calls expected after the drag.
    int fired; // OnButtonClick calls
};

class PanelState : public ::testing::Test {
protected:
    void Make(bool mirrored) {
        state = std::make_unique<TMenuPanelState>(Seven(), mirrored);
        // Each click records the hot index at the moment of the click; -1 means the call came with
        // no key hot.
        state->OnButtonClick = [this] { clicks.push_back(state->HotIndex); };
        // The 120-by-300 panel gets 44-pixel keys. Keys sit 4 pixels in, 112 wide and 46 apart, so
        // key i starts at y = 4 + 46 i.
        state->Layout(QRect(0, 0, 120, 300), 44, 7);
    }
    std::unique_ptr<TMenuPanelState> state;
    std::vector<int> clicks;
};

TEST_F(PanelState, ATallEnoughPanelDrawsAsManyKeysAsFit) {
    Make(false);
    // 300 / 46 truncates to 6, so key 6 gets an empty rect. The point 2 pixels below where key 6
    // would start finds no hot key.
    EXPECT_EQ(state->DrawnCount(), 6); // 300 / 46
    EXPECT_EQ(state->Buttons[2].Rect, QRect(4, 4 + 2 * 46, 112, 44));
    EXPECT_TRUE(state->Buttons[6].Rect.isEmpty());
    state->MouseMove(10, 4 + 6 * 46 + 2, false);
    EXPECT_EQ(state->HotIndex, -1) << "the seventh key is never hot";
}

TEST_F(PanelState, ReleaseAnywhereClicksTheKeyPressed) {
    Make(false);
    // The press on key 2 is at y 106. Moving 100 pixels down with the button held and releasing
    // elsewhere still clicks key 2, and the hot index is then cleared.
    const int y = 4 + 2 * 46 + 10;
    state->MouseDown(Qt::LeftButton, 20, y);
    state->MouseMove(30, y + 100, true);
    state->MouseUp();
    EXPECT_EQ(clicks, std::vector<int>{2});
    EXPECT_EQ(state->HotIndex, -1);
}

TEST_F(PanelState, HorizontalDragsToggleTheWidthAndSwallowTheClick) {
    // Each row reads: mirrored, expanded before, dx, expanded after, clicks. A drag of 25 pixels
    // toward the graph area widens the bar, and one away from it narrows it; the right panel
    // mirrors the direction. A width change fires once with index -1, while a drag toward the
    // state the bar already has fires nothing.
    const PanelCase cases[] = {
        {false, false, 25, true, 1},   {false, true, -25, false, 1}, {false, true, 25, true, 0},
        {false, false, -25, false, 0}, {true, false, -25, true, 1},  {true, true, 25, false, 1},
        {true, true, -25, true, 0},    {false, false, 20, false, 0},
    };
    for (const PanelCase& c : cases) {
        Make(c.mirrored);
        state->Expanded = c.expandedBefore;
        clicks.clear();
        // y 60 lies on key 1. A 20-pixel move stays a click on key 1 and leaves the width as it
        // was.
        const int y = 4 + 46 + 10;
        state->MouseDown(Qt::LeftButton, 60, y);
        state->MouseMove(60 + c.dx, y, true);
        state->MouseUp();
        const std::string name = std::string(c.mirrored ? "right" : "left") + " dx " + std::to_string(c.dx);
        EXPECT_EQ(state->Expanded, c.expandedAfter) << name;
        if (c.dx == 20) {
            EXPECT_EQ(clicks, std::vector<int>{1}) << "within 20 pixels the press stays a click";
            continue;
        }
        EXPECT_EQ(static_cast<int>(clicks.size()), c.fired) << name;
        if (c.fired == 1) {
            EXPECT_EQ(clicks[0], -1) << name;
        }
    }
}

TEST_F(PanelState, ARightButtonPressClicksNothing) {
    Make(false);
    state->MouseDown(Qt::RightButton, 20, 20);
    state->MouseUp();
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PanelState, DisabledKeysNeitherGlowNorClick) {
    Make(false);
    state->Buttons[1].Enabled = false;
    // A press on disabled key 1 neither lights it nor clicks it.
    state->MouseDown(Qt::LeftButton, 20, 4 + 46 + 10);
    state->MouseUp();
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(state->Buttons[1].Hot);
}

TEST_F(PanelState, HoverReportsEachChangeOnce) {
    Make(false);
    // MouseMove returns true only when the hot key changes: (10,10) enters key 0, and (12,11)
    // stays on it. ClearHot likewise reports a change only the first time.
    EXPECT_TRUE(state->MouseMove(10, 10, false));
    EXPECT_FALSE(state->MouseMove(12, 11, false));
    EXPECT_EQ(state->HotIndex, 0);
    EXPECT_TRUE(state->Buttons[0].ClearHot());
    EXPECT_FALSE(state->Buttons[0].ClearHot());
}

class PanelWidget : public EntryFixture {};

TEST_F(PanelWidget, MouseEventsReachTheStateAndTheBarWidthFollows) {
    props.ButtonHeight = 44;
    TMenuPanel panel(nullptr, false);
    panel.resize(120, 300);
    std::vector<int> clicks;
    panel.OnButtonClick = [&](TMenuPanel* p) { clicks.push_back(p->GetHotIndex()); };
    panel.show();
    const QPoint key2(20, 4 + 2 * 46 + 10);
    QTest::mouseMove(&panel, key2);
    QTest::mousePress(&panel, Qt::LeftButton, {}, key2);
    // The release is 10 pixels right and 100 down from the press, within the click limit, so key 2
    // is clicked through the widget's mouse events.
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, key2 + QPoint(10, 100));
    EXPECT_EQ(clicks, std::vector<int>{2});
    EXPECT_EQ(panel.State().DrawnCount(), 6);
    // Collapsing from code gives a 52-pixel bar and fires the click callback with no hot key.
    panel.SetExpanded(false);
    EXPECT_EQ(panel.GetBarWidth(), 52);
    EXPECT_EQ(clicks.back(), -1);
}

TEST_F(PanelWidget, TheRightPanelReadsRunInStandbyAndShowsServiceOnlyWhenAsked) {
    props.ButtonHeight = 44;
    TMenuPanel panel(nullptr, true);
    // The height of 8 × 46 + 8 leaves room for eight keys. IsStandby and ServiceKeyShown are read
    // when painting, so each render shows the current answers: Run while in standby, and the
    // eighth key only when service is shown.
    panel.resize(120, 8 * 46 + 8);
    bool standby = true;
    bool service = false;
    panel.IsStandby = [&] { return standby; };
    panel.ServiceKeyShown = [&] { return service; };
    QImage image(panel.size(), QImage::Format_RGB32);
    panel.render(&image);
    EXPECT_EQ(panel.State().Buttons[6].Caption, "Run");
    EXPECT_EQ(panel.State().DrawnCount(), 7);
    standby = false;
    service = true;
    panel.render(&image);
    EXPECT_EQ(panel.State().Buttons[6].Caption, "Standby");
    EXPECT_EQ(panel.State().DrawnCount(), 8);
}

// In Russian, every key's caption breaks between words only, each line within the room beside the icon,
// in the button font or the one-step smaller one; the two longest captions take two lines.
TEST_F(PanelWidget, RussianCaptionsBreakBetweenWords) {
    // A temporary registry, data folder and default startup flags give the language module its
    // non-English captions, which the ASSERT confirms.
    TempDir dir;
    ScopedRegistryPaths registry{dir / "machine.ini", dir / "user.ini"};
    ScopedDataFolderAt data{dir.Path()};
    ScopedStartupFlags flags{StartupFlags{}};
    TLangModule lang;
    ASSERT_FALSE(lang.EnglishOnly);
    const QFont font = MakeFont(props.GetButtonFontName(), props.GetButtonFontSize());
    const QFont smaller = MakeFont(props.GetButtonFontName(), props.GetButtonFontSize() - 1);
    std::map<std::string, TCaptionLines> seen;
    for (const bool right : {false, true}) {
        TMenuPanel panel(nullptr, right);
        panel.ServiceKeyShown = [] { return true; };
        panel.resize(panel.GetBarWidth(), 8 * (props.ButtonHeight + 2) + 8);
        QImage image(panel.size(), QImage::Format_RGB32);
        panel.render(&image);
        for (const TPaintButton& key : panel.State().Buttons) {
            ASSERT_FALSE(key.Rect.isEmpty()) << key.Caption;
            // The room for text is the key width minus the icon square (ButtonHeight) and the
            // spacing, plus one.
            const int width = key.Rect.width() - props.ButtonHeight - props.Spacing + 1;
            const QString caption = QString::fromStdString(key.Caption);
            const TCaptionLines lines = BreakCaption(font, smaller, width, caption);
            const QFontMetrics fm(lines.Font);
            EXPECT_LE(fm.horizontalAdvance(lines.First), width) << key.Caption;
            EXPECT_LE(fm.horizontalAdvance(lines.Second), width) << key.Caption;
            // Rejoining the two lines with one space must give back the caption, so no line can
            // split a word.
            const QString joined = lines.Second.isEmpty() ? lines.First : lines.First + ' ' + lines.Second;
            EXPECT_EQ(joined.toStdString(), key.Caption) << "whole words on each line";
            EXPECT_TRUE(lines.Font.pixelSize() == font.pixelSize() ||
                        lines.Font.pixelSize() == smaller.pixelSize());
            // Captions shared by both panels are kept from their first occurrence only.
            seen.emplace(key.Caption, lines);
        }
    }
    // The two longest captions must take two lines, broken at the word boundary shown.
    ASSERT_EQ(seen.count("Параметры рефлектометрии"), 1u);
    EXPECT_EQ(seen["Параметры рефлектометрии"].Second.toStdString(), "рефлектометрии");
    ASSERT_EQ(seen.count("Дежурный режим"), 1u);
    EXPECT_EQ(seen["Дежурный режим"].First.toStdString(), "Дежурный");
}

} // namespace
} // namespace zorvat::test
