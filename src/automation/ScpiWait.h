// Members that wait for the instrument (TRIGger:SEQuence:SINGle) hand their caller a wait instead of
// blocking: the caller suspends its session, and the wait reports once, on the UI thread, when the sweep
// has ended, was stopped or the instrument was lost. No nested event loop; one wait at a time.
#pragma once

#include "automation/ScpiNode.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvat {

class TScpiWait {
public:
    using DoneHandler = std::function<void(const std::optional<TScpiFailure>& failure)>;
    virtual ~TScpiWait() = default;
    // Starts watching; done runs once (never inside Begin), unless Cancel came first.
    virtual void Begin(DoneHandler done) = 0;
    // Stops watching without reporting; safe to call twice.
    virtual void Cancel() = 0;
};

// The wait for the sweep that a bus trigger has just started. The caller has checked that no other wait
// is pending (IsSweepWaitPending). It succeeds at the scanner module's sweep end and fails with 200 when
// the sweep stops without ending, the instrument is lost or AbortSweep asks it to.
std::shared_ptr<TScpiWait> MakeSweepWait();
bool IsSweepWaitPending();
// Makes the pending wait, if any, fail at its next look.
void AbortSweepWait();

// How often a wait looks at the scanner (ms).
inline constexpr std::uint32_t kSweepWaitPollMs = 2;

} // namespace zorvat
