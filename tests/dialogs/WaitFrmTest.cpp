// The wait window of calibration sweeps: where its controls stand, the three ways to cancel (each asks
// once), the end the calibrator gives it, the gauge over the scanner's enabled ranges, the keys it keeps
// from every other window, and a calibration sweep under the bus trigger through it.
#include "dialogs/CalSweepTestSupport.h"

#include "controls/LbButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalSpy>

namespace zorvat::test {
namespace {

TEST(WaitGeometry, ThreeFullWidthRowsUnderTwoWidthsOfTenH) {
    // s = 6, h = 30, ten "H" 100 wide: 2 x 100 + 3 x 6 wide, 4 x 6 + 3 x 30 high.
    const TWaitGeometry g = WaitGeometry(6, 30, 100);
    EXPECT_EQ(g.Form, QSize(218, 114));
    EXPECT_EQ(g.Title, QRect(6, 6, 206, 30));
    EXPECT_EQ(g.Gauge, QRect(6, 42, 206, 30));
    EXPECT_EQ(g.Cancel, QRect(6, 78, 206, 30));
}

// A key press as the window system delivers it (QTest has no text for these keys).
void PressKey(QWidget& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&w, &press);
}

class WaitFrmTest : public ::testing::Test {
protected:
    TViewProperties props;
    test::ScopedValue<TViewProperties*> installedProps{ViewProperties, &props};
    TCalSweepWindow window;
    int cancels = 0;

    TWaitFrm& Open() {
        window.Open("Calibration", [this] { ++cancels; });
        EXPECT_NE(window.Current(), nullptr);
        return *window.Current();
    }
};

TEST_F(WaitFrmTest, CancelEscapeAndCtrlBreakEachAskToCancelOnce) {
    const struct {
        const char* What;
        std::function<void(TWaitFrm&)> Press;
    } cases[] = {
        {"Cancel button", [](TWaitFrm& w) { QTest::mousePress(w.CancelButton(), Qt::LeftButton); }},
        {"Escape", [](TWaitFrm& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Ctrl+Break", [](TWaitFrm& w) { PressKey(w, Qt::Key_Pause, Qt::ControlModifier); }},
        {"Cancel key", [](TWaitFrm& w) { PressKey(w, Qt::Key_Cancel); }},
    };
    for (const auto& c : cases) {
        cancels = 0;
        TWaitFrm& w = Open();
        ASSERT_TRUE(w.isVisible()) << c.What;
        EXPECT_EQ(w.Title(), "Calibration");
        EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
        c.Press(w);
        EXPECT_EQ(cancels, 1) << c.What;
        // The calibrator has not answered yet: the window stays, and asks no second time.
        EXPECT_TRUE(w.isVisible()) << c.What;
        QTest::keyClick(&w, Qt::Key_Escape);
        QTest::mousePress(w.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(cancels, 1) << c.What;
        window.Close(kCalSweepCancelled);
    }
}

TEST_F(WaitFrmTest, CloseEndsTheWindowWithTheSweepsResult) {
    for (int result : {kCalSweepCompleted, kCalSweepCancelled, kCalSweepAborted}) {
        QPointer<TWaitFrm> w = &Open();
        QSignalSpy finished(w.data(), &QDialog::finished);
        window.Close(result);
        ASSERT_EQ(finished.count(), 1) << result;
        EXPECT_EQ(finished.at(0).at(0).toInt(), result);
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->IsTicking());
        EXPECT_EQ(window.Current(), nullptr);
        // After the end no key asks for anything.
        QTest::keyClick(w.data(), Qt::Key_Escape);
        EXPECT_EQ(cancels, 0);
        window.Close(result); // a second close: nothing
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(WaitFor([&] { return w.isNull(); })) << "freed once the event loop runs";
    }
}

TEST_F(WaitFrmTest, EveryKeyStaysWithTheWindow) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_A), &other);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    // The same key reaches the shortcut without the window.
    QTest::keyClick(&other, Qt::Key_A);
    ASSERT_EQ(shortcuts, 1);

