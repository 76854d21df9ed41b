// Reply handling: point replies into the current range's points (ratios, corrections, averaging), the
// overload detector, the instrument temperature, and the decision at a range's end whether to repeat it,
// go on with the next range or end the sweep. Runs once per batch of replies, for every point swept.
#include "instrument/DeviceDM.h"
#include "instrument/ScannerUnit.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace zorvat {

namespace {

// Stands for an empty receiver reading, so that no ratio or logarithm meets a zero.
constexpr double kFloor = 1e-9;
const TComplex kFloorValue(kFloor, kFloor);
// What the B receiver, absent on these instruments, reads on every point.
const double kFloorMagnitude = std::sqrt(std::norm(kFloorValue));
// A receiver above this level (dB) overloads.
constexpr double kOverloadLevel = 0.1;
// Squared magnitudes up to this one are surely below kOverloadLevel (10^0.01 = 1.02329...): only a louder
// reading needs its logarithm to decide.
constexpr double kQuietNorm = 1.0232;
constexpr double kNoLevel = -100.0;
constexpr std::string_view kArea = "scanner";

// The level (dB) of a squared magnitude, kNoLevel for anything quieter.
double LevelOfNorm(double norm) {
    return norm > 0 ? std::max(kNoLevel, 10.0 * std::log10(norm)) : kNoLevel;
}

bool Overloads(double norm) {
    return norm > kQuietNorm && LevelOfNorm(norm) > kOverloadLevel;
}

TComplex Reading(float re, float im) {
    TComplex z(re, im);
    if (re == 0.0f && im == 0.0f)
        return kFloorValue;
    if (im == 0.0f)
        z.imag(kFloor);
    return z;
}

} // namespace

// ---- Point accessors ----

double TScanner::GetPointFrequency(const TRange& r, std::int32_t i) {
    return r.GetPoint(i)->Frequency;
}
TComplex TScanner::GetPointReceiver(const TRange& r, std::int32_t k, std::int32_t i) {
    return r.GetPoint(i)->RawValue[static_cast<std::size_t>(k)];
}
TComplex TScanner::GetPointSParameter(const TRange& r, std::int32_t k, std::int32_t i) {
    return r.GetPoint(i)->Value[static_cast<std::size_t>(k)];
}
TComplex TScanner::GetPointReference(const TRange& r, std::int32_t i) {
    return r.GetPoint(i)->AuxValue;
}
PointParam TScanner::GetPointParam(const TRange& r, std::int32_t i) {
    return r.GetPoint(i)->Param;
}
std::int32_t TScanner::GetPointIfbw(const TRange& r, std::int32_t i) {
    return r.GetPoint(i)->IFBW;
}

// ---- Replies ----

double TScanner::GetMaxLevelA() const {
    return LevelOfNorm(MaxNormA);
}
double TScanner::GetMaxLevelR() const {
    return LevelOfNorm(MaxNormR);
}

void TScanner::UpdateOverload(bool over) {
    if (over == Overload)
        return;
    Overload = over;
    if (OnStatusChange)
        OnStatusChange(this, State);
}

void TScanner::TakeTemperature(const TCmdReply& reply) {
    const double t = ReplyTemperature(reply);
    // Smoothed over readings; the first one is taken as it is.
    Temperature = NearlyEqual(Temperature, kNoLevel) ? t : (4 * Temperature + t) / 5;
    if (OnStatusChange)
        OnStatusChange(this, State);
}

