// Members that wait for the instrument (TRIGger:SEQuence:SINGle) hand their caller a wait instead of
// blocking: the caller suspends its session, and the wait reports once, on the UI thread, when the sweep
// has ended, was stopped or the instrument was lost. No nested event loop.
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

// The wait for the sweep that a bus trigger has just started; one at a time: the caller has checked that
// no other is pending (IsSweepWaitPending). It succeeds at the scanner module's sweep end and fails with 200
// when the sweep stops without ending, the instrument is lost or AbortSweep asks it to.
std::shared_ptr<TScpiWait> MakeSweepWait();
bool IsSweepWaitPending();
// Makes the pending wait, if any, fail at its next look.
void AbortSweepWait();

// A sweep that a command has just started, as the scanner module counted it then.
struct TStartedSweep {
    std::uint64_t Ends = 0;
    std::uint64_t Stops = 0;
};
// The scanner module's count of started sweeps (0 without a module).
std::uint64_t SweepStartCount();
// The sweep a command started, when the module started one since `startsBefore` and it runs now.
std::optional<TStartedSweep> SweepStartedSince(std::uint64_t startsBefore);
enum class TSweepOutcome { Running, Ended, Stopped };
// Ended once a sweep end came; Stopped when a stop came first, the scanner went idle or the instrument
// was lost.
TSweepOutcome OutcomeOf(const TStartedSweep& sweep);
// The wait for a started sweep that still runs: it succeeds at its end and fails with 200 when it stops.
// Any number of these may run beside each other and beside the bus trigger's wait.
std::shared_ptr<TScpiWait> MakeStartedSweepWait(const TStartedSweep& sweep);

// How often a wait looks at the scanner (ms).
inline constexpr std::uint32_t kSweepWaitPollMs = 2;

} // namespace zorvat
