// The right menu's "Trace" and "Channels" keys in the demo program: the trace list runs modally on the
// active channel, and the layout popup shows without waiting, sets the window's layout and goes when the
// main window is activated again.
#include "AppTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/ChannelListUnit.h"
#include "dialogs/TraceListUnit.h"
#include "model/MeasureList.h"
#include "model/RangeViewFrame.h"

#include <QApplication>
#include <QPointer>

namespace zorvat::test {
namespace {

class ChannelTraceKeys : public ProgramFixture {};

TEST_F(ChannelTraceKeys, TheTraceKeyRunsTheTraceListOnTheActiveChannel) {
    StartWindow();
    TMenuPanel& right = *Main().GetRightPanel();
    ASSERT_TRUE(right.State().Buttons[3].Enabled);
    bool sawList = false;
    Repeat(
        [&] {
            auto* list = dynamic_cast<TTraceListFrm*>(QApplication::activeModalWidget());
            if (list == nullptr)
                return false;
            sawList = true;
            for (const char* key : {"btAddTrace", "btAddTrace", "btOk"})
                QTest::mousePress(list->GetButton(key), Qt::LeftButton);
            return true;
        },
        5000);
    ClickMenuKey(right, 3);
    EXPECT_TRUE(sawList);
    EXPECT_EQ(Main().GetActiveView()->GetMeasureList().GetCount(), 3) << "the list's actions took effect";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "closed and freed";
}

TEST_F(ChannelTraceKeys, TheChannelsKeyShowsThePopupWhichSetsFourChannelsAndGoesWithTheWindowsActivation) {
    StartWindow();
    TMainFrm& main = Main();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TMenuPanel& right = *main.GetRightPanel();
    ASSERT_TRUE(right.State().Buttons[2].Enabled);
    ClickMenuKey(right, 2);
    // The dialog classes have no meta-object of their own: found by name, told apart by dynamic_cast.
    QPointer<TChannelListFrm> popup =
        dynamic_cast<TChannelListFrm*>(main.findChild<QWidget*>(QStringLiteral("ChannelListFrm")));
    ASSERT_FALSE(popup.isNull()) << "shown without waiting";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.data()));

    QTest::mousePress(popup->GetButton("btThreeChannel"), Qt::LeftButton);
    EXPECT_EQ(main.GetChannelLayout(), 5);
    EXPECT_EQ(main.GetChannelCount(), 4);
    EXPECT_EQ(main.GetLayoutViewCount(), 4);

    main.activateWindow();
    EXPECT_TRUE(WaitFor([&] { return popup.isNull(); }, 2000)) << "freed once the main window is active";
}

} // namespace
} // namespace zorvat::test
