// Measuring calibration standards: one sweep of a temporary range with the channels' ranges switched
// off, and the stored copies of what it measured. The sweep runs on after MeasureStandard returns; its
// end (or a cancel, anything else that stops the scanner, or a lost instrument) continues in
// FinishCalibrationSweep.
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/FPoint.h"
#include "model/MainServices.h"
#include "model/RangeViewFrame.h"
#include "platform/Dispatcher.h"
#include "platform/LanguageDM.h"

#include <exception>

namespace zorvat {

namespace {

// How often a running calibration sweep looks for a lost instrument (ms).
constexpr std::uint32_t kConnectionWatchMs = 250;

// Fixed settings of the system calibration sweep.
constexpr std::int32_t kSystemPointsKT3 = 893;
constexpr std::int32_t kSystemPointsKT90 = 848;
constexpr std::int32_t kSystemIfbwKT3 = 300;
constexpr std::int32_t kSystemIfbwKT90 = 100;
constexpr double kSystemPower = -10.0;

int ModelIndex() {
    return Device != nullptr ? Device->ModelIndex : -1;
}

bool IsChildOf(const TFContainer& owner, const TFObject* child) {
    for (std::int32_t k = 0; k < owner.GetCount(); ++k) {
        if (owner.GetItem(k) == child)
            return true;
    }
    return false;
}

} // namespace

// ---- Storing a standard ----

void TCalibr::StoreStandard(int s, int c, TDateTime t, const TRange& range) {
    if (s < 0 || s >= kCalStandardCount || c < 0 || c >= kCalChannelCount)
        return;
    const auto si = static_cast<std::size_t>(s);
    const auto ci = static_cast<std::size_t>(c);
    MeasureTimes[si][ci] = t;
    // Standards of one set share their sweep: other settings drop the old ones (the terms stay).
    if (!range.ParamEquals(Settings, Segments))
        DropAllStandards();
    range.GetParam(Settings, Segments);
    TStandardRange*& stored = Standards[si][ci];
    // The same settings may still give other points (a rebuild with other gaps): a copy is only
    // overwritten in place when it has the swept points.
    if (stored != nullptr && !stored->SamePoints(range))
        FreeAndNil(stored);
    if (stored == nullptr) {
        stored = Create<TStandardRange>(GetScanner(), range);
        stored->SetHolder(&stored);
    }
    HasData[si][ci] = true;
    for (std::int32_t i = 0; i < range.GetPointCount(); ++i) {
        const TFPoint& from = *range.GetPoint(i);
        TFPoint& to = *stored->GetPoint(i);
        to.RawValue = from.RawValue;
        to.AuxValue = from.AuxValue;
        to.Value = from.Value;
    }
}

// ---- Calibration sweep settings ----

double TCalibratorModule::CalSweepStart(const TRange& active) const {
    return MeasureForSystem ? active.GetDeviceMinFrequency() : active.GetMinFrequency();
}

double TCalibratorModule::CalSweepStop(const TRange& active) const {
    return MeasureForSystem ? active.GetDeviceMaxFrequency() : active.GetMaxFrequency();
}

std::int32_t TCalibratorModule::CalSweepPoints(const TRange& active) const {
    if (MeasureForSystem && ModelIndex() == kModelKT3)
        return kSystemPointsKT3;
    if (MeasureForSystem && ModelIndex() == kModelKT90)
        return kSystemPointsKT90;
    return active.GetNPoints();
}

std::int32_t TCalibratorModule::CalSweepIFBW(const TRange& active) const {
    if (MeasureForSystem && ModelIndex() == kModelKT3)
        return kSystemIfbwKT3;
    if (MeasureForSystem && ModelIndex() == kModelKT90)
        return kSystemIfbwKT90;
    return active.GetCommonIFBW();
}

std::int32_t TCalibratorModule::CalSweepMode(const TRange& active) const {
    return MeasureForSystem ? kSweepCalGrid : active.GetSweepMode();
}

double TCalibratorModule::CalSweepPower(const TRange& active) const {
    return MeasureForSystem ? kSystemPower : active.GetOutputPower();
}

double TCalibratorModule::CalSweepPowerSlope(const TRange& active) const {
    return MeasureForSystem ? 0.0 : active.GetPowerSlope();
}

TRange* TCalibratorModule::ActiveRange() const {
    if (ActiveRangeSource)
        return ActiveRangeSource();
    if (MainServices == nullptr)
        return nullptr;
    TRangeView* view = MainServices->GetActiveView();
    return view != nullptr ? view->GetRange() : nullptr;
}

// ---- The sweep ----

bool TCalibratorModule::MeasureStandard(int s0, int s1, bool forSystem,
                                        std::function<void(int result)> done) {
    if (Sweep)
        return false;
    ClearStandardMarks();
    // A standard the channel cannot take is skipped, never an error here.
    if (IsStandardAllowed(s0, 0))
        MarkStandard(s0, 0, true);
    if (IsStandardAllowed(s1, 1))
        MarkStandard(s1, 1, true);
    MeasureForSystem = forSystem;
    // The standards of a system calibration are measured without the old system correction.
    if (forSystem)
        SystemCorrectionOff = true;
    Sweep = std::make_unique<TCalSweep>();
    Sweep->Id = ++SweepCount;
    Sweep->Done = std::move(done);
    try {
        RunCalibrationSweep();
    } catch (...) {
        if (Sweep)
            FinishCalibrationSweep(kCalSweepAborted);
        throw;
    }
    return true;
}

void TCalibratorModule::BorrowSweeps(TBorrowedSweeps& borrowed,
                                     std::function<TCalibratorModule*()> stillCurrent,
                                     std::function<const TRange*(const TCalibratorModule&)> rangeOf,
                                     void (TCalibratorModule::*ended)(int result)) {
    borrowed.Taken = true;
    borrowed.SavedSweepEnd = std::move(ScannerModule->OnSweepEnd);
    ScannerModule->OnSweepEnd = [stillCurrent = std::move(stillCurrent), rangeOf = std::move(rangeOf),
                                 ended](TObject*, ScannerControl*) {
        TCalibratorModule* self = stillCurrent();
        if (self == nullptr)
            return;
        const TScanner* s = GetScanner();
        const TRange* r = rangeOf(*self);
        const bool complete = s != nullptr && s->IsConnected() && r != nullptr && r->GetPointCount() > 0 &&
                              r->GetCurrentPoint() == r->GetPointCount() - 1;
        (self->*ended)(complete ? kCalSweepCompleted : kCalSweepAborted);
    };
    ScannerModule->Stop();
    TScanner* scanner = GetScanner();
    for (std::int32_t k = 0; scanner != nullptr && k < scanner->GetCount(); ++k) {
        auto* range = dynamic_cast<TRange*>(scanner->GetItem(k));
        if (range == nullptr)
            continue;
        if (range->GetEnabled())
            borrowed.WereEnabled.push_back(range);
        range->SetEnabled(false);
    }
}

void TCalibratorModule::ReturnSweeps(TBorrowedSweeps& borrowed) {
    // A sweep that never started took neither the sweep end nor the ranges: the channels sweep on.
    if (!borrowed.Taken)
        return;
    if (const TScanner* scanner = GetScanner()) {
        // Only ranges that still live (a channel freed meanwhile is gone from the scanner).
        for (TRange* r : borrowed.WereEnabled) {
            if (IsChildOf(*scanner, r))
                r->SetEnabled(true);
        }
    }
    if (ScannerModule != nullptr) {
        ScannerModule->Rebuild();
        ScannerModule->OnSweepEnd = std::move(borrowed.SavedSweepEnd);
        ScannerModule->Start(0);
    }
}

void TCalibratorModule::StartOwnSweep() {
    ScannerModule->Start(0);
    // Start only arms a bus-triggered instrument, and a sweep of the calibrator's own has nobody else
    // to trigger it (automation runs it without a window).
    if (ScannerModule->TriggerSource == TScannerModule::kSourceBus)
        ScannerModule->TriggerBus();
}

void TCalibratorModule::RunCalibrationSweep() {
    TScanner* scanner = GetScanner();
    TRange* active = ActiveRange();
    if (ScannerModule == nullptr || scanner == nullptr || active == nullptr) {
        FinishCalibrationSweep(kCalSweepAborted);
        return;
    }
    TCalSweep& sweep = *Sweep;
    const LiveToken alive = Life.Watch();
    const std::uint64_t id = sweep.Id;
    // Each callback belongs to this sweep only: a later sweep has its own number.
    const auto stillCurrent = [this, alive, id]() -> TCalibratorModule* {
        if (!alive.Lives() || !Sweep || Sweep->Id != id)
            return nullptr;
        return this;
    };

    BorrowSweeps(
        sweep.Borrowed, stillCurrent, [](const TCalibratorModule& self) { return self.Sweep->Range; },
        &TCalibratorModule::FinishCalibrationSweep);

    RangeParam p;
    TSegmentList segments;
    active->GetParam(p, segments);
    p.MinFrequency = CalSweepStart(*active);
    p.MaxFrequency = CalSweepStop(*active);
    p.NPoints = CalSweepPoints(*active);
    p.CommonIFBW = CalSweepIFBW(*active);
    p.SweepMode = CalSweepMode(*active);
    p.OutputPower = CalSweepPower(*active);
    p.PowerSlope = CalSweepPowerSlope(*active);
    sweep.Range = TRange::CreateFromParam(scanner, p, segments);
    // A range made from a snapshot starts without averaging; the calibration averages as the channel.
    sweep.Range->SetAverageFactor(p.AverageFactor);
    sweep.Range->SetAverageEnabled(p.AverageEnabled);
    sweep.Set = MeasureForSystem ? &SystemCalibration() : UserCal.get();

    if (SweepWindow != nullptr) {
        SweepWindow->Open(Translate("Calibration"), [stillCurrent] {
            if (TCalibratorModule* self = stillCurrent())
                self->FinishCalibrationSweep(kCalSweepCancelled);
        });
        sweep.WindowOpen = true;
    }

    sweep.Range->SetCorrected(false);
    sweep.Range->SetEnabled(true);
    ScannerModule->Rebuild();
    if (HasDispatcher()) {
        // A lost instrument ends no sweep: look for it now and then.
        sweep.Watch = GetDispatcher().StartTimer(kConnectionWatchMs, [stillCurrent] {
            TCalibratorModule* self = stillCurrent();
            const TScanner* s = GetScanner();
            if (self != nullptr && (s == nullptr || !s->IsConnected()))
                self->FinishCalibrationSweep(kCalSweepAborted);
        });
    }
    if (!scanner->IsConnected()) {
        FinishCalibrationSweep(kCalSweepAborted);
        return;
    }
    StartOwnSweep();
    // In standby nothing starts, and nothing would ever end.
    if (stillCurrent() != nullptr && scanner->GetState() == TScanner::kStateIdle)
        FinishCalibrationSweep(kCalSweepAborted);
    if (stillCurrent() == nullptr)
        return;
    // From here on, whatever stops the scanner (a preset, a trigger change, an abort, a rebuild) ends the
    // sweep as cancelled: its end would never come, and whoever waits for it would wait for ever.
    Sweep->SavedStopping = std::move(ScannerModule->OnStopping);
    Sweep->StopTaken = true;
    ScannerModule->OnStopping = [stillCurrent](TObject*) {
        if (TCalibratorModule* self = stillCurrent())
            self->FinishCalibrationSweep(kCalSweepCancelled);
    };
}

void TCalibratorModule::FinishCalibrationSweep(int result) {
    std::unique_ptr<TCalSweep> sweep = std::move(Sweep);
    if (!sweep)
        return;
    // Before the sweep's own stop below, which is no interruption.
    if (sweep->StopTaken && ScannerModule != nullptr)
        ScannerModule->OnStopping = std::move(sweep->SavedStopping);
    if (sweep->Watch != 0 && HasDispatcher())
        GetDispatcher().StopTimer(sweep->Watch);
    std::exception_ptr error;
    if (result == kCalSweepCompleted && sweep->Range != nullptr) {
        try {
            const TDateTime t = NowDateTime();
            for (int s = 0; s < kCalStandardCount; ++s) {
                for (int c = 0; c < kCalChannelCount; ++c) {
                    if (!IsStandardMarked(s, c))
                        continue;
                    sweep->Set->StoreStandard(s, c, t, *sweep->Range);
                    sweep->Set->SetNewMark(s, c, true);
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (sweep->WindowOpen && SweepWindow != nullptr)
        SweepWindow->Close(result);
    SaveCalKitNumber();
    if (ScannerModule != nullptr && sweep->Borrowed.Taken)
        ScannerModule->Stop();
    if (sweep->Range != nullptr) {
        sweep->Range->SetEnabled(false);
        Free(sweep->Range);
    }
    ReturnSweeps(sweep->Borrowed);
    // After a system measurement the system correction is on, whatever it was before.
    if (MeasureForSystem)
        SystemCorrectionOff = false;
    FireChange();
    if (sweep->Done)
        sweep->Done(result);
    if (error)
        std::rethrow_exception(error);
}

} // namespace zorvat
