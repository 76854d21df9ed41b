// Dialogs that step aside for a child dialog or list, run from their menu keys as the program runs them:
// the child closes with Ok or with Escape, and the dialog is back, still the window of the modal run, at
// the place it had and refreshed; after its own Ok the main window takes a window-system click again.
#include "app/AppTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "app/MenuPanels.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "dialogs/MarkerListFrm.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <array>
#include <vector>

namespace zorvat::test {
namespace {

// One step into a dialog: the menu key that opens the first one, or a control pressed in the dialog
// before, and the name of the modal window that comes up.
struct Step {
    const char* press; // a button or panel of the previous dialog; null for the first step
    const char* dialog;
};

class ChildDialogs : public ProgramFixture {
protected:
    // A press on a dialog's button or panel, as the user's mouse.
    static void Press(QWidget* dialog, const char* name) {
        QWidget* control = dialog->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(2, 2));
    }
    // Ok (the given button) of a dialog still in its modal run, from that run's event loop; reports
    // whether the dialog was still there and the modal window then.
    static void OkLater(QWidget* dialog, const char* ok, bool& stillRunning) {
        QPointer<QWidget> alive(dialog);
        QTimer::singleShot(0, [alive, ok, &stillRunning] {
            stillRunning = alive && alive->isVisible() && QApplication::activeModalWidget() == alive;
            if (alive)
                Press(alive, ok);
        });
    }
    // A click through the window system on a left menu key: the Average key, whose dialog then opens.
    bool WindowSystemClickOpensAverage() {
        TMenuPanel& panel = *Main().GetLeftPanel();
        QWindow* window = Main().windowHandle();
        if (window == nullptr)
            return false;
        const QPoint at = panel.mapTo(&Main(), panel.State().Buttons[2].Rect.center());
        bool opened = false;
        WhenModal("AveragingFrm", [&opened](QWidget* dialog) {
            opened = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        WaitFor([&opened] { return opened; }, 2500);
        return opened;
    }
    // A place the program did not ask for, as a window manager gives one.
    static void PlaceAsTheWindowSystemWould(QWidget& dialog, QPoint place) {
        if (QWindow* window = dialog.windowHandle())
            window->setPosition(place);
        QCoreApplication::processEvents();
    }
};

// What one run saw.
struct Seen {
    bool childOpened = false;
    bool hiddenMeanwhile = false;
    bool backInFront = false;
    bool samePlace = false;
    bool stillRunning = false;
};

TEST_F(ChildDialogs, TheMarkerListComesBackRefreshedAfterEachOfItsDialogsAndThenLetsTheWindowGo) {
    StartWindow();
    ASSERT_TRUE(ActiveMarkers().AddMarker());
    const struct {
        const char* button;
        const char* dialog;
    } cases[] = {
        {"btSearch", "MarkerSearchFrm"},
        {"btProperties", "MarkerPropertiesFrm"},
        {"btMath", "MarkerMathFrm"},
    };
    for (const auto& c : cases) {
        for (const bool escape : {false, true}) {
            const std::string name = std::string(c.button) + (escape ? " closed by Escape" : " closed by Ok");
            Seen seen;
            int rowsShown = -1;
            WhenModal("MarkerListFrm", [&](QWidget* widget) {
                auto* list = static_cast<TMarkerListFrm*>(widget);
                PlaceAsTheWindowSystemWould(*list, QPoint(150, 90));
                const QPoint place = list->pos();
                WhenModal(c.dialog, [&](QWidget* child) {
                    seen.childOpened = true;
                    seen.hiddenMeanwhile = !list->isVisible();
                    ActiveMarkers().AddMarker(); // the list must show it afterwards
                    if (escape)
                        QTest::keyClick(child, Qt::Key_Escape);
                    else
                        Press(child, "btOk");
                });
                Press(list, c.button);
                seen.backInFront = list->isVisible() && QApplication::activeModalWidget() == list;
                seen.samePlace = list->pos() == place;
                rowsShown = list->Grid()->rowCount();
                OkLater(list, "btOk", seen.stillRunning);
            });
            ClickMenuKey(*Main().GetLeftPanel(), 3);
            EXPECT_TRUE(seen.childOpened) << name;
            EXPECT_TRUE(seen.hiddenMeanwhile) << name;
            EXPECT_TRUE(seen.backInFront) << name;
            EXPECT_TRUE(seen.samePlace) << name;
            EXPECT_EQ(rowsShown, ActiveMarkers().GetMarkerCount()) << name << ": refreshed";
            EXPECT_TRUE(seen.stillRunning) << name << ": the list's own run goes on until its Ok";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
            EXPECT_TRUE(WindowSystemClickOpensAverage()) << name << ": the main window takes clicks";
        }
    }
}

// Every other dialog that hides for a child, reached from its menu key through the steps given.
TEST_F(ChildDialogs, DialogsThatHideForAChildComeBackInTheirRunAndPlace) {
    const char* const kDemo = "zorvat DemoMode English";
    const struct {
        const char* words;
        bool right;
        int key;
        std::vector<Step> steps; // the last one is the dialog under test
        const char* opener;
        const char* child;
        const char* childOk;
        const char* childCancel; // pick lists and table editors ignore Escape: their Cancel button
    } cases[] = {
        // clang-format off
        {kDemo, true, 0, {{nullptr, "FreqDistFrm"}}, "pnSweepTypeValue", "PickList", "btApply", "btCancel"},
        {kDemo, true, 4, {{nullptr, "DTFSettingsFrm"}}, "pnCableValue", "CableEditFrm", "btApply", "btCancel"},
        {kDemo, true, 5, {{nullptr, "SystemFrm"}}, "btDisplay", "DisplayFrm", "btOk", nullptr},
        {"zorvat DemoMode English EnableService", true, 7, {{nullptr, "ServiceFrm"}}, "btFactoryCal",
         "SystemCalFrm", "btOk", nullptr},
        {kDemo, false, 3, {{nullptr, "MarkerListFrm"}, {"btSearch", "MarkerSearchFrm"}}, "btSearchReak",
         "SearchPeakFrm", "btOk", nullptr},
        // clang-format on
    };
    for (const auto& c : cases) {
        StartWindow(c.words);
        ASSERT_TRUE(ActiveMarkers().AddMarker());
        const Step& last = c.steps.back();
        for (const bool escape : {false, true}) {
            const std::string name =
                std::string(last.dialog) + (escape ? ", child cancelled" : ", child closed by Ok");
            Seen seen;
            std::array<bool, 4> outerRunning{}; // the dialogs on the way, still running when closed
            ASSERT_LE(c.steps.size(), outerRunning.size());
            // The dialog under test: its child opens, closes, and the dialog closes with Ok afterwards.
            std::function<void(QWidget*)> test = [&](QWidget* dialog) {
                PlaceAsTheWindowSystemWould(*dialog, QPoint(160, 100));
                const QPoint place = dialog->pos();
                WhenModal(c.child, [&, dialog](QWidget* child) {
                    seen.childOpened = true;
                    seen.hiddenMeanwhile = !dialog->isVisible();
                    if (!escape)
                        Press(child, c.childOk);
                    else if (c.childCancel != nullptr)
                        Press(child, c.childCancel);
                    else
                        QTest::keyClick(child, Qt::Key_Escape);
                });
                Press(dialog, c.opener);
                seen.backInFront = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
                seen.samePlace = dialog->pos() == place;
                OkLater(dialog, "btOk", seen.stillRunning);
            };
            // The dialogs on the way open the next one and close with Ok once it has closed.
            for (std::size_t i = c.steps.size() - 1; i > 0; --i) {
                test = [&, i, next = std::move(test)](QWidget* dialog) {
                    WhenModal(c.steps[i].dialog, next);
                    Press(dialog, c.steps[i].press);
                    OkLater(dialog, "btOk", outerRunning[i - 1]);
                };
            }
            WhenModal(c.steps[0].dialog, test);
            TMenuPanel& panel = c.right ? *Main().GetRightPanel() : *Main().GetLeftPanel();
            ClickMenuKey(panel, c.key);
            WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000);
            EXPECT_TRUE(seen.childOpened) << name;
            EXPECT_TRUE(seen.hiddenMeanwhile) << name;
            EXPECT_TRUE(seen.backInFront) << name;
            EXPECT_TRUE(seen.samePlace) << name;
            EXPECT_TRUE(seen.stillRunning) << name << ": the dialog's own run goes on until its Ok";
            for (std::size_t i = 0; i + 1 < c.steps.size(); ++i)
                EXPECT_TRUE(outerRunning[i]) << name << ": " << c.steps[i].dialog << " too";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
            EXPECT_TRUE(WindowSystemClickOpensAverage()) << name << ": the main window takes clicks";
        }
        program.reset();
    }
}

} // namespace
} // namespace zorvat::test
