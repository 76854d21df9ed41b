// The shared dialog base: closing by Ok (modal and not), Escape through the hidden escape button,
// release on deactivation, the keypad only while UseDigitalPanel is set, the dialog out of sight while
// a pick list runs and back whatever the list does, and hooks put back on every way out.
#include "controls/EntryTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/DialogBase.h"
#include "model/Range.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

namespace zorvat::test {
namespace {

// A dialog of one toggle, one keypad field, one pick list and Ok, over the active channel's range.
class ProbeDialog : public TDialogBase {
public:
    // Each control is created under its object name, which the tests and PanelText use to find it.
    // Init comes last, after every control and press handler exists.
    explicit ProbeDialog(QWidget* owner = nullptr) : TDialogBase(owner, "ProbeDialog", "Probe", true) {
        pnAverage = AddCaption("pnAverage", "Averaging");
        pnAverageValue = AddValue("pnAverageValue");
        pnFactor = AddCaption("pnFactor", "Averaging Factor");
        pnFactorValue = AddValue("pnFactorValue");
        pnIFBW = AddCaption("pnIFBW", "IFBW");
        pnIFBWValue = AddValue("pnIFBWValue");
        btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
        btOk->SetDefault(true);
        // Flips averaging on the active channel's range. With no range nothing changes, but the
        // fields are still redrawn.
        OnPress(pnAverageValue, [this] {
            if (TRange* r = Range())
                r->SetAverageEnabled(!r->GetAverageEnabled());
            UpdateValues();
        });
        // The keypad reads the factor through the getter, which gives 0 when there is no range,
        // and the setter truncates the typed double to an int32. A later test types 1500 and gets
        // back 999, so that limit is applied outside this setter.
        OnPress(pnFactorValue, [this] {
            OpenKeypad(
                5, 0, [this] { return Range() != nullptr ? Range()->GetAverageFactor() : 0.0; },
                [this](double v) {
                    if (TRange* r = Range())
                        r->SetAverageFactor(static_cast<std::int32_t>(v));
                });
        });
        OnPress(pnIFBWValue, [this] { PickIFBW(); });
        Init();
    }
    void PickIFBW() { OpenPickList(TPickListKind::IFBW); }
    // Empty text in both fields stands for no range.
    void UpdateValues() override {
        ++Updates;
        const TRange* r = Range();
        ShowValue(pnAverageValue, r != nullptr ? OnOffText(r->GetAverageEnabled()) : "");
        ShowValue(pnFactorValue, r != nullptr ? std::to_string(r->GetAverageFactor()) : "");
    }
    // The layout has five rows: the top panel, the averaging caption and value sharing row 1, then
    // factor, IFBW and Ok. QRect right() and bottom() are inclusive, so adding 1 turns them into
    // the far edges the layout call takes.
    void ArrangeControls() override {
        const TDialogRows rows = ApplyMetrics();
        setFixedSize(rows.Width, rows.Height(5));
        TopPanel->setGeometry(rows.Row(0));
        LayoutCaptionValuePanels(*pnAverage, *pnAverageValue, rows.Row(1).left(), rows.Row(1).top(),
                                 rows.Row(1).right() + 1, rows.Row(1).bottom() + 1);
        pnFactorValue->setGeometry(rows.Row(2));
        pnIFBWValue->setGeometry(rows.Row(3));
        btOk->setGeometry(rows.Row(4));
    }
    int Updates = 0;
    QLabel *pnAverage, *pnAverageValue, *pnFactor, *pnFactorValue, *pnIFBW, *pnIFBWValue;
    TLbButton* btOk;
};

class DialogBaseFixture : public EntryFixture {
protected:
    TRange& range() { return view().GetChannelRange(); }
    static void Press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2)); }
};

