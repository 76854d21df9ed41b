// The frequency offset adjustment: a coarse sweep around the active range's centre finds where the B
// receiver sees the signal, then sweeps with ever narrower IF bandwidths refine it, until the range's own
// bandwidth is reached. The sweeps run on the scanner like a calibration sweep (channels' ranges off,
// the wait window open); each one continues in AdjustSweepEnded.
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "model/FPoint.h"
#include "platform/Diagnostics.h"
#include "platform/Dispatcher.h"
#include "platform/LanguageDM.h"

#include <cmath>
#include <exception>

namespace zorvat {

namespace {

constexpr std::string_view kArea = "adjust";
constexpr std::uint32_t kConnectionWatchMs = 250;
// Half the coarse span in coarse steps: the 33 points step by the IF bandwidth.
constexpr double kCoarseHalfSpanSteps = 16;

bool IsChildOf(const TFContainer& owner, const TFObject* child) {
    for (std::int32_t k = 0; k < owner.GetCount(); ++k) {
        if (owner.GetItem(k) == child)
            return true;
    }
    return false;
}

void SetAdjValue(RangeParam& p, std::int32_t port, double v) {
    (port == 0 ? p.FOMAdjValue0 : p.FOMAdjValue1) = v;
}

} // namespace

void TCalibratorModule::FrequencyOffsetAdjust(std::function<void(bool stored)> done) {
    TRange* active = ActiveRange();
    TScanner* scanner = GetScanner();
    // One sweep of the calibrator at a time; an adjustment never interrupts a calibration sweep.
    if (Adjust || Sweep || active == nullptr || !active->GetFOMState() || !active->GetFOMAdjust() ||
        ScannerModule == nullptr || scanner == nullptr) {
        if (done)
            done(false);
        return;
    }
    AdjustBusy = true;
    Adjust = std::make_unique<TAdjustRun>();
    TAdjustRun& run = *Adjust;
    run.Id = ++AdjustCount;
    run.Done = std::move(done);
    run.Active = active;

    const LiveToken alive = Life.Watch();
    const std::uint64_t id = run.Id;
    const auto stillCurrent = [this, alive, id]() -> TCalibratorModule* {
        if (!alive.Lives() || !Adjust || Adjust->Id != id)
            return nullptr;
        return this;
    };
    BorrowSweeps(
        run.Borrowed, stillCurrent, [](const TCalibratorModule& self) { return self.Adjust->Range; },
        &TCalibratorModule::AdjustSweepEnded);

    active->GetParam(run.Param, run.Segments);
    run.Center = (active->GetMinFrequency() + active->GetMaxFrequency()) / 2;
    const double half = kAdjustCoarseIfbw * kCoarseHalfSpanSteps * 1e-6;
    run.Param.NPoints = 33;
    run.Param.SweepMode = kSweepLinear;
    run.Param.CommonIFBW = kAdjustCoarseIfbw;
    run.Param.MinFrequency = run.Center - half;
    run.Param.MaxFrequency = run.Center + half;
    SetAdjValue(run.Param, run.Param.FOMAdjPort, 0);
    try {
        run.Range = TRange::CreateFromParam(scanner, run.Param, run.Segments);
        run.Range->SetCorrected(false);
        if (HasDispatcher()) {
            run.Watch = GetDispatcher().StartTimer(kConnectionWatchMs, [stillCurrent] {
                TCalibratorModule* self = stillCurrent();
                const TScanner* s = GetScanner();
                if (self != nullptr && self->Adjust->WindowOpen && (s == nullptr || !s->IsConnected()))
                    self->AdjustSweepEnded(kCalSweepAborted);
            });
        }
        RunAdjustSweep();
    } catch (...) {
        if (Adjust && Adjust->Id == id)
            FinishAdjust(false);
        throw;
    }
}

void TCalibratorModule::RunAdjustSweep() {
    TAdjustRun& run = *Adjust;
    TScanner* scanner = GetScanner();
    TRange& range = *run.Range;
    if (run.Step >= 0) {
        range.SetEnabled(false);
        range.SetParam(true, run.Param, run.Segments);
    }
    // The adjust points need a synthesizer that tunes them; on others there is nothing to measure.
    if (!range.BuildAdjustPoints(run.Center)) {
        Diag(kArea, DiagLevel::Warning,
             "Frequency offset adjustment abandoned: the adjust points cannot be tuned");
        FinishAdjust(run.Found);
        return;
    }
    range.SetEnabled(true);
    ScannerModule->Rebuild();

    const LiveToken alive = Life.Watch();
    const std::uint64_t id = run.Id;
    if (SweepWindow != nullptr) {
        SweepWindow->Open(Translate("Frequency Offset Adjust"), [this, alive, id] {
            if (alive.Lives() && Adjust && Adjust->Id == id && Adjust->WindowOpen)
                AdjustSweepEnded(kCalSweepCancelled);
        });
    }
    run.WindowOpen = true;
    if (scanner == nullptr || !scanner->IsConnected()) {
        AdjustSweepEnded(kCalSweepAborted);
        return;
    }
    StartOwnSweep();
    // In standby nothing starts, and nothing would ever end.
    if (Adjust && Adjust->Id == id && Adjust->WindowOpen && scanner->GetState() == TScanner::kStateIdle)
        AdjustSweepEnded(kCalSweepAborted);
}

void TCalibratorModule::AdjustSweepEnded(int result) {
    TAdjustRun& run = *Adjust;
    if (!run.WindowOpen)
        return;
    run.WindowOpen = false;
    if (SweepWindow != nullptr)
        SweepWindow->Close(result);
    if (result != kCalSweepCompleted) {
        // A cancelled coarse sweep found nothing; a cancelled fine sweep keeps what the earlier ones found.
        FinishAdjust(run.Found);
        return;
    }
    const double peak = run.Step < 0 ? run.Range->FindPeakFrequency() : run.Range->FindPeakFrequencyFit();
    if (!std::isfinite(peak)) {
        FinishAdjust(run.Found);
        return;
    }
    if (run.Step < 0) {
        run.Value = peak - run.Center;
        run.Found = true;
    } else {
        run.Value += peak - run.Center;
        // The ladder ends at the first bandwidth that is not above the channel's own.
        if (kAdjustIfbwLadder[static_cast<std::size_t>(run.Step)] <= run.Active->GetCommonIFBW()) {
            FinishAdjust(true);
            return;
        }
    }
    ++run.Step;
    if (run.Step >= static_cast<int>(kAdjustIfbwLadder.size())) {
        FinishAdjust(true);
        return;
    }
    const std::int32_t b = kAdjustIfbwLadder[static_cast<std::size_t>(run.Step)];
    run.Param.CommonIFBW = b;
    run.Param.MinFrequency = run.Center - b * 1e-6;
    run.Param.MaxFrequency = run.Center + b * 1e-6;
    SetAdjValue(run.Param, run.Param.FOMAdjPort, run.Value);
    try {
        RunAdjustSweep();
    } catch (...) {
        if (Adjust)
            FinishAdjust(run.Found);
        throw;
    }
}

void TCalibratorModule::FinishAdjust(bool store) {
    std::unique_ptr<TAdjustRun> run = std::move(Adjust);
    if (!run)
        return;
    if (run->Watch != 0 && HasDispatcher())
        GetDispatcher().StopTimer(run->Watch);
    if (run->WindowOpen && SweepWindow != nullptr)
        SweepWindow->Close(kCalSweepAborted);
    AdjustBusy = false;
    if (ScannerModule != nullptr)
        ScannerModule->Stop();
    if (run->Range != nullptr) {
        run->Range->SetEnabled(false);
        Free(run->Range);
    }
    const TScanner* scanner = GetScanner();
    // The channel's range may have gone meanwhile; only one that still lives takes the value.
    const bool activeLives = scanner != nullptr && IsChildOf(*scanner, run->Active);
    std::exception_ptr error;
    if (store && activeLives) {
        try {
            run->Active->SetFOMAdjValue(run->Active->GetFOMAdjPort(), run->Value);
        } catch (...) {
            error = std::current_exception();
        }
    }
    ReturnSweeps(run->Borrowed);
    if (run->Done)
        run->Done(store && activeLives && !error);
    if (error)
        std::rethrow_exception(error);
}

} // namespace zorvat
