// The service and factory menus: each button opens its child with the menu out of sight and back in
// front afterwards; the report buttons do nothing; Escape gives 2.
#include "dialogs/ServiceDialogTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/ServiceDialogUnit.h"

namespace zorvat::test {
namespace {

class ServiceMenu : public ServiceFixture {};

TEST_F(ServiceMenu, EachButtonOpensItsChildWithTheMenuOutOfSight) {
    int synthesizers = 0;
    bool menuShownMeanwhile = true;
    TServiceHooks hooks;
    hooks.CalStatus = status.Hook();
    TServiceFrm* open = nullptr;
    hooks.Synthesizer = [&] {
        ++synthesizers;
        menuShownMeanwhile = open->isVisible();
    };
    // The Synthesizer hook stands in for a child dialog, so it checks the menu's visibility at the
    // moment it runs; it reaches the menu through open, which is null until the menu is built just
    // below, so the hook must not fire before that.
    TServiceFrm menu(nullptr, hooks);
    open = &menu;
    menu.show();
    const struct {
        const char* button;
        const char* child;
    } children[] = {{"btFactoryCal", "SystemCalFrm"},
                    {"btPowerMeter", "PowerMeterFrm"},
                    {"btFreqOffset", "FreqOffsetFrm"}};
    for (const auto& c : children) {
        std::string opened;
        bool hidden = false;
        // WhenModal is armed before Press because Press blocks inside the child's modal run; the
        // timer callback records the child's name and whether the menu was hidden, then closes the
        // child with Escape so that Press can return.
        WhenModal([&](QWidget* modal) {
            opened = modal->objectName().toStdString();
            hidden = !menu.isVisible();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        Press(menu, c.button);
        EXPECT_EQ(opened, c.child) << c.button;
        EXPECT_TRUE(hidden) << c.button;
        EXPECT_TRUE(menu.isVisible()) << c.button;
    }
    // The status slot starts empty and the calibration form installs its refresh through the hook,
    // so an empty handler here means the form restored the earlier, empty one.
    EXPECT_FALSE(status.Handler) << "the calibration form gave the status slot back";

    Press(menu, "btSynthesizer");
    EXPECT_EQ(synthesizers, 1);
    EXPECT_FALSE(menuShownMeanwhile);
    EXPECT_TRUE(menu.isVisible());
    for (const char* report : {"btCreateReport", "btOpenReport"}) {
        Press(menu, report);
        EXPECT_TRUE(menu.isVisible()) << report;
    }

    // open() runs the menu modally without blocking, so Escape can be sent straight away and the
    // result read at once.
    menu.open();
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_EQ(menu.result(), 2);
}

TEST_F(ServiceMenu, TheFactoryMenuOpensTheFactoryForm) {
    TServiceHooks hooks;
    TFactoryFrm menu(nullptr, hooks);
    // The menu is run with open(), so the test keeps going; the child the button runs with exec is
    // still caught by WhenModal.
    menu.open();
    EXPECT_EQ(menu.GetButton("btFactoryCal")->GetCaption(), "System Calibration");
    std::string opened;
    WhenModal([&](QWidget* modal) {
        opened = modal->objectName().toStdString();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    Press(menu, "btFactoryCal");
    EXPECT_EQ(opened, "FactoryCalFrm");
    Press(menu, "btOk");
    EXPECT_EQ(menu.result(), 1);
}

} // namespace
} // namespace zorvat::test
