// The menu keys' actions in the demo program: the marker list, the numbered screenshot, standby and run,
// the system dialog's exit, and the remote mode that takes the mouse from the charts and menus.
#include "AppTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "app/MenuPanels.h"
#include "automation/ScpiNode.h"
#include "controls/LbButton.h"
#include "dialogs/DialogBase.h"
#include "dialogs/MarkerListFrm.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace zorvat::test {
namespace {

class MenuActions : public ProgramFixture {
protected:
    // Sweeping on hold after one sweep.
    void ToHold() {
        // Inside a helper, a failed ASSERT returns only from the helper, so the calling test goes
        // on after a timeout here. The waits are 10 seconds to connect and 20 seconds for the
        // single sweep to fall back to Hold.
        ASSERT_TRUE(WaitFor([] { return GetScanner()->IsConnected(); }, 10000)) << "the demo instrument";
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
        ASSERT_TRUE(
            WaitFor([] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 20000));
    }
};

TEST_F(MenuActions, TheMarkerKeyOpensTheMarkerListModallyOnTheActiveTrace) {
    StartWindow();
    TMenuPanel& left = *Main().GetLeftPanel();
    ASSERT_TRUE(left.State().Buttons[3].Enabled);
    bool wasListModal = false;
    // The handler runs on the next modal window. Anything other than the marker list is closed so
    // the test cannot hang; the list gets two Add presses and then Ok.
    WhenModal([&](QWidget* modal) {
        auto* list = dynamic_cast<TMarkerListFrm*>(modal);
        wasListModal = list != nullptr;
        if (list == nullptr) {
            modal->close();
            return;
        }
        for (const char* key : {"btAddMarker", "btAddMarker", "btOk"})
            QTest::mousePress(list->GetButton(key), Qt::LeftButton);
    });
    ClickMenuKey(left, 3);
    EXPECT_TRUE(wasListModal);
    // The two markers exist once the modal has returned, so each Add acted directly on the active
    // trace.
    EXPECT_EQ(ActiveMarkers().GetMarkerCount(), 2) << "the list's actions took effect at once";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the list is closed and freed";
}

TEST_F(MenuActions, TheScreenShotKeyWritesTheNextNumberAndReportsAFailureWithThePanelHidden) {
    StartWindow();
    TMenuPanel& left = *Main().GetLeftPanel();
    namespace fs = std::filesystem;
    const fs::path image = fs::path(data.Path()) / "Image";
    fs::create_directories(image);
    // A numbered file and one with a non-numeric name are planted. The next picture must be 00008:
    // one past the highest number, with the non-numeric name ignored.
    std::ofstream(image / "scr00007.png") << "x";
    std::ofstream(image / "scrABCDE.png") << "x";

    ClickMenuKey(left, 6);
    EXPECT_TRUE(fs::is_regular_file(image / "scr00008.png"));
    EXPECT_GT(fs::file_size(image / "scr00008.png"), 8u) << "a real picture";
    EXPECT_FALSE(Main().IsStatusShown(TStatusPanel::SaveScreen));
    EXPECT_TRUE(reported.empty());

    // A file where the folder belongs: the picture cannot be written.
    fs::remove_all(image);
    // A plain file named Image sits where the folder should be, so the picture cannot be written.
    // The save panel must still end up hidden, and exactly one message must be reported.
    std::ofstream(fs::path(data.Path()) / "Image") << "a file where the folder belongs";
    ClickMenuKey(left, 6);
    EXPECT_FALSE(Main().IsStatusShown(TStatusPanel::SaveScreen)) << "hidden after the failure too";
    ASSERT_EQ(reported.size(), 1u) << "the failure is a message, not silence";
}

TEST_F(MenuActions, RunOnHoldLeavesStandbyTakesExactlyOneSweepAndHoldsAgain) {
    StartWindow();
    ToHold();
    TMenuPanel& right = *Main().GetRightPanel();
    TScanner* scanner = GetScanner();

    // From hold, the first press of key 6 puts the scanner into standby at once and shows Standby
    // in the trigger panel.
    ClickMenuKey(right, 6);
    EXPECT_TRUE(scanner->IsStandby()) << "standby counts at once";
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(Main().GetStatusText(TStatusPanel::Trigger), "Standby");

    // CountSweeps starts a counter that the wait reads through the reference. The second press
    // wakes the scanner, allows one sweep and falls back to hold; the 300 ms pause shows that no
    // second sweep follows.
    int& count = CountSweeps();
    ClickMenuKey(right, 6);
    ASSERT_TRUE(WaitFor([&] { return count >= 1; }, 20000)) << "one sweep after the wake-up pause";
    EXPECT_FALSE(scanner->IsStandby());
    ASSERT_TRUE(WaitFor([] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(count, 1) << "exactly one sweep, then hold";
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
}

TEST_F(MenuActions, RunWhileContinuousResumesSweeping) {
    StartWindow();
    ASSERT_TRUE(WaitFor([] { return GetScanner()->IsConnected(); }, 10000));
    ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::kTriggerContinuous);
    TMenuPanel& right = *Main().GetRightPanel();
    // The same key works from continuous mode: standby stops sweeping, checked over 200 ms, and
    // the second press resumes continuous sweeping with at least two more sweeps.
    ClickMenuKey(right, 6);
    ASSERT_TRUE(GetScanner()->IsStandby());
    int& count = CountSweeps();
    QTest::qWait(200);
    EXPECT_EQ(count, 0) << "nothing sweeps in standby";
    ClickMenuKey(right, 6);
    ASSERT_TRUE(WaitFor([&] { return count >= 2; }, 20000)) << "continuous sweeping again";
    EXPECT_EQ(ScannerModule->TriggerMode, TScannerModule::kTriggerContinuous);
}

TEST_F(MenuActions, TheSystemDialogsExitClosesTheWindowAndRunsTheShutdownOnce) {
    StartWindow();
    TMenuPanel& right = *Main().GetRightPanel();
    ASSERT_TRUE(right.State().Buttons[5].Enabled) << "the program installs the system dialog";

    int saves = 0;
    Main().SetAutosave(true);
    // Autosave is on and StateSaver counts saves, so the shutdown's save can be counted.
    Main().StateSaver = [&](const std::string&) { ++saves; };
    // The real dialog: it follows the trigger status while open and gives the slot back on Ok.
    bool followed = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogBase*>(modal);
        ASSERT_NE(dialog, nullptr);
        // While the dialog is open, OnTriggerChange must be installed; it is sampled here and then
        // Ok is pressed two pixels inside the button.
        followed = static_cast<bool>(Main().OnTriggerChange);
        QTest::mousePress(dialog->GetButton("btOk"), Qt::LeftButton, {}, QPoint(2, 2));
    });
    ClickMenuKey(right, 5);
    EXPECT_TRUE(followed);
    EXPECT_FALSE(Main().OnTriggerChange) << "given back on Ok";
    EXPECT_FALSE(Main().IsShutdownDone()) << "closed normally: the program goes on";
    EXPECT_TRUE(Main().isVisible());