// Row k starts at s + k(h + s), so row 2 is at 6 + 2·36 = 78, with width 312 − 2·6 = 300. The
// halves split that width less one gap, (300 − 6) / 2 = 147, and the right half starts at 6 + 147
// + 6 = 159. Height(n) is n rows and n + 1 gaps: 8·30 + 9·6 = 294.
TEST_F(DialogBaseFixture, RowsFollowTheMetrics) {
    const TDialogRows rows{6, 30, 312};
    EXPECT_EQ(rows.Row(0), QRect(6, 6, 300, 30));
    EXPECT_EQ(rows.Row(2), QRect(6, 2 * 30 + 3 * 6, 300, 30));
    EXPECT_EQ(rows.Left(3), QRect(6, 3 * 30 + 4 * 6, 147, 30));
    EXPECT_EQ(rows.Right(3), QRect(159, 3 * 30 + 4 * 6, 147, 30));
    EXPECT_EQ(rows.Height(8), 9 * 6 + 8 * 30);
}

// The averaging toggle is pressed before each way out and must survive Escape as well as Ok:
// closing never rolls back a change.
TEST_F(DialogBaseFixture, ModalDialogEndsWithOneOnOkAndTwoOnEscapeEnterDoesNothing) {
    struct Case {
        const char* name;
        std::function<void(ProbeDialog&)> act;
        int result;
    };
    const Case cases[] = {
        {"Ok press", [](ProbeDialog& d) { Press(d.btOk); }, 1},
        {"Escape", [](ProbeDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"Escape on a value field", [](ProbeDialog& d) { QTest::keyClick(d.pnFactorValue, Qt::Key_Escape); },
         2},
        {"Enter, then Escape",
         [](ProbeDialog& d) {
             QTest::keyClick(&d, Qt::Key_Return);
             EXPECT_TRUE(d.isVisible()) << "Enter clicks Ok, which acts on press only";
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         2},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        range().SetAverageEnabled(false);
        // exec blocks in its own event loop, so the presses are queued on a zero timer to run
        // inside it.
        QTimer::singleShot(0, &dialog, [&] {
            Press(dialog.pnAverageValue);
            c.act(dialog);
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
        EXPECT_TRUE(range().GetAverageEnabled()) << c.name << ": the change made stays";
    }
}

// A dialog shown with ShowWithoutWaiting frees itself. Deletion is deferred, so the posted
// DeferredDelete events are flushed before each QPointer is checked.
TEST_F(DialogBaseFixture, ShownWithoutWaitingItFreesItselfOnOkAndOnDeactivation) {
    QPointer<ProbeDialog> first(new ProbeDialog);
    first->ShowWithoutWaiting();
    Press(first->btOk);
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    QPointer<ProbeDialog> second(new ProbeDialog);
    second->ShowWithoutWaiting();
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "another window became active";

    ProbeDialog owned; // its opener owns it: deactivation closes it and frees nothing
    owned.show();
    owned.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owned));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(owned.isVisible());
    EXPECT_TRUE(owned.IsReleased());

    // A modal dialog ignores deactivation. The timer then ends it through the escape button, and
    // exec reports 2.
    ProbeDialog modal;
    QTimer::singleShot(0, &modal, [&] {
        other.activateWindow();
        QTest::qWait(5);
        EXPECT_TRUE(modal.isVisible()) << "a modal dialog stays";
        modal.EscapeButtonClick();
    });
    EXPECT_EQ(modal.exec(), 2);
}

// With UseDigitalPanel off the press opens no keypad at all. With it on, one modal keypad of unit
// kind 5 opens and answers 1500, which is stored and shown as 999.
TEST_F(DialogBaseFixture, KeypadOnlyWithTheDigitalPanelAndTheFieldShowsTheClampedValue) {
    ProbeDialog dialog;
    dialog.show();
    popups.KeypadAnswer = 1500;
    props.UseDigitalPanel = false;
    Press(dialog.pnFactorValue);
    EXPECT_TRUE(popups.Keypads.empty());
    props.UseDigitalPanel = true;
    Press(dialog.pnFactorValue);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.Keypads[0].UnitKind, 5);
    EXPECT_TRUE(popups.Keypads[0].Modal);
    EXPECT_EQ(range().GetAverageFactor(), 999);
    EXPECT_EQ(dialog.PanelText("pnFactorValue"), " 999");
}

// Answers a pick list after checking that its opener is out of sight; may throw instead.
class ConcealCheckingPopups : public RecordingPopups {
public:
    // Notes whether the opener was visible at the moment the list opened; with no opener set, this
    // reads as not visible.
    int OpenPickList(const TPickListRequest& request) override {
        PickLists.push_back(request);
        OpenerVisible = Opener != nullptr && Opener->isVisible();
        if (Throw)
            throw std::runtime_error("pick list failed");
        return 1;
    }
    QWidget* Opener = nullptr;
    bool OpenerVisible = true;
    bool Throw = false;
};

TEST_F(DialogBaseFixture, PickListRunsWithTheDialogHiddenAndTheModalRunGoesOn) {
    // The test runs twice, once with the list answering and once with it throwing, to show that
    // the dialog comes back either way.
    for (bool fails : {false, true}) {
        ConcealCheckingPopups lists;
        ScopedPopupFactory scoped(lists);
        ProbeDialog dialog;
        lists.Opener = &dialog;
        lists.Throw = fails;
        bool visibleAfter = false;
        QTimer::singleShot(0, &dialog, [&] {
            // Called, not pressed, when it throws: an exception through Qt's own event delivery leaves
            // Qt's state behind, which the leak check would count.
            if (!fails)
                Press(dialog.pnIFBWValue);
            else
                EXPECT_THROW(dialog.PickIFBW(), std::runtime_error);
            // This is read in the same callback right after the list returns or throws, so it
            // shows the state the pick list left behind.
            visibleAfter = dialog.isVisible();
            // Ok is queued on a further zero timer. exec then returns 1, which proves that hiding
            // the dialog did not end the modal run.
            QTimer::singleShot(0, &dialog, [&] { Press(dialog.btOk); });
        });
        EXPECT_EQ(dialog.exec(), 1) << "the modal run outlives the hidden spell; fails " << fails;
        ASSERT_EQ(lists.PickLists.size(), 1u);
        EXPECT_EQ(lists.PickLists[0].Kind, TPickListKind::IFBW);
        EXPECT_FALSE(lists.OpenerVisible) << "out of sight while the list runs";
        EXPECT_TRUE(visibleAfter) << "shown again; fails " << fails;
    }
}

// The dialog must reappear at the position it had before the pick list hid it.
TEST_F(DialogBaseFixture, ADialogBackFromAListStandsWhereItWasAndAsksToStayThere) {
    ProbeDialog dialog;
    dialog.show();
    // Placed by the window system, as a window manager places a new window: the program never asked.
    dialog.windowHandle()->setPosition(210, 130);
    QCoreApplication::processEvents();
    const QPoint place = dialog.pos();
    ASSERT_EQ(place, QPoint(210, 130));
    dialog.PickIFBW();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pos(), place);
    // Asked for: a window manager would otherwise place the window afresh when it is mapped again.
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_Moved));
}

