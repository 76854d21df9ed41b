#include "automation/ScpiWait.h"

#include "instrument/ScannerDM.h"
#include "platform/Dispatcher.h"

namespace zorvat {

namespace {

class TSweepWait;

// The one pending wait; empty when none.
std::weak_ptr<TSweepWait>& PendingWait() {
    static std::weak_ptr<TSweepWait> pending;
    return pending;
}

// Stands in the scanner module's sweep-end slot while a wait runs: it notes the end for the wait and
// passes it on to the handler it replaced. A relay whose wait is over only passes on.
struct SweepEndRelay {
    std::function<void(TObject*, ScannerControl*)> Previous;
    std::weak_ptr<TSweepWait> Wait;
    std::uint64_t Token = 0;
    void operator()(TObject* sender, ScannerControl* scanner) const;
};

class TSweepWait : public TScpiWait, public std::enable_shared_from_this<TSweepWait> {
public:
    ~TSweepWait() override { Finish(); }

    void Install() {
        TScannerModule& module = Scanners();
        static std::uint64_t tokens = 0;
        Token = ++tokens;
        module.OnSweepEnd = SweepEndRelay{module.OnSweepEnd, weak_from_this(), Token};
        PendingWait() = weak_from_this();
        Installed = true;
    }

    void Begin(DoneHandler done) override {
        Done = std::move(done);
        std::weak_ptr<TSweepWait> self = weak_from_this();
        Timer = GetDispatcher().StartTimer(kSweepWaitPollMs, [self] {
            if (auto wait = self.lock())
                wait->Look();
        });
    }

    void Cancel() override {
        Done = nullptr;
        Finish();
    }

    void MarkEnded() {
        if (Installed)
            Ended = true;
    }
    void MarkAborted() { Aborted = true; }

private:
    void Look() {
        if (Ended)
            return Report(std::nullopt);
        const ScannerControl* scanner = ScannerModule != nullptr ? ScannerModule->GetScanner() : nullptr;
        // Lost instrument, an abort, or a sweep that stopped without ending: it will not end now.
        if (Aborted || scanner == nullptr || !scanner->IsConnected() || scanner->GetState() != 2)
            Report(TScpiFailure{scpierr::kExecution, "Execution error"});
    }

    void Report(const std::optional<TScpiFailure>& failure) {
        DoneHandler done = std::move(Done);
        Done = nullptr;
        Finish();
        if (done)
            done(failure);
    }

    void Finish() {
        if (Timer != 0 && HasDispatcher())
            GetDispatcher().StopTimer(Timer);
        Timer = 0;
        if (!Installed)
            return;
        Installed = false;
        if (PendingWait().lock().get() == this || PendingWait().expired())
            PendingWait().reset();
        // Give the slot back when nobody replaced the relay meanwhile; otherwise the relay only passes on.
        if (ScannerModule != nullptr) {
            if (auto* relay = ScannerModule->OnSweepEnd.target<SweepEndRelay>();
                relay != nullptr && relay->Token == Token) {
                auto previous = relay->Previous;
                ScannerModule->OnSweepEnd = std::move(previous);
            }
        }
    }

    DoneHandler Done;
    TimerId Timer = 0;
    std::uint64_t Token = 0;
    bool Installed = false;
    bool Ended = false;
    bool Aborted = false;
};

void SweepEndRelay::operator()(TObject* sender, ScannerControl* scanner) const {
    // The handler passed on may replace the module's slot, and with it this relay: work on copies.
    const auto previous = Previous;
    if (auto wait = Wait.lock())
        wait->MarkEnded();
    if (previous)
        previous(sender, scanner);
}

// Looks at the started sweep now and then until it has an outcome.
class TStartedSweepWait : public TScpiWait, public std::enable_shared_from_this<TStartedSweepWait> {
public:
    explicit TStartedSweepWait(const TStartedSweep& sweep) : Sweep(sweep) {}
    ~TStartedSweepWait() override { Stop(); }

    void Begin(DoneHandler done) override {
        Done = std::move(done);
        std::weak_ptr<TStartedSweepWait> self = weak_from_this();
        Timer = GetDispatcher().StartTimer(kSweepWaitPollMs, [self] {
            if (auto wait = self.lock())
                wait->Look();
        });
    }

    void Cancel() override {
        Done = nullptr;
        Stop();
    }

private:
    void Look() {
        const TSweepOutcome outcome = OutcomeOf(Sweep);
        if (outcome == TSweepOutcome::Running)
            return;
        DoneHandler done = std::move(Done);
        Done = nullptr;
        Stop();
        if (!done)
            return;
        if (outcome == TSweepOutcome::Ended)
            done(std::nullopt);
        else
            done(TScpiFailure{scpierr::kExecution, "Execution error"});
    }

    void Stop() {
        if (Timer != 0 && HasDispatcher())
            GetDispatcher().StopTimer(Timer);
        Timer = 0;
    }

    TStartedSweep Sweep;
    DoneHandler Done;
    TimerId Timer = 0;
};

} // namespace

std::uint64_t SweepStartCount() {
    return ScannerModule != nullptr ? ScannerModule->GetStartCount() : 0;
}

std::optional<TStartedSweep> SweepStartedSince(std::uint64_t startsBefore) {
    if (ScannerModule == nullptr || ScannerModule->GetStartCount() == startsBefore)
        return std::nullopt;
    const ScannerControl* scanner = ScannerModule->GetScanner();
    // A start that could not sweep (standby, nothing to sweep) left nothing to wait for.
    if (scanner == nullptr || scanner->GetState() != 2)
        return std::nullopt;
    return TStartedSweep{ScannerModule->GetEndCount(), ScannerModule->GetStopCount()};
}

TSweepOutcome OutcomeOf(const TStartedSweep& sweep) {
    if (ScannerModule == nullptr)
        return TSweepOutcome::Stopped;
    if (ScannerModule->GetEndCount() != sweep.Ends)
        return TSweepOutcome::Ended;
    const ScannerControl* scanner = ScannerModule->GetScanner();
    if (ScannerModule->GetStopCount() != sweep.Stops || scanner == nullptr || !scanner->IsConnected() ||
        scanner->GetState() == 0)
        return TSweepOutcome::Stopped;
    return TSweepOutcome::Running;
}

std::shared_ptr<TScpiWait> MakeStartedSweepWait(const TStartedSweep& sweep) {
    return std::make_shared<TStartedSweepWait>(sweep);
}

std::shared_ptr<TScpiWait> MakeSweepWait() {
    auto wait = std::make_shared<TSweepWait>();
    wait->Install();
    return wait;
}

bool IsSweepWaitPending() {
    return !PendingWait().expired();
}

void AbortSweepWait() {
    if (auto wait = PendingWait().lock())
        wait->MarkAborted();
}

} // namespace zorvat