    TWaitFrm& w = Open();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_F4})
        QTest::keyClick(&w, key);
    QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_TRUE(w.isVisible()) << "no key but the cancel keys ends the wait";
    EXPECT_EQ(cancels, 0);
    // A close request from the window system cancels the sweep instead of hiding the window.
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(cancels, 1);
    window.Close(kCalSweepCancelled);
}

// ---- On the scanner ----

class WaitFrmSweepTest : public CalSweepFixture {};

TEST_F(WaitFrmSweepTest, TheGaugeCountsTheEnabledRangesFromTheFirstTickOn) {
    TRange* other = AddRange(200, 300, 7);
    TRange* off = AddRange(400, 500, 5);
    off->SetEnabled(false);
    // Opened before anything is enabled, as the calibrator does.
    channel->SetEnabled(false);
    other->SetEnabled(false);
    TWaitFrm& w = [&]() -> TWaitFrm& {
        waitWindow.Open("Calibration", [] {});
        return *waitWindow.Current();
    }();
    EXPECT_EQ(w.Gauge()->maximum(), 0);
    EXPECT_TRUE(w.IsTicking());
    channel->SetEnabled(true);
    other->SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return w.Gauge()->maximum() == 51 + 7; })) << w.Gauge()->maximum();
    EXPECT_EQ(w.Gauge()->value(), 0);

    module->Rebuild();
    module->Start(0);
    ASSERT_EQ(Swept(), channel);
    Answer([](double) { return TComplex(0.5, 0); }, 20);
    EXPECT_EQ(ReadWaitGauge(scanner.get()).Progress, channel->GetCurrentPoint());
    ASSERT_TRUE(WaitFor([&] { return w.Gauge()->value() == channel->GetCurrentPoint(); }))
        << w.Gauge()->value();
    EXPECT_GT(w.Gauge()->value(), 0);
    waitWindow.Close(kCalSweepCompleted);

    const TWaitGauge none = ReadWaitGauge(nullptr);
    EXPECT_EQ(none.Maximum, 0);
    EXPECT_EQ(none.Progress, 0);
}

TEST_F(WaitFrmSweepTest, UnderTheBusTriggerACalibrationSweepEndsWithOneThroughTheWindow) {
    module->SetTriggerSource(TScannerModule::kSourceBus);
    link->Sent.clear();
    int result = 0;
    ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; }));
    QPointer<TWaitFrm> w = waitWindow.Current();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->Title(), "Calibration");
    QSignalSpy finished(w.data(), &QDialog::finished);
    EXPECT_EQ(link->Sent.size(), 1u) << "the bus trigger, once";
    Answer([this](double f) { return Standard(kCalOpen, f); });
    EXPECT_EQ(result, kCalSweepCompleted);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), kCalSweepCompleted);
    EXPECT_TRUE(cal->UserCalibration().IsNewlyMeasured(kCalOpen, 0));
}

TEST_F(WaitFrmSweepTest, CancellingInTheWindowEndsTheSweepWithTwoAndStoresNothing) {
    int result = 0;
    ASSERT_TRUE(cal->MeasureStandard(kCalShort, -1, false, [&](int r) { result = r; }));
    QPointer<TWaitFrm> w = waitWindow.Current();
    ASSERT_FALSE(w.isNull());
    QSignalSpy finished(w.data(), &QDialog::finished);
    QTest::keyClick(w.data(), Qt::Key_Escape);
    EXPECT_EQ(result, kCalSweepCancelled);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), kCalSweepCancelled);
    EXPECT_FALSE(cal->UserCalibration().HasStandard(kCalShort, 0));
    EXPECT_FALSE(cal->IsCalibrationSweepRunning());
}

} // namespace
} // namespace zorvat::test
