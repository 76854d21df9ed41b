// The menu panels in the main window: keys with an action click it, keys without one are disabled, and a
// drag narrows the bar and gives the graph area the room.
#include "AppTestSupport.h"
#include "controls/EntryTestSupport.h"

#include "app/MenuPanels.h"

#include <QTest>

namespace zorvat::test {
namespace {

class MainPanels : public ProgramFixture {};

// The scoped factory sends each popup the panel opens into popups, so the click on key 0 can be
// checked as one recorded measure pick list instead of a window on screen.
TEST_F(MainPanels, KeysOpenTheirMenusOrStayDisabledAndDragsResizeTheBar) {
    StartWindow();
    RecordingPopups popups;
    ScopedPopupFactory scoped(popups);
    TMenuPanel& left = *Main().GetLeftPanel();
    ASSERT_EQ(left.parentWidget(), Main().GetLeftBar());
    EXPECT_EQ(left.size(), Main().GetLeftBar()->size());
    EXPECT_TRUE(left.State().Buttons[0].Enabled);
    EXPECT_FALSE(left.State().Buttons[4].Enabled) << "no analysis dialog yet";

    // The pitch is the vertical step from one key to the next, so key0 plus four pitches lands on
    // key 4, the key found disabled above.
    const int pitch = left.State().Buttons[1].Rect.top() - left.State().Buttons[0].Rect.top();
    const QPoint key0 = left.State().Buttons[0].Rect.center();
    // The move comes before each click so the panel has a hot key under the pointer when the
    // release arrives.
    QTest::mouseMove(&left, key0);
    QTest::mouseClick(&left, Qt::LeftButton, {}, key0);
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::Measure);
    EXPECT_FALSE(popups.PickLists[0].Modal);
    const QPoint key1 = key0 + QPoint(0, 4 * pitch);
    QTest::mouseMove(&left, key1);
    QTest::mouseClick(&left, Qt::LeftButton, {}, key1);
    EXPECT_EQ(popups.PickLists.size(), 1u) << "a disabled key clicks nothing";

    const int wide = Main().GetLeftBar()->width();
    QTest::mousePress(&left, Qt::LeftButton, {}, key1);
    // The move event is built by hand so that it carries the held left button; 25 pixels is past
    // the 20-pixel limit within which a press still counts as a click.
    QMouseEvent drag(QEvent::MouseMove, QPointF(key1 - QPoint(25, 0)), left.mapToGlobal(QPointF(key1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&left, &drag);
    QTest::mouseRelease(&left, Qt::LeftButton, {}, key1 - QPoint(25, 0));
    EXPECT_FALSE(left.GetExpanded());
    EXPECT_EQ(Main().GetLeftBar()->width(), MenuBarWidth(false));
    EXPECT_LT(Main().GetLeftBar()->width(), wide);
    // The graph area starts exactly where the narrowed left bar ends, so it takes the room the bar
    // gave up.
    EXPECT_EQ(Main().GetGraphArea()->x(), Main().GetLeftBar()->width());
}

} // namespace
} // namespace zorvat::test
