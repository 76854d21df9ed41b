// Whether a posted or delayed call may still touch its object. A worker posts, a pause elapses, a sensor
// answers: by the time the call runs on the UI thread its object may be gone, or the connection it was
// made for replaced by a newer one. The object keeps a Liveness; every call it hands to the dispatcher
// carries a LiveToken and checks it first.
//
// Threads: tokens may be made and copied on any thread (a worker makes them from a generation handed to
// it at start), and checked on any thread; NewGeneration and End run on the object's own thread, which is
// also where the checked calls run, so a check cannot race the object's destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace zorvat {

class LiveToken {
public:
    // A token that never holds (for calls made before the object existed).
    LiveToken() = default;

    // The object still lives.
    bool Lives() const { return !state_.expired(); }
    // The object lives and its connection (generation) is still the one this token was made for. A token
    // made without a generation only asks whether the object lives.
    bool Current() const {
        const auto s = state_.lock();
        return s && (!generation_ || s->load() == *generation_);
    }

private:
    friend class Liveness;
    using State = std::atomic<std::uint64_t>;
    LiveToken(std::weak_ptr<State> state, std::optional<std::uint64_t> generation)
        : state_(std::move(state)), generation_(generation) {}

    std::weak_ptr<State> state_;
    std::optional<std::uint64_t> generation_;
};

class Liveness {
public:
    Liveness() : state_(std::make_shared<LiveToken::State>(0)) {}
    // Every token fails from here on.
    ~Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    // The current connection; 0 until the first NewGeneration.
    std::uint64_t Generation() const { return state_ ? state_->load() : 0; }
    // A new connection (or session) begins: tokens of the older ones stop being current. Returns it.
    std::uint64_t NewGeneration() { return state_ ? state_->fetch_add(1) + 1 : 0; }
    // The object is going (BeforeDestruction of a tree object): every token fails from now on, before
    // the memory goes.
    void End() { state_.reset(); }

    // For a call that only needs its object to live.
    LiveToken Watch() const { return LiveToken(state_, std::nullopt); }
    // For a call that belongs to the current connection.
    LiveToken WatchConnection() const { return LiveToken(state_, Generation()); }
    // For a call that belongs to the given connection (captured earlier, e.g. when a worker started).
    LiveToken WatchConnection(std::uint64_t generation) const { return LiveToken(state_, generation); }

private:
    std::shared_ptr<LiveToken::State> state_;
};

} // namespace zorvat
