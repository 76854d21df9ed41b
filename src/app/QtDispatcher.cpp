#include "app/QtDispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace zorvat {

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {}

TQtDispatcher::~TQtDispatcher() {
    // The QTimers are children and go with this object; their callbacks never run again.
    timers_.clear();
}

void TQtDispatcher::Post(std::function<void()> fn) {
    // A functor invocation with this object as context: queued to its thread, dropped once it is gone.
    QMetaObject::invokeMethod(
        this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

TimerId TQtDispatcher::PostDelayed(std::uint32_t ms, std::function<void()> fn) {
    return AddTimer(ms, false, std::move(fn));
}

TimerId TQtDispatcher::StartTimer(std::uint32_t ms, std::function<void()> fn) {
    return AddTimer(ms, true, std::move(fn));
}

TimerId TQtDispatcher::AddTimer(std::uint32_t ms, bool repeating, std::function<void()> fn) {
    if (QThread::currentThread() != thread())
        throw std::logic_error("Dispatcher timers are set on the UI thread only");
    const TimerId id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    // A repeating 0 ms timer would run on every pass of the event loop; 1 ms lets time move.
    timer->setInterval(repeating && ms == 0 ? 1 : static_cast<int>(ms));
    connect(timer, &QTimer::timeout, this, [this, id] { Fire(id); });
    timers_[id] = Entry{timer, repeating, std::make_shared<std::function<void()>>(std::move(fn))};
    timer->start();
    return id;
}

void TQtDispatcher::Fire(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    const auto fn = it->second.Fn;
    if (!it->second.Repeating)
        StopTimer(id);
    (*fn)();
}

void TQtDispatcher::StopTimer(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    QTimer* timer = it->second.Timer;
    timers_.erase(it);
    timer->stop();
    // Possibly inside this timer's own timeout: delete it once control is back in the event loop.
    timer->deleteLater();
}

} // namespace zorvat