TEST(DialogHooks, PreviousHandlerIsBackAfterEveryScope) {
    std::function<void()> slot = [] {};
    int previousCalls = 0;
    slot = [&previousCalls] { ++previousCalls; };
    int refreshes = 0;
    TEventHook hook;
    // Install swaps in the new handler and hands back the old one, and Restore puts a handler
    // back. The thrown exception leaves the first scope early, and the old handler must still
    // return.
    hook.Install = [&slot](std::function<void()> handler) { return std::exchange(slot, std::move(handler)); };
    hook.Restore = [&slot](std::function<void()> handler) { slot = std::move(handler); };
    try {
        TScopedEventHook scoped(hook, [&refreshes] { ++refreshes; });
        slot();
        EXPECT_EQ(refreshes, 1);
        throw std::runtime_error("a fake fails");
    } catch (const std::runtime_error&) {
    }
    slot();
    EXPECT_EQ(previousCalls, 1) << "the previous handler again";
    {
        // TScopedSlot does the same directly on a std::function slot, without an install and
        // restore pair.
        TScopedSlot<std::function<void()>> scoped(slot, [&refreshes] { ++refreshes; });
        slot();
        EXPECT_EQ(refreshes, 2);
    }
    slot();
    EXPECT_EQ(previousCalls, 2);
    // This hook has neither Install nor Restore set; the test needs only that building and
    // destroying the scope does not fail.
    TScopedEventHook none(TEventHook{}, [] {});
}

} // namespace
} // namespace zorvat::test