    WhenModal([](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogBase*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mousePress(dialog->GetButton("btExit"), Qt::LeftButton, {}, QPoint(2, 2));
    });
    // The second opening presses Exit instead. This runs the shutdown, which hides the window and
    // saves once; afterwards reset() must not save again.
    ClickMenuKey(right, 5);
    EXPECT_FALSE(Main().OnTriggerChange) << "given back on the exit";
    EXPECT_TRUE(Main().IsShutdownDone());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(saves, 1) << "the autosave of the shutdown";
    program.reset();
    EXPECT_EQ(saves, 1) << "the shutdown ran once";
}

TEST_F(MenuActions, WithoutASystemDialogTheKeyIsDisabled) {
    StartWindow();
    TMenuPanel& right = *Main().GetRightPanel();
    int shown = 0;
    // The installed dialog is only counted; its return value is not inspected by this test.
    Main().SetSystemDialog([&] {
        ++shown;
        return 2;
    });
    ClickMenuKey(right, 5);
    EXPECT_EQ(shown, 1);
    // Removing the dialog disables key 5, and a further click leaves the count at 1.
    Main().SetSystemDialog(nullptr);
    EXPECT_FALSE(right.State().Buttons[5].Enabled);
    ClickMenuKey(right, 5);
    EXPECT_EQ(shown, 1);
}

