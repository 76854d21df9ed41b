// The whole program in process for the window tests: demo mode with the emulator unpaced, a temporary
// data folder and a private instance-claim folder, and a bounded wait that runs the Qt event loop.
#pragma once

#include "support/TestSupport.h"

#include "analysis/MarkersUnit.h"
#include "app/MainFrm.h"
#include "app/MenuPanels.h"
#include "app/Program.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {

class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture() { SetInstanceClaimFolder(claims.Path()); }
    ~ProgramFixture() override {
        program.reset();
        SetDataFolder("");
        SetInstanceClaimFolder("");
    }

    // "English" keeps the status texts in the language the tests read.
    void Start(const std::string& words = "zorvat DemoMode English") {
        TProgramOptions options;
        options.CommandLine = words;
        options.DataFolder = data.Path();
        options.EmulatorPacing = pacing;
        options.ReportError = [this](const std::string& message) { reported.push_back(message); };
        program = std::make_unique<TProgram>(std::move(options));
        Main().ReportLinkError = [this](const std::string& message) { reported.push_back(message); };
    }

    // Starts and runs the deferred start.
    void StartWindow(const std::string& words = "zorvat DemoMode English") {
        Start(words);
        ASSERT_TRUE(WaitFor([this] { return Main().IsStarted(); }, 2000)) << "the deferred start";
    }

    TMainFrm& Main() { return program->MainWindow(); }
    // Sweeps of channel 1 counted from here on (once per test).
    int& CountSweeps() {
        TRange& range = Main().GetView(0)->GetChannelRange();
        auto chained = range.OnSweepComplete;
        range.OnSweepComplete = [this, chained](TObject* sender, std::int32_t code) {
            ++channel1Sweeps;
            if (chained)
                chained(sender, code);
        };
        return channel1Sweeps;
    }
    TMarkerList& ActiveMarkers() {
        return *Main().GetActiveView()->GetMeasureList().GetActiveMeasurement()->GetMarkers();
    }

    // Runs the event loop until done() holds; false after limitMs of real time.
    static bool WaitFor(const std::function<bool()>& done, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limitMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // Runs act on the modal window named `name` (any modal window for null) once it is up; gives up after
    // two seconds, when nothing modal is running and so nothing waits for it.
    static void WhenModal(const char* name, std::function<void(QWidget*)> act) {
        auto* timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, tries, name, act = std::move(act)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && (name == nullptr || modal->objectName() == name)) {
                timer->stop();
                timer->deleteLater();
                act(modal);
            } else if (++*tries > 200) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }
    static void WhenModal(std::function<void(QWidget*)> act) { WhenModal(nullptr, std::move(act)); }
    // A real click on a menu key: the pointer moves there, then presses and releases.
    static void ClickMenuKey(TMenuPanel& panel, int index) {
        const QPoint at = panel.State().Buttons[static_cast<std::size_t>(index)].Rect.center();
        QTest::mouseMove(&panel, at);
        QTest::mouseClick(&panel, Qt::LeftButton, {}, at);
    }

    // Runs `step` every 10 ms from the event loop (nested modal loops included) until it returns true or
    // limitMs have passed.
    static void Repeat(std::function<bool()> step, int limitMs) {
        auto* timer = new QTimer;
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(timer, &QTimer::timeout, [timer, clock, step = std::move(step), limitMs] {
            if (step() || clock->elapsed() > limitMs) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }

    zorvat::test::TempDir data;
    zorvat::test::TempDir claims;
    FakeSleeper noPacing;
    // The emulator's pacing; null: real time, for tests that need a sweep to take its time.
    Sleeper* pacing = &noPacing;
    std::vector<std::string> reported;
    std::unique_ptr<TProgram> program;
    int channel1Sweeps = 0; // see CountSweeps
};

} // namespace zorvat::test
