/*
 * Tests TRangeViewWidget: that it registers as its view's painter, throttles repaint requests,
 * forwards chart mouse events to its own callbacks and draws a frame when active. Throttling is
 * checked two ways: with a ManualDispatcher whose clock the test advances by hand, and with
 * QtLoopDispatcher, which runs real QTimers on Qt's event loop against the real clock. Each test
 * installs its dispatcher with ScopedDispatcher before Make builds the view, a 400x300 parent and
 * the widget as its child. Make also installs the fixture's TViewProperties as the global one.
 * Paints are counted through the chart's paint counter.
 */
#include "display/RangeViewWidget.h"

#include "display/ViewPropertiesDM.h"
#include "model/RangeTestSupport.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

namespace zorvat::test {
namespace {

// The dispatcher on Qt's event loop, as the program runs it: queued calls and QTimers.
class QtLoopDispatcher : public Dispatcher {
public:
    // Only timers still in the map are deleted here; stopped ones were erased and handed to
    // deleteLater, so none is deleted twice.
    ~QtLoopDispatcher() override {
        for (auto& [id, timer] : timers_)
            delete timer;
    }
    void Post(std::function<void()> fn) override {
        // The queued connection makes fn run on a later turn of the event loop, never inside the
        // caller.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    }
    TimerId PostDelayed(std::uint32_t ms, std::function<void()> fn) override {
        return Add(ms, true, std::move(fn));
    }
    TimerId StartTimer(std::uint32_t ms, std::function<void()> fn) override {
        return Add(ms, false, std::move(fn));
    }
    // An unknown or already fired id is ignored. deleteLater rather than delete, because a
    // single-shot timer stops itself from inside its own timeout slot, where the emitting QTimer
    // must stay alive.
    void StopTimer(TimerId id) override {
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

private:
    TimerId Add(std::uint32_t ms, bool once, std::function<void()> fn) {
        // Ids start at 1 and only grow, so an erased id is never handed out again.
        const TimerId id = next_++;
        auto* timer = new QTimer;
        // Precise timers keep the millisecond intervals that the throughput test measures against
        // the real clock.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(static_cast<int>(ms));
        timer->setSingleShot(once);
        QObject::connect(timer, &QTimer::timeout, [this, id, once, fn = std::move(fn)] {
            // A single-shot timer is unregistered before fn runs, so fn already sees it gone.
            if (once)
                StopTimer(id);
            fn();
        });
        timers_[id] = timer;
        timer->start();
        return id;
    }

    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

// A channel window shown in a parent, as the main window places it.
class RangeViewWidgetTest : public RangeFixture {
protected:
    // Shows the parent and settles so the first paint happens; tests count paints from the value
    // left here.
    void Make() {
        ViewProperties = &props;
        view = std::make_unique<TRangeView>(nullptr);
        parent = std::make_unique<QWidget>();
        parent->resize(400, 300);
        widget = new TRangeViewWidget(*view, parent.get());
        widget->resize(400, 300);
        parent->show();
        Settle();
    }
    // The parent goes first and takes the widget with it while the view still exists, so the
    // widget can leave the view's painter slot on a live view.
    ~RangeViewWidgetTest() override {
        parent.reset();
        view.reset();
    }

    // Lets Qt deliver what is waiting, paint events included.
    static void Settle() {
        // Three passes, because delivering one event can post another, such as a queued repaint
        // that then schedules the paint event.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::uint64_t Paints() const { return widget->GetChart().GetPaintCount(); }

    TViewProperties props;
    // Declared after props, so the global is restored before props is destroyed.
    test::ScopedValue<TViewProperties*> installedProps{ViewProperties}; // Make installs props
    std::unique_ptr<TRangeView> view;
    std::unique_ptr<QWidget> parent;
    // Owned by parent through Qt's parent-child ownership, not by the fixture.
    TRangeViewWidget* widget = nullptr; // child of parent
};

// Built without a parent, the widget still becomes the painter, but a repaint request arms no
// timer; destruction clears the painter.
TEST_F(RangeViewWidgetTest, InstallsItselfAsTheViewsPainterAndLeavesOnDestruction) {
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    view = std::make_unique<TRangeView>(nullptr);
    {
        TRangeViewWidget alone(*view);
        EXPECT_EQ(view->GetPainter(), &alone);
        EXPECT_FALSE(alone.HasParent()) << "not placed in a window yet";
        view->RequestRepaint();
        EXPECT_EQ(dispatcher.TimerCount(), 0u) << "no repaint without a parent";
        EXPECT_EQ(&alone.GetView(), view.get());
    }
    EXPECT_EQ(view->GetPainter(), nullptr);
}

TEST_F(RangeViewWidgetTest, ThrottleWithAFakeClockPaintsAtOnceThenOnceAfterTheTimer) {
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped(dispatcher);
    const test::ScopedClock clock(dispatcher.GetClock());
    Make();
    const std::uint64_t start = Paints();
    ASSERT_GE(start, 1u) << "shown once";

    // A request more than 40 ms after the last paint marks a paint pending and paints on the next
    // event delivery, with no timer.
    dispatcher.AdvanceBy(41); // more than 40 ms after the last paint: at once
    view->RequestRepaint();
    EXPECT_TRUE(widget->IsPaintPending());
    Settle();
    EXPECT_EQ(Paints(), start + 1);
    EXPECT_FALSE(widget->IsPaintPending());
    EXPECT_EQ(dispatcher.TimerCount(), 0u);

    // The timer counts from when it is armed: armed 10 ms after the paint, it fires 40 ms later,
    // at 50 ms, as the 24 + 1 ms steps below show.
    dispatcher.AdvanceBy(10); // 10 ms later: the timer is armed
    view->RequestRepaint();
    EXPECT_EQ(dispatcher.TimerCount(), 1u);
    dispatcher.AdvanceBy(15);
    view->RequestRepaint(); // a third request changes nothing
    EXPECT_EQ(dispatcher.TimerCount(), 1u);
    Settle();
    EXPECT_EQ(Paints(), start + 1);
    dispatcher.AdvanceBy(24);
    Settle();
    EXPECT_EQ(Paints(), start + 1) << "39 ms after the timer was armed";
    dispatcher.AdvanceBy(1); // the tick paints once
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
    Settle();
    EXPECT_EQ(Paints(), start + 2);

    // Exactly 40 ms is not more than 40, so the boundary takes the timer path.
    dispatcher.AdvanceBy(40); // exactly 40 ms after that paint: the timer again
    view->RequestRepaint();
    EXPECT_EQ(dispatcher.TimerCount(), 1u);
    dispatcher.AdvanceBy(40);
    Settle();
    EXPECT_EQ(Paints(), start + 3);

    // A request right after an invalidation that has not been painted yet waits for the timer.
    dispatcher.AdvanceBy(100);
    // Immediate path: paint pending but not delivered; the request 50 ms later sees it pending and
    // arms the timer, so both the pending paint and the tick paint, giving two more.
    view->RequestRepaint();
    dispatcher.AdvanceBy(50);
    view->RequestRepaint();
    EXPECT_EQ(dispatcher.TimerCount(), 1u) << "paint still pending";
    Settle();
    dispatcher.AdvanceBy(40);
    Settle();
    EXPECT_EQ(Paints(), start + 5);
}

// 1000 requests 2 ms apart span 2000 ms; at one paint per 40 ms that is 50, plus the first
// immediate paint and a trailing tick, so at most 52. The extra 100 ms lets the last timer fire.
TEST_F(RangeViewWidgetTest, ThousandRequestsOverTwoSecondsPaintAtMostFiftyTwoTimes) {
    QtLoopDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    SetClock(nullptr); // the real millisecond clock
    Make();
    const std::uint64_t start = Paints();

    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 1000; ++i) {
        view->RequestRepaint();
        // One request every 2 ms, the event loop running in between.
        while (elapsed.elapsed() < 2 * (i + 1))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    while (elapsed.elapsed() < 2100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::uint64_t paints = Paints() - start;
    EXPECT_LE(paints, 52u);
    EXPECT_GE(paints, 10u) << "the chart keeps painting while requests come in";
}

TEST_F(RangeViewWidgetTest, ChartMouseReachesTheWindowsEventsAndActiveDrawsTheFrame) {
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    Make();
    std::vector<std::string> log;
    widget->OnChartMouseDown = [&](TRangeViewWidget* sender) {
        EXPECT_EQ(sender, widget);
        log.push_back("down");
    };
    widget->OnChartDoubleClick = [&](TRangeViewWidget* sender) {
        EXPECT_EQ(sender, widget);
        log.push_back("double");
    };
    TDrawingPlane& chart = widget->GetChart();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), chart.mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &press);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(20, 20), chart.mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &twice);
    // The second press of a double click is a press of its own as well.
    EXPECT_EQ(log, (std::vector<std::string>{"down", "double", "down"}));

    widget->SetActive(true);
    EXPECT_TRUE(widget->GetActive());
    const QImage image = chart.Render(chart.size());
    // 192,192,192 is the default FontColor of TViewProperties.
    EXPECT_EQ(image.pixel(chart.width() / 2, 0), qRgb(192, 192, 192));
}

} // namespace
} // namespace zorvat::test
