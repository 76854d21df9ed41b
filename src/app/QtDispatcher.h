// The core's Dispatcher on the Qt event loop of the UI thread: posts become queued invocations on this
// object, timers are QTimers. Posts from worker threads land in the UI thread's event queue in posting
// order. Work still queued when the dispatcher is destroyed is dropped, and every timer stops with it.
#pragma once

#include "platform/Dispatcher.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace zorvat {

class TQtDispatcher final : public QObject, public Dispatcher {
public:
    // Lives on the thread that makes it, which must be the UI thread.
    explicit TQtDispatcher(QObject* parent = nullptr);
    ~TQtDispatcher() override;

    void Post(std::function<void()> fn) override;
    TimerId PostDelayed(std::uint32_t ms, std::function<void()> fn) override;
    TimerId StartTimer(std::uint32_t ms, std::function<void()> fn) override;
    void StopTimer(TimerId id) override;

    // Timers set and not yet finished or stopped.
    std::size_t TimerCount() const { return timers_.size(); }

private:
    TimerId AddTimer(std::uint32_t ms, bool repeating, std::function<void()> fn);
    void Fire(TimerId id);

    struct Entry {
        QTimer* Timer = nullptr; // child of this object
        bool Repeating = false;
        // Shared so that a callback that stops its own timer keeps running on a live function.
        std::shared_ptr<std::function<void()>> Fn;
    };
    std::map<TimerId, Entry> timers_;
    TimerId nextId_ = 1;
};

} // namespace zorvat
