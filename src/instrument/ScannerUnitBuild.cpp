// The scan list: one prebuilt command block per enabled range, with settings and timing records only
// where their content changes.
#include "instrument/DeviceDM.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/FPoint.h"
#include "model/Range.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvat {

TOutBlock MakeOutBlock(std::size_t n) {
    return TOutBlock(n);
}

void OutBlockPushBack(TOutBlock& block, const TCmdRequest& record) {
    block.push_back(record);
}

std::int32_t RoundToIntSaturated(double x) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // NaN is caught before the clamp because std::clamp passes NaN through unchanged and
    // converting NaN to an integer is undefined; otherwise 3e10 clamps to 2147483647 and -2.5
    // rounds to -3.
    if (std::isnan(x))
        return 0;
    return static_cast<std::int32_t>(std::round(std::clamp(x, lo, hi)));
}

namespace {

// The seven preset registers whose words decide whether a settings record is repeated; their order
// fixes each word's position in TSettingsCache's arrays.
constexpr std::array<std::size_t, 7> kSettingsRegisters = {preg::CAL_TIME, preg::VCO_CTRL, preg::CT_CAL1,
                                                           preg::PLL_CAL1, preg::VCO_AUTO, preg::MIX_COUNT,
                                                           preg::N_CTRL};

PresetWords ToPresetWords(const TRegisterPreset& preset) {
    PresetWords w{};
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<std::uint32_t>(preset[k]);
    return w;
}

// Only the registers in kSettingsRegisters are picked, so a change in any other register alone
// does not make AppendPointRecords repeat the settings record.
std::array<std::uint32_t, 7> SettingsWords(const PresetWords& preset) {
    std::array<std::uint32_t, 7> w{};
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = preset[kSettingsRegisters[k]];
    return w;
}

// Microseconds or milliseconds times a factor, truncated, in 5 us units within 0 .. 65535.
std::int64_t DelayUnits(double value, double factor) {
    // Factor 0.2 turns microseconds into 5 us units and 200 turns milliseconds into them: 12.7 us
    // gives trunc(2.54) = 2 units, and 400 ms gives 80000, capped to 65535.
    const double units = std::trunc(value * factor);
    // Negative, zero and NaN products all give 0.
    if (!(units > 0))
        return 0;
    return static_cast<std::int64_t>(std::min(units, static_cast<double>(kMaxDelayUnits)));
}

} // namespace

// What a block is built from, taken once per block: the model's synthesizer form and the switches.
struct TScanner::BlockSettings {
    // Stays null when the model has no command builder; every other field then keeps its default.
    const TSynthesizerBase* Form = nullptr;
    bool KT90 = false;
    double Freq2x = 0;
    PresetWords Rf{};
    PresetWords Lo{};
    std::array<std::uint32_t, 7> RfWords{};
    std::array<std::uint32_t, 7> LoWords{};
    std::uint32_t SignalOn = 1;
    std::uint32_t HeterodyneOn = 1;
    std::int64_t MeasureUnits = 0;
    std::int64_t BackScanUnits = 0;
    bool Attenuator = false;
};

TScanner::BlockSettings TScanner::CurrentBlockSettings() const {
    BlockSettings s;
    const int model = Device != nullptr ? Device->ModelIndex : -1;
    if (model == kModelKT3) {
        // A null SynthesizerLV also leaves Form null, so callers see the same "no builder" result.
        s.Form = SynthesizerLV;
    } else if (model == kModelKT90 && SynthesizerLV90 != nullptr) {
        s.Form = SynthesizerLV90;
        s.KT90 = true;
        s.Freq2x = SynthesizerLV90->Freq2x;
    }
    if (s.Form == nullptr)
        return s;
    s.Rf = ToPresetWords(s.Form->RfPreset);
    s.Lo = ToPresetWords(s.Form->GetLoPreset());
    s.RfWords = SettingsWords(s.Rf);
    s.LoWords = SettingsWords(s.Lo);
    // The RfOff switch is read here, so SetRfOff reaches the instrument only with the next block
    // built.
    s.SignalOn = (s.Form->SignalPD || RfOff) ? 0 : 1;
    s.HeterodyneOn = s.Form->HeterPD ? 0 : 1;
    s.MeasureUnits = DelayUnits(s.Form->MeasureDelay, 0.2);
    s.BackScanUnits = DelayUnits(s.Form->BackScanDelay, 0.2);
    s.Attenuator = Attenuator20dB();
    return s;
}

