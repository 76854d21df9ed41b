// The splash screen: the drawn logo or the logo file beside the program, the ten-second limit and the
// early close one second after the main window's report.
#include "AppTestSupport.h"

#include "app/SplashScreen.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace zorvat::test {
namespace {

// A 1 x 1 GIF image.
const std::vector<std::uint8_t> kTinyGif = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80,
                                            0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                            0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                            0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// Each test calls StartWindow first and then builds a TIntro over Main(). While the intro lives,
// it hooks itself into Main().OnIntroClose.
class SplashScreenTest : public ProgramFixture {};

TEST_F(SplashScreenTest, ShowsTheDrawnLogoForTenSecondsAtMost) {
    StartWindow();
    // A QPointer turns null once the intro is deleted, so the tests can tell whether it freed
    // itself.
    QPointer<TIntro> intro = new TIntro(Main());
    EXPECT_TRUE(intro->isVisible());
    EXPECT_FALSE(intro->HasLogoFile());
    EXPECT_EQ(intro->size(), QSize(315, 315));
    EXPECT_TRUE(intro->GetTimer().isActive());
    // With no logo file, the drawn logo is 315 by 315 pixels, and the timer limits the intro to
    // 10000 ms.
    EXPECT_EQ(intro->GetTimer().interval(), 10000);
    EXPECT_TRUE(static_cast<bool>(Main().OnIntroClose));
    // The drawn logo moves.
    EXPECT_NE(TIntro::DrawLogo(0).toImage(), TIntro::DrawLogo(9).toImage());
    // Deleting the intro clears its hook in the main window, and the next check depends on that.
    delete intro.data();
    EXPECT_FALSE(static_cast<bool>(Main().OnIntroClose));
}

TEST_F(SplashScreenTest, ClosesAndFreesItselfASecondAfterTheMainWindowsReport) {
    StartWindow();
    QPointer<TIntro> intro = new TIntro(Main());
    // This call is the main window's report. It shortens the timer to 1000 ms, and when the timer
    // fires the intro frees itself and clears the hook.
    Main().OnIntroClose();
    EXPECT_EQ(intro->GetTimer().interval(), 1000);
    EXPECT_TRUE(intro->GetTimer().isActive());
    ASSERT_TRUE(WaitFor([&] { return intro.isNull(); }, 3000));
    EXPECT_FALSE(static_cast<bool>(Main().OnIntroClose));
}

TEST_F(SplashScreenTest, ALogoFileBesideTheProgramReplacesTheDrawnOneAndADamagedOneLeavesItEmpty) {
    StartWindow();
    // A readable GIF in the data folder becomes the logo, and the intro takes the image's size, 1
    // by 1 here.
    test::WriteBytes(data.Path() + "/QLX_KT90.gif", kTinyGif);
    QPointer<TIntro> intro = new TIntro(Main());
    EXPECT_TRUE(intro->HasLogoFile());
    EXPECT_EQ(intro->size(), QSize(1, 1));
    delete intro.data();

    // Text under the same name can't be read as an image, so the intro goes back to the drawn 315
    // by 315 logo.
    test::WriteText(data.Path() + "/QLX_KT90.gif", "not a picture");
    intro = new TIntro(Main());
    EXPECT_FALSE(intro->HasLogoFile());
    EXPECT_EQ(intro->size(), QSize(315, 315));
    delete intro.data();
}

TEST_F(SplashScreenTest, AModalBoxAtStartUpClosesItInsteadOfBeingCovered) {
    StartWindow();
    QPointer<TIntro> intro = new TIntro(Main());
    ASSERT_TRUE(intro->isVisible());
    bool coveredWhenShown = true;
    // A zero-delay timer fires inside the message box's own event loop, so it sees the intro while
    // the box is up. Escape then ends the box so that warning returns.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        coveredWhenShown = intro && intro->isVisible();
        if (box != nullptr)
            QTest::keyClick(box, Qt::Key_Escape);
    });
    // As the start-up reports a damaged autosave file.
    QMessageBox::warning(&Main(), Main().windowTitle(), "The autosave file is damaged");
    EXPECT_FALSE(coveredWhenShown);
    EXPECT_TRUE(WaitFor([&] { return intro.isNull(); }, 2000)) << "closed and freed";

    // A window that is not modal leaves it alone.
    intro = new TIntro(Main());
    QWidget plain;
    plain.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(intro && intro->isVisible());
    delete intro.data();
}

} // namespace
} // namespace zorvat::test