void TScanner::ProcessPoint(TRange& range, std::int32_t i, const TCmdReply& reply) {
    const ReceiverPair pair = ReplyReceivers(reply);
    const TComplex recvA = Reading(pair.ARe, pair.AIm);
    const TComplex recvR = Reading(pair.RRe, pair.RIm);
    const double normA = std::norm(recvA);
    const double normR = std::norm(recvR);

    // A reading that is not a number leaves the loudest one as it was.
    MaxNormA = std::max(MaxNormA, normA);
    MaxNormR = std::max(MaxNormR, normR);
    if (!Overload && (Overloads(MaxNormA) || Overloads(MaxNormR)))
        UpdateOverload(true);

    TFPoint& point = *range.GetPoint(i);
    const double f = point.Frequency;
    // Receiver magnitudes by slot (A, B, R).
    const std::array<TComplex, 3> raw{std::sqrt(normA), kFloorMagnitude, std::sqrt(normR)};
    std::array<TComplex, 2> ratio;
    if (!range.GetFOMState()) {
        ratio[kSlotA] = recvA / recvR;
        ratio[kSlotB] = kFloorValue / recvR;
        Calibrator->ApplySystemCorrection(kSlotA, ratio[kSlotA], ratio[kSlotB], kSlotB, f);
    } else {
        // The receivers are tuned apart: their phases are unrelated, only magnitudes mean something.
        ratio[kSlotA] = raw[kSlotA];
        ratio[kSlotB] = raw[kSlotB];
    }

    std::array<TComplex, 2> corrected = ratio;
    Calibrator->ApplyUserCorrection(kSlotA, corrected[kSlotA], corrected[kSlotB], kSlotB, f);
    std::array<TComplex, 3> mag = raw;
    Calibrator->ApplyResponseCorrection(kSlotA, mag[kSlotA], mag[kSlotR], kSlotR, mag[kSlotB], kSlotB, f);

    const bool useCorrected = range.GetCorrected();
    const std::array<TComplex, 2>& values = useCorrected ? corrected : ratio;
    const std::array<TComplex, 3>& receivers = useCorrected ? mag : raw;
    // Without averaging the reading is stored as it is, whatever the value before it.
    const bool averaging = range.GetAverageEnabled() && range.GetAverageCount() > 0;
    const auto stored = [&](const TComplex& previous, const TComplex& value) {
        return averaging ? range.AverageValue(previous, value) : value;
    };
    // Written into the point in place: the range's setters would look the point up once per value, and
    // this loop runs for every point swept.
    for (std::size_t s = 0; s < 2; ++s) {
        point.RawValue[s] = stored(point.RawValue[s], receivers[s]);
        point.Value[s] = stored(point.Value[s], values[s]);
    }
    point.AuxValue = stored(point.AuxValue, receivers[kSlotR]);
    range.PointMeasured(i);
}

int TScanner::ProcessReplyFor(TRange& range, const TCmdReply& reply) {
    const std::uint16_t code = reply.GetCode();
    if (code == cmd::Temperature) {
        TakeTemperature(reply);
        return kReplyNone;
    }
    if (code != cmd::End && code >= range.GetPointCount())
        return kReplyNone; // echoes of settings, timing, init, arm and reference records
    LastCode = code;
    if (code == cmd::End) {
        PrevMaxLevelA = LevelOfNorm(MaxNormA);
        PrevMaxLevelR = LevelOfNorm(MaxNormR);
        MaxNormA = 0;
        MaxNormR = 0;
        if (Overload && PrevMaxLevelA < kOverloadLevel && PrevMaxLevelR < kOverloadLevel)
            UpdateOverload(false);
        if (ReplyStatusAllSet(reply) && OnBeep)
            OnBeep(this);
        return kReplyEnd;
    }
    if (range.GetInChange())
        return kReplyPoint; // counted, not stored: the range is being changed
    ProcessPoint(range, code, reply);
    return kReplyPoint;
}

int TScanner::ProcessReply(const TCmdReply& reply) {
    if (TRange* range = CurrentItemValid() ? ScanListItem(ScanList, CurrentItem).Range : nullptr)
        return ProcessReplyFor(*range, reply);
    if (reply.GetCode() == cmd::Temperature)
        TakeTemperature(reply);
    return kReplyNone;
}