void TScanner::AppendPointRecords(TOutBlock& block, const BlockSettings& s, const TRange& range,
                                  std::int32_t i, bool end) {
    // The end record reuses point 0's parameters but carries cmd::End as its code, which is how
    // its reply is recognised as the range's end.
    const std::uint16_t code = end ? cmd::End : static_cast<std::uint16_t>(i);
    const TFPoint& point = *range.GetPoint(i);

    // Cache outlives each block and each rebuild, so this compares against the last record built,
    // possibly in another item; code 0 forces the records at each block's start regardless.
    const bool settingsChanged = s.RfWords != Cache.RfWords || s.LoWords != Cache.LoWords ||
                                 s.SignalOn != Cache.SignalOn || s.HeterodyneOn != Cache.HeterodyneOn;
    if (settingsChanged || code == 0) {
        Cache.RfWords = s.RfWords;
        Cache.LoWords = s.LoWords;
        Cache.SignalOn = s.SignalOn;
        Cache.HeterodyneOn = s.HeterodyneOn;
        OutBlockPushBack(block, MakeSettingsRecord(s.Rf, s.Lo, s.SignalOn != 0, s.HeterodyneOn != 0));
    }

    // The delay field has 16 bits: a longer delay is sent as the longest one, not cut to its low bits.
    std::int64_t units = end ? std::max(s.MeasureUnits, s.BackScanUnits) : s.MeasureUnits;
    // The range's per-point delay is in milliseconds: MeasureUnits 20 plus 1.5 ms (300 units)
    // gives 320. The end record starts from the larger of the measure and back-scan delays.
    units += DelayUnits(range.GetPointDelay(i), 200.0);
    const auto delay = static_cast<std::uint16_t>(std::min<std::int64_t>(units, kMaxDelayUnits));
    const std::uint16_t ifbw = IfbwCode(point.IFBW);
    if (ifbw != Cache.IfbwCode || delay != Cache.Delay || code == 0) {
        Cache.IfbwCode = ifbw;
        Cache.Delay = delay;
        OutBlockPushBack(block, MakeTimingRecord(delay, ifbw, s.Attenuator));
    }

    // Only KT90 point records carry a band byte, derived from the signal PLL setting, the
    // attenuator, that PLL's frequency and Freq2x.
    if (s.KT90) {
        const PllSetting signal = point.Param.SignalPll;
        const std::uint8_t band = KT90BandByte(signal, s.Attenuator, s.Form->PllFrequency(signal), s.Freq2x);
        OutBlockPushBack(block, MakePointRecordKT90(code, point.Param, s.Rf, s.Lo, band));
    } else {
        OutBlockPushBack(block, MakePointRecordKT3(code, point.Param, s.Rf, s.Lo));
    }
}

void TScanner::BuildItemRequests(TScanItem& item) {
    if (!Connected)
        return;
    // Each return below leaves an empty block, which NoteEmptyItems and the sweep treat as nothing
    // to send; when disconnected the old block is kept.
    item.Requests.clear();
    if (item.Range == nullptr)
        return;
    const BlockSettings s = CurrentBlockSettings();
    if (s.Form == nullptr)
        return; // no command builder for this model
    TRange& range = *item.Range;
    const std::int32_t count = range.GetPointCount();
    // A power-sensor sweep gets a one-point block with no end record; a point outside 0..count-1
    // leaves it empty.
    if (range.GetPowerSensorSweep()) {
        const std::int32_t p = range.GetPowerSensorPoint();
        if (p >= 0 && p < count)
            AppendPointRecords(item.Requests, s, range, p, false);
        return;
    }
    if (count <= 0)
        return; // nothing to sweep, and no point 0 to build the end from
    // One record per point plus the end, with some room for repeated settings and timing records.
    item.Requests.reserve(static_cast<std::size_t>(count) + 4);
    for (std::int32_t i = 0; i < count; ++i)
        AppendPointRecords(item.Requests, s, range, i, false);
    AppendPointRecords(item.Requests, s, range, 0, true);
}

void TScanner::RebuildScanList() {
    if (!Connected)
        return;
    // Moving the generation makes reply batches and pending power readings taken against the old
    // list drop out.
    ++SweepGeneration;
    for (auto& item : ScanList)
        item.Requests.clear();
    ScanList.clear();
    // Items follow the container's child order; children that are not ranges and disabled ranges
    // get no item.
    for (std::int32_t k = 0; k < GetCount(); ++k) {
        auto* range = dynamic_cast<TRange*>(GetItem(k));
        if (range == nullptr || !range->GetEnabled())
            continue;
        ScanList.push_back(TScanItem{range, {}});
        BuildItemRequests(ScanList.back());
    }
    NoteEmptyItems();
}

void TScanner::NoteEmptyItems() {
    std::vector<const TRange*> empty;
    for (const auto& item : ScanList)
        if (item.Requests.empty())
            empty.push_back(item.Range);
    // The comparison follows list order, so the same empty ranges in a different order also fire
    // the event.
    if (empty == EmptyRanges)
        return;
    EmptyRanges = std::move(empty);
    if (OnStatusChange)
        OnStatusChange(this, State);
}

void TScanner::RebuildAllRanges() {
    if (!Connected)
        return;
    // Ranges rebuild their points first because the blocks built next are read from those points.
    for (std::int32_t k = 0; k < GetCount(); ++k) {
        if (auto* range = dynamic_cast<TRange*>(GetItem(k)))
            range->Rebuild();
    }
    RebuildScanList();
}

} // namespace zorvat