TEST_F(MenuActions, TheServiceKeyOpensTheMenuOfTheStartupSwitchAndOnlyInThoseModes) {
    const struct {
        const char* words;
        const char* menu; // null: no key
    } cases[] = {
        {"zorvat DemoMode English EnableService", "ServiceFrm"},
        {"zorvat DemoMode English FactoryMode", "FactoryFrm"},
        {"zorvat DemoMode English FactoryMode EnableService", "ServiceFrm"},
        {"zorvat DemoMode English", nullptr},
    };
    for (const auto& c : cases) {
        StartWindow(c.words);
        TMenuPanel& right = *Main().GetRightPanel();
        // Without a service switch, the right panel draws seven keys and key 7 is off. With one,
        // an eighth key opens the named menu, and EnableService wins when both switches are given.
        // Escape closes the menu so the click returns.
        if (c.menu == nullptr) {
            EXPECT_EQ(right.State().DrawnCount(), 7) << c.words;
            EXPECT_FALSE(right.State().Buttons[7].Enabled) << c.words;
        } else {
            ASSERT_EQ(right.State().DrawnCount(), 8) << c.words;
            ASSERT_TRUE(right.State().Buttons[7].Enabled) << c.words;
            std::string opened;
            WhenModal([&](QWidget* modal) {
                opened = modal->objectName().toStdString();
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            ClickMenuKey(right, 7);
            EXPECT_EQ(opened, c.menu) << c.words;
        }
        program.reset();
    }
}

TEST_F(MenuActions, RemoteModeLocksChartsAndMenusUntilLocal) {
    StartWindow();
    QWidget* locked[] = {Main().GetGraphArea(), Main().GetLeftBar(), Main().GetRightBar()};
    auto enabled = [&] {
        std::vector<bool> out;
        for (QWidget* w : locked)
            out.push_back(w->isEnabled());
        return out;
    };
    const std::vector<bool> all(3, true);
    const std::vector<bool> none(3, false);
    EXPECT_EQ(Main().GetRemoteMode(), 0);
    EXPECT_EQ(enabled(), all);

    // The automation client's words reach this window.
    ScpiCall(ScpiPath({{"SYSTem"}}), "RWLock");
    EXPECT_EQ(Main().GetRemoteMode(), 2);
    EXPECT_EQ(enabled(), none);
    Main().SetRemoteMode(1);
    EXPECT_EQ(Main().GetRemoteMode(), 1);
    EXPECT_EQ(enabled(), none) << "2 then 1: still locked";
    // The same mode again touches nothing: a control enabled meanwhile stays so.
    Main().GetLeftBar()->setEnabled(true);
    Main().SetRemoteMode(1);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
    Main().GetLeftBar()->setEnabled(false);

    // A locked key takes no click.
    int before = ActiveMarkers().GetCount();
    ClickMenuKey(*Main().GetLeftPanel(), 3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ActiveMarkers().GetCount(), before);

    // Mode 7 is stored, but the widgets keep their current state, here all disabled. Only LOCal or
    // a preset restores them.
    Main().SetRemoteMode(7);
    EXPECT_EQ(Main().GetRemoteMode(), 7);
    EXPECT_EQ(enabled(), none) << "an unknown mode is stored without effect";
    ScpiCall(ScpiPath({{"SYSTem"}}), "LOCal");
    EXPECT_EQ(enabled(), all);

    Main().SetRemoteMode(1);
    Main().Preset();
    EXPECT_EQ(Main().GetRemoteMode(), 0) << "a preset returns to local";
    EXPECT_EQ(enabled(), all);
}

} // namespace
} // namespace zorvat::test