void TScanner::HandleReplies() {
    if (!Connected || !Link)
        return;
    ReplyCopy.clear();
    if (!Link->TakeReplies(ReplyCopy))
        return;
    if (State == kStateIdle || !CurrentItemValid() || ScanListItem(ScanList, CurrentItem).Range == nullptr) {
        // No sweep under way (replies of a stopped one that slipped past the resync must not store or
        // restart anything), or no range to store into: only the temperature counts.
        std::size_t dropped = 0;
        for (const auto& reply : ReplyCopy) {
            if (reply.GetCode() == cmd::Temperature)
                TakeTemperature(reply);
            else
                ++dropped;
        }
        ReplyCopy.clear();
        if (dropped > 0)
            Diag(kArea, DiagLevel::Debug, std::to_string(dropped) + " replies without a sweep dropped");
        return;
    }
    TRange& range = *ScanListItem(ScanList, CurrentItem).Range;
    const std::uint64_t generation = SweepGeneration;
    bool ended = false;
    // The last point or end of the batch: a status reply after it (the instrument sends its temperature
    // whenever it likes) does not change what the batch ended with.
    int last = kReplyNone;
    for (const auto& reply : ReplyCopy) {
        // A handler that disconnected, stopped or restarted the sweep makes the rest of the batch stale.
        if (!SweepStillCurrent(generation))
            break;
        const int rc = ProcessReplyFor(range, reply);
        if (rc == kReplyEnd)
            ended = true;
        if (rc != kReplyNone)
            last = rc;
    }
    ReplyCopy.clear();
    if (!SweepStillCurrent(generation))
        return;

    const bool sensorSweep = range.GetPowerSensorSweep() && State == kStateSweeping;
    if (sensorSweep && range.GetPowerSensorPoint() == LastCode && last == kReplyPoint) {
        PowerSensorStep(range, generation, ended);
        return;
    }
    FinishBatch(range, generation, sensorSweep, ended, last);
}

void TScanner::PowerSensorStep(TRange& range, std::uint64_t generation, bool ended) {
    IRangePowerMeter* meter = RangeEnvironment().PowerMeter;
    const std::optional<double> frequency = range.PowerSensorFrequency();
    if (!frequency || meter == nullptr) {
        bool done = false;
        range.PowerMeterStep(false, 0.0, done);
        FinishBatch(range, generation, true, ended || done, kReplyPoint);
        return;
    }
    // A reading takes up to seconds: the UI thread goes on meanwhile, and the batch finishes when it is
    // in, unless the sweep was stopped, restarted or disconnected in between.
    meter->MeasureDbm(*frequency, [this, alive = Life.Watch(), generation, ended](bool ok, double dbm) {
        if (!alive.Lives())
            return;
        if (!SweepStillCurrent(generation) || !CurrentItemValid() ||
            ScanListItem(ScanList, CurrentItem).Range == nullptr) {
            Diag(kArea, DiagLevel::Debug, "A power reading of an earlier sweep is dropped");
            return;
        }
        TRange& current = *ScanListItem(ScanList, CurrentItem).Range;
        bool done = false;
        current.PowerMeterStep(ok, dbm, done);
        FinishBatch(current, generation, true, ended || done, kReplyPoint);
    });
}

void TScanner::FinishBatch(TRange& range, std::uint64_t generation, bool sensorSweep, bool ended, int last) {
    if (range.OnDataBatch)
        range.OnDataBatch(this);
    if (!SweepStillCurrent(generation))
        return;
    if (sensorSweep) {
        if (!ended && last == kReplyPoint) {
            range.NotifyScanState(kScanStateRestartItem);
        } else if (ended) {
            range.SetPowerSensorPoint(0);
            BuildItemRequests(ScanListItem(ScanList, CurrentItem));
        }
    }
    if (!ended)
        return;
    FinishRange(range);
}

void TScanner::FinishRange(TRange& range) {
    if (Calibrator->IsAdjustBusy()) {
        if (OnSweepEnd)
            OnSweepEnd(this);
        return;
    }
    const std::uint64_t generation = SweepGeneration;
    const bool final = range.CompleteSweep(0);
    // The range's sweep-complete handlers may have stopped or restarted the sweep themselves.
    if (!SweepStillCurrent(generation))
        return;
    if (!final && CurrentItemValid()) {
        StartItem(CurrentItem);
        return;
    }
    const bool hold = range.CheckAutoAdjust();
    // An adjustment run from here stops the sweep and restarts it when done: that restart stands.
    if (hold || !SweepStillCurrent(generation))
        return;
    if (CurrentItem + 1 < ScanListCount(ScanList)) {
        StartItem(CurrentItem + 1);
        return;
    }
    State = kStateIdle; // the sweep end handler reports it
    if (OnSweepEnd)
        OnSweepEnd(this);
}

} // namespace zorvat
