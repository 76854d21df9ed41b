// The dialogs of markers, limits and distance in the demo program: the marker list's Search, Properties
// and Math buttons are enabled and open their dialogs modally, and the Analysis and DTF Settings keys open
// theirs.
#include "app/AppTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "app/MenuPanels.h"
#include "controls/LbButton.h"
#include "dialogs/DialogBase.h"
#include "dialogs/MarkerListFrm.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

#include <QApplication>
#include <QTimer>

namespace zorvat::test {
namespace {

class AnalysisDialogKeys : public ProgramFixture {
protected:
    // Finds the button by object name and clicks it with a press and a release. A missing name
    // fails the assertion and only leaves this helper.
    static void PressButton(QWidget* dialog, const char* name) {
        auto* button = dynamic_cast<TLbButton*>(dialog->findChild<QWidget*>(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
};

TEST_F(AnalysisDialogKeys, MarkerListButtonsOpenTheMarkerDialogs) {
    StartWindow();
    // One marker gives the list's buttons something to act on; the test then checks that each of
    // them is enabled.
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
        bool enabled = false;
        bool opened = false;
        WhenModal("MarkerListFrm", [&](QWidget* list) {
            auto* button = dynamic_cast<TLbButton*>(list->findChild<QWidget*>(c.button));
            enabled = button != nullptr && button->IsEnabledButton();
            // This second wait is armed before the press because the press opens the dialog
            // modally and does not return until the dialog closes.
            WhenModal(c.dialog, [&](QWidget* dialog) {
                opened = true;
                static_cast<TDialogBase*>(dialog)->done(1);
            });
            PressButton(list, c.button);
            // Closing the list ends its modal loop, which lets ClickMenuKey return.
            static_cast<QDialog*>(list)->done(1);
        });
        // Key 3 on the left panel opens the marker list that the outer WhenModal waits for.
        ClickMenuKey(*Main().GetLeftPanel(), 3);
        EXPECT_TRUE(enabled) << c.button;
        EXPECT_TRUE(opened) << c.dialog;
        // No modal window may remain after a round, so the next round starts from the main window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(AnalysisDialogKeys, AnalysisAndDtfSettingsKeysOpenTheirDialogs) {
    StartWindow();
    const struct {
        bool right;
        const char* dialog;
    } cases[] = {{false, "AnalysisFrm"}, {true, "DTFSettingsFrm"}};
    for (const auto& c : cases) {
        TMenuPanel& panel = c.right ? *Main().GetRightPanel() : *Main().GetLeftPanel();
        // Key 4 must be enabled before the click; otherwise no dialog would come up and WhenModal
        // would only give up after two seconds.
        ASSERT_TRUE(panel.State().Buttons[4].Enabled) << c.dialog;
        std::string seen;
        WhenModal(c.dialog, [&](QWidget* dialog) {
            seen = dialog->objectName().toStdString();
            // Escape closes the dialog and ends its modal loop, so ClickMenuKey returns.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ClickMenuKey(panel, 4);
        EXPECT_EQ(seen, c.dialog);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
} // namespace zorvat::test
