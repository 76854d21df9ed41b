/*
 * Keeps a trace's markers and the list-level readout settings that depend on them. A TMarker holds
 * its stimulus position both as an absolute Argument and as a 0..1 RelativeX, reads the trace
 * value there, and sends every real setting change to its owning TMarkerList. The list answers
 * each change by asking the measurement's list to re-couple markers, then repainting and notifying
 * the channel view. The list's items are identified by Tag: ordinary markers numbered 0..count-1
 * plus an optional reference marker tagged kReferenceMarker, and deletions renumber the rest to
 * keep that sequence. SCPI mnemonics and INI sections are mapped onto the same setters and fields,
 * and loading rebuilds every marker before readouts whose marker pairs are absent are switched
 * off.
 */
#include "analysis/MarkersUnit.h"

#include <atomic>

#include "analysis/TraceLookup.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zorvat {

namespace {

// Pairs a SCPI mnemonic with the integer setting it selects; MatchWord scans arrays of these.
struct Word {
    std::string_view Text;
    std::int32_t Value;
};

// MatchWord returns the first entry whose word StartsWithWord accepts, so the order of entries
// decides which setting wins.
constexpr std::array<Word, 8> kSearchWords = {{{"MAX", kSearchMaximum},
                                               {"MIN", kSearchMinimum},
                                               {"PEAK", kSearchNearPeak},
                                               {"LPE", kSearchPeakLeft},
                                               {"RPE", kSearchPeakRight},
                                               {"TARG", kSearchTarget},
                                               {"LTAR", kSearchTargetLeft},
                                               {"RTAR", kSearchTargetRight}}};
// GetSearchTypeScpi indexes this directly by MarkerSearch; slots 2 and 3 both hold "PEAK", so two
// different search values read back as the same word.
constexpr std::array<std::string_view, 9> kSearchCanonical = {"MAX", "MIN",  "PEAK", "PEAK", "LPE",
                                                              "RPE", "TARG", "LTAR", "RTAR"};
// PolarityWord indexes this array by the polarity value itself, so the entries must stay in the
// order of the values kPositive through kBoth.
constexpr std::array<Word, 3> kPolarityWords = {{{"POS", kPositive}, {"NEG", kNegative}, {"BOTH", kBoth}}};

// Linear scan; nullptr when nothing matches, and every caller then leaves its setting unchanged.
template <std::size_t N> const Word* MatchWord(const std::array<Word, N>& words, std::string_view text) {
    for (const Word& w : words) {
        if (StartsWithWord(text, w.Text))
            return &w;
    }
    return nullptr;
}

// A value outside kPositive..kBoth gives an empty string instead of indexing past the array.
std::string PolarityWord(std::int32_t v) {
    return v >= kPositive && v <= kBoth ? std::string(kPolarityWords[static_cast<std::size_t>(v)].Text)
                                        : std::string();
}

// Coupling and coupled deletion compare this for both traces, so markers only pass between traces
// of the same kind.
bool IsDistanceTrace(const TMeasurement& t) {
    return IsDistanceFormat(t.GetTraceFormat());
}

// Builds a per-marker section name, e.g. section "Trace1" and tag 2 give "Trace1Marker2"; the
// reference marker is named by its own tag the same way.
std::string MarkerSection(std::string_view section, std::int32_t tag) {
    return std::string(section) + "Marker" + std::to_string(tag);
}

// A float key that must be a number: anything else reads as the default.
double ReadNumber(const IniFile& ini, std::string_view section, std::string_view key, double def) {
    const double v = ini.ReadFloat(section, key, def);
    // A non-finite result, NaN or plus or minus infinity, is replaced by def.
    return std::isfinite(v) ? v : def;
}

} // namespace

// ================================ TMarker ================================

TMarker::TMarker(TObject* owner, std::int32_t tag) : TFObject(owner), Tag(tag) {
    // Shared by every marker of every list; relaxed ordering is enough because only distinct,
    // increasing numbers are needed.
    static std::atomic<std::uint64_t> nextSerial{1};
    Serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    // The owner must be a TMarkerList; otherwise the constructor throws before Measurement is
    // touched.
    List = dynamic_cast<TMarkerList*>(owner);
    if (List == nullptr)
        throw std::invalid_argument("A marker belongs to a marker list");
    Measurement = &List->GetMeasurement();
    // A new marker's search range starts as the whole stimulus span of the trace.
    SearchStart = FirstStimulus(*Measurement);
    SearchStop = LastStimulus(*Measurement);
    // Argument is derived from whatever RelativeX holds at construction, so both forms of the
    // position start consistent.
    Argument = RelativeToStimulus(*Measurement, RelativeX);
    ReadValue();
}

void TMarker::ReadValue() {
    // Every path that moves Argument calls this, so Value and ComplexValue always describe the
    // current position.
    Value = GetValueAt(*Measurement, Argument);
    ComplexValue = GetComplexAt(*Measurement, Argument);
}

void TMarker::MarkerChanged() {
    // The list re-couples markers across traces and repaints, so each setter below reaches the
    // screen through here.
    List->MarkerChanged();
}

std::function<void(double)> TMarker::SetArgumentProc() {
    // The lambda captures this, so it must not be called after the marker is freed.
    return [this](double x) { SetArgument(x); };
}

void TMarker::SetArgument(double x) {
    const double first = FirstStimulus(*Measurement);
    const double last = LastStimulus(*Measurement);
    // Clamps into the trace span, e.g. span 1e6..3e9 and x = 5e9 give 3e9.
    x = MinDouble(last, MaxDouble(first, x));
    // A near-equal move is dropped, so tiny changes trigger no reread and no notification.
    if (NearlyEqual(x, Argument))
        return;
    Argument = x;
    // RelativeX is recomputed so both position forms stay in step.
    RelativeX = StimulusToRelative(*Measurement, x);
    ReadValue();
    MarkerChanged();
}

void TMarker::SetRelativeX(double r) {
    // The relative position is held to 0..1 and Argument is recomputed from it, the reverse of
    // SetArgument.
    r = ClampToRange(r, 0.0, 1.0);
    if (NearlyEqual(r, RelativeX))
        return;
    RelativeX = r;
    Argument = RelativeToStimulus(*Measurement, r);
    ReadValue();
    MarkerChanged();
}

void TMarker::SetSearchRangeOn(bool on) {
    // This and the setters below share one pattern: no change means no notification, so callers
    // may set values repeatedly without repaint storms.
    if (on == SearchRangeOn)
        return;
    SearchRangeOn = on;
    MarkerChanged();
}

void TMarker::SetTracking(bool on) {
    if (on == Tracking)
        return;
    Tracking = on;
    MarkerChanged();
}

void TMarker::SetSearchStart(double x) {
    // Clamped to the trace span but not ordered against SearchStop; the comparison is exact,
    // unlike SetArgument.
    x = ClampToRange(x, FirstStimulus(*Measurement), LastStimulus(*Measurement));
    if (x == SearchStart)
        return;
    SearchStart = x;
    MarkerChanged();
}

void TMarker::SetSearchStop(double x) {
    x = ClampToRange(x, FirstStimulus(*Measurement), LastStimulus(*Measurement));
    if (x == SearchStop)
        return;
    SearchStop = x;
    MarkerChanged();
}

void TMarker::SetMarkerSearch(std::int32_t type) {
    if (type == MarkerSearch)
        return;
    MarkerSearch = type;
    MarkerChanged();
}

void TMarker::SetPeakPolarity(std::int32_t polarity) {
    if (polarity == PeakPolarity)
        return;
    PeakPolarity = polarity;
    MarkerChanged();
}

void TMarker::SetTargetTrans(std::int32_t transition) {
    if (transition == TargetTrans)
        return;
    TargetTrans = transition;
    MarkerChanged();
}

void TMarker::SetPeakExcursion(double v) {
    // The excursion is kept inside the trace format's value range, e.g. a format spanning
    // -100..100 turns 250 into 100.
    v = ClampToRange(v, Measurement->GetFormatMinValue(), Measurement->GetFormatMaxValue());
    if (v == PeakExcursion)
        return;
    PeakExcursion = v;
    MarkerChanged();
}

void TMarker::SetTargetValue(double v) {
    v = ClampToRange(v, Measurement->GetFormatMinValue(), Measurement->GetFormatMaxValue());
    if (v == TargetValue)
        return;
    TargetValue = v;
    MarkerChanged();
}

bool TMarker::UpdateHot(std::int32_t x, std::int32_t y) {
    const TRect& r = HotArea.Area;
    // Half-open rectangle: with Left 10 and Right 20, x = 20 is outside.
    const bool hot = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    // Returns true only when the hot state flips, so a caller can repaint just on entering or
    // leaving.
    if (hot == HotArea.Hot)
        return false;
    HotArea.Hot = hot;
    return true;
}

bool TMarker::ClearHot() {
    // True only if the marker was hot, i.e. only when something needs redrawing.
    if (!HotArea.Hot)
        return false;
    HotArea.Hot = false;
    return true;
}

void TMarker::FollowMarker(const TMarker& other) {
    // Follows by relative position, not Argument, so traces with different stimulus spans place
    // the marker at the same fraction of their width.
    SetRelativeX(other.RelativeX);
}

void TMarker::Update() {
    // The span may have changed since the last call, so Argument is clamped again and RelativeX is
    // rebuilt from it; the absolute position wins over the relative one here, and no change
    // notification is sent.
    Argument = ClampToRange(Argument, FirstStimulus(*Measurement), LastStimulus(*Measurement));
    RelativeX = StimulusToRelative(*Measurement, Argument);
    ReadValue();
    // A tracking marker re-runs its search on every update, so it follows the feature it looks
    // for.
    if (Tracking)
        Search();
}

bool TMarker::Search() {
    // The own range is used only when switched on; otherwise the whole trace span is searched. The
    // search function's result is passed through.
    if (SearchRangeOn)
        return zorvat::MarkerSearch(*Measurement, *this, SearchStart, SearchStop);
    return zorvat::MarkerSearch(*Measurement, *this, FirstStimulus(*Measurement), LastStimulus(*Measurement));
}

bool TMarker::SearchBy(std::int32_t type) {
    // The type change notifies only if the type differs; the search runs either way.
    SetMarkerSearch(type);
    return Search();
}

namespace {

void SetRangeFromMarker(TMeasurement& t, TTransformBound bound, double x) {
    // With distance active the marker sets the channel view's transform bounds; otherwise it sets
    // the channel's frequency range.
    if (t.IsDistanceActive()) {
        IChannelView& view = t.GetChannelView();
        switch (bound) {
        case TTransformBound::Start:
            view.SetTransformStartDistance(x);
            break;
        case TTransformBound::Stop:
            view.SetTransformStopDistance(x);
            break;
        case TTransformBound::Center:
            view.SetTransformCenterDistance(x);
            break;
        }
        return;
    }
    TRange& r = t.GetChannelRange();
    switch (bound) {
    case TTransformBound::Start:
        r.SetStartFrequency(x);
        break;
    case TTransformBound::Stop:
        r.SetStopFrequency(x);
        break;
    case TTransformBound::Center:
        r.SetCenterFrequency(x);
        break;
    }
}

} // namespace

void TMarker::SetStartToMarker() {
    SetRangeFromMarker(*Measurement, TTransformBound::Start, Argument);
}
void TMarker::SetStopToMarker() {
    SetRangeFromMarker(*Measurement, TTransformBound::Stop, Argument);
}
void TMarker::SetCenterToMarker() {
    SetRangeFromMarker(*Measurement, TTransformBound::Center, Argument);
}
void TMarker::SetRefValueToMarker() {
    // Uses the marker's reading, Value, not its stimulus position.
    Measurement->SetRefValue(Value);
}

// Words that match none of the four mnemonics are ignored.
void TMarker::ApplyMarkerTo(std::string_view word) {
    // "DEL" is accepted and does nothing, as callers expect.
    if (StartsWithWord(word, "STAR"))
        SetStartToMarker();
    else if (StartsWithWord(word, "STOP"))
        SetStopToMarker();
    else if (StartsWithWord(word, "CENT"))
        SetCenterToMarker();
    else if (StartsWithWord(word, "RLEV"))
        SetRefValueToMarker();
}

void TMarker::SetSearchTypeScpi(std::string_view word) {
    // An unknown word leaves the search type unchanged.
    if (const Word* w = MatchWord(kSearchWords, word))
        SetMarkerSearch(w->Value);
}

std::string TMarker::GetSearchTypeScpi() const {
    // A search value outside the table gives an empty string.
    if (MarkerSearch < 0 || MarkerSearch >= static_cast<std::int32_t>(kSearchCanonical.size()))
        return {};
    return std::string(kSearchCanonical[static_cast<std::size_t>(MarkerSearch)]);
}

void TMarker::SetPeakPolarityScpi(std::string_view word) {
    if (const Word* w = MatchWord(kPolarityWords, word))
        SetPeakPolarity(w->Value);
}
std::string TMarker::GetPeakPolarityScpi() const {
    return PolarityWord(PeakPolarity);
}
void TMarker::SetTargetTransScpi(std::string_view word) {
    // Transition words share the polarity table, so they are POS, NEG or BOTH as well.
    if (const Word* w = MatchWord(kPolarityWords, word))
        SetTargetTrans(w->Value);
}
std::string TMarker::GetTargetTransScpi() const {
    return PolarityWord(TargetTrans);
}

void TMarker::SaveToIni(IniFile& ini, std::string_view section) const {
    // Key names must match those read in LoadFromIni; Tag is still written here.
    ini.WriteFloat(section, "RelativeX", RelativeX);
    ini.WriteFloat(section, "Argument", Argument);
    ini.WriteInteger(section, "Tag", Tag);
    ini.WriteBool(section, "SearchRangeOn", SearchRangeOn);
    ini.WriteBool(section, "Tracking", Tracking);
    ini.WriteFloat(section, "SearchStart", SearchStart);
    ini.WriteFloat(section, "SearchStop", SearchStop);
    ini.WriteInteger(section, "MarkerSearch", MarkerSearch);
    ini.WriteInteger(section, "PeakPolarity", PeakPolarity);
    ini.WriteFloat(section, "PeakExcursion", PeakExcursion);
    ini.WriteFloat(section, "TargetValue", TargetValue);
    ini.WriteInteger(section, "TargetTrans", TargetTrans);
}

void TMarker::LoadFromIni(const IniFile& ini, std::string_view section) {
    // Missing keys give defaults, e.g. RelativeX 0.5 puts the marker mid-span. Nothing read here
    // is clamped or re-read from the trace, so Value stays stale until ReadValue or Update runs.
    RelativeX = ReadNumber(ini, section, "RelativeX", 0.5);
    Argument = ReadNumber(ini, section, "Argument", 0.0);
    // "Tag" is not read back: the list numbers its markers itself, so two never share a number.
    SearchRangeOn = ini.ReadBool(section, "SearchRangeOn", false);
    Tracking = ini.ReadBool(section, "Tracking", false);
    SearchStart = ReadNumber(ini, section, "SearchStart", 0.0);
    SearchStop = ReadNumber(ini, section, "SearchStop", 0.0);
    MarkerSearch = ini.ReadInteger(section, "MarkerSearch", kSearchMaximum);
    PeakPolarity = ini.ReadInteger(section, "PeakPolarity", kPositive);
    PeakExcursion = ReadNumber(ini, section, "PeakExcursion", 1.0);
    TargetValue = ReadNumber(ini, section, "TargetValue", 0.0);
    TargetTrans = ini.ReadInteger(section, "TargetTrans", kBoth);
}

// ================================ TMarkerList ================================

TMarkerList::TMarkerList(TObject* owner) : TFContainer(owner) {
    // The owner must be a measurement; every marker reaches its trace through this pointer.
    Measurement = dynamic_cast<TMeasurement*>(owner);
    if (Measurement == nullptr)
        throw std::invalid_argument("A marker list belongs to a trace");
}

void TMarkerList::Changed() {
    IChannelView& view = Measurement->GetChannelView();
    // Repaint is requested before the change notice, which names this list as its sender.
    view.RequestRepaint();
    view.NotifyChange(this);
}

void TMarkerList::MarkerChanged() {
    // Coupling runs before the repaint, so coupled traces are already moved when they redraw.
    Measurement->GetList().CoupleMarkers();
    Changed();
}

std::int32_t TMarkerList::GetMarkerCount() const {
    // Counts ordinary markers only, e.g. four items with the reference on give 3.
    return GetCount() - (EnableReference && GetCount() > 0 ? 1 : 0);
}

bool TMarkerList::MarkerExists(std::int32_t n) const {
    // The reference number exists only while the reference is enabled.
    if (n == kReferenceMarker)
        return EnableReference;
    return n >= 0 && n < GetMarkerCount();
}

TMarker* TMarkerList::GetMarker(std::int32_t n) const {
    if (GetCount() == 0)
        return nullptr;
    // Linear search by Tag. When no item has tag n the last item is returned instead, e.g. tags 0,
    // 1, reference and n = 5 return the reference marker, so callers compare Tag before trusting
    // the result.
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        TMarker* m = GetItemAs<TMarker>(i);
        if (m->Tag == n)
            return m;
    }
    return GetItemAs<TMarker>(GetCount() - 1);
}

TMarker* TMarkerList::FindReference() const {
    if (!EnableReference)
        return nullptr;
    TMarker* m = GetReferenceMarker();
    // The tag check keeps another marker from being taken as the reference.
    return m != nullptr && m->Tag == kReferenceMarker ? m : nullptr;
}

bool TMarkerList::IsStatRangeValid() const {
    // A range needs two different marker numbers, both present.
    return StatStart != StatStop && PairExists(StatStart, StatStop);
}

bool TMarkerList::IsFlatnessRangeValid() const {
    return FlatnessStart != FlatnessStop && PairExists(FlatnessStart, FlatnessStop);
}

bool TMarkerList::HasPassband() const {
    return RFFilterStats && PairExists(PassbandStart, PassbandStop);
}

bool TMarkerList::HasStopband() const {
    return RFFilterStats && PairExists(StopbandStart, StopbandStop);
}

TMarker* TMarkerList::MakeMarker(std::int32_t tag) {
    // This list is passed as owner, so the TMarker constructor's cast succeeds and no exception is
    // thrown.
    return Create<TMarker>(this, tag);
}

void TMarkerList::FreeReference() {
    // Frees the first reference found from the end; the flag is cleared even when none was found.
    for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
        TMarker* m = GetItemAs<TMarker>(i);
        if (m->Tag == kReferenceMarker) {
            Free(m);
            break;
        }
    }
    EnableReference = false;
}

bool TMarkerList::AddMarker() {
    const std::int32_t count = GetMarkerCount();
    if (count >= kMaxMarkers)
        return false;
    // The new tag equals the current count, so numbers stay 0..n-1; the new marker becomes active.
    MakeMarker(count);
    ActiveMarker = count;
    Measurement->GetList().CoupleMarkers();
    Changed();
    return true;
}

void TMarkerList::AfterDeletion() {
    // Readouts whose marker pair vanished are turned off before renumbering.
    if (!PairExists(StatStart, StatStop))
        StatRange = false;
    if (!PairExists(FlatnessStart, FlatnessStop))
        Flatness = false;
    std::int32_t next = 0;
    // Ordinary markers are renumbered in item order, e.g. tags 0, 1, 2 with 1 deleted become 0, 1;
    // the reference keeps its tag.
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        TMarker* m = GetItemAs<TMarker>(i);
        if (m->Tag != kReferenceMarker)
            m->Tag = next++;
    }
}

void TMarkerList::DeleteActiveMarker() {
    TMarker* active = GetActiveMarker();
    if (active == nullptr)
        return;
    // The tag is captured first because the marker may be freed below and it is still needed for
    // propagation.
    const std::int32_t a = active->Tag;
    if (a == kReferenceMarker) {
        // Turning the reference off goes through SetEnableReference, which frees it and
        // re-couples.
        SetEnableReference(false);
        ActiveMarker = GetMarkerCount() - 1;
    } else {
        Free(active);
        if (ActiveMarker > 0)
            --ActiveMarker;
    }
    AfterDeletion();
    Measurement->GetList().PropagateMarker(*Measurement, a);
    // Recomputed so pass-band statistics switch off if the deletion removed one of its markers.
    RFFilterStats = HasPassband();
    Changed();
}

void TMarkerList::DeleteCoupledMarker(TMeasurement& source, std::int32_t n) {
    // Runs only with coupling on and for traces of the same kind; no repaint is requested here.
    if (!Measurement->GetList().GetMarkerCouple() || IsDistanceTrace(source) != IsDistanceTrace(*Measurement))
        return;
    if (n == kReferenceMarker) {
        if (EnableReference)
            FreeReference();
        if (ActiveMarker == kReferenceMarker)
            ActiveMarker = GetMarkerCount() - 1;
    } else {
        if (n < 0 || n >= GetMarkerCount())
            return;
        // Only an ordinary marker numbered n: the lookup's fallback would name another one.
        for (std::int32_t i = 0; i < GetCount(); ++i) {
            TMarker* m = GetItemAs<TMarker>(i);
            if (m->Tag == n) {
                Free(m);
                break;
            }
        }
        // The active index moves down one when its marker was deleted; marker 0 stays at 0.
        if (ActiveMarker == n && n > 0)
            ActiveMarker = n - 1;
    }
    AfterDeletion();
    RFFilterStats = HasPassband();
}

void TMarkerList::SetEnableReference(bool on) {
    if (on == EnableReference)
        return;
    if (on) {
        MakeMarker(kReferenceMarker);
        EnableReference = true;
        // The new reference becomes active; on disabling, the active marker falls back to the last
        // ordinary one, or -1 when there is none.
        ActiveMarker = kReferenceMarker;
    } else {
        FreeReference();
        Measurement->GetList().PropagateMarker(*Measurement, kReferenceMarker);
        if (ActiveMarker == kReferenceMarker)
            ActiveMarker = GetMarkerCount() - 1;
    }
    Measurement->GetList().CoupleMarkers();
    RFFilterStats = HasPassband();
    Changed();
}

void TMarkerList::SetActiveMarker(std::int32_t n) {
    if (n == ActiveMarker)
        return;
    // No range check: any number is stored.
    ActiveMarker = n;
    Changed();
}

void TMarkerList::AllOff() {
    // Statistic ranges are switched off through their setters, so each notifies if it was on.
    SetStatRange(false);
    SetFlatness(false);
    RFFilterStats = false;
    Measurement->GetList().SetMarkerCouple(false);
    // Ordinary markers are freed from the highest number down.
    for (std::int32_t n = GetMarkerCount() - 1; n >= 0; --n) {
        for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
            TMarker* m = GetItemAs<TMarker>(i);
            if (m->Tag == n) {
                Free(m);
                break;
            }
        }
    }
    // Set to 0 even though no marker remains.
    ActiveMarker = 0;
    if (EnableReference)
        FreeReference();
    // Whatever is left (markers with numbers out of order) goes too: the list ends empty.
    while (GetCount() > 0)
        Free(GetItem(GetCount() - 1));
    Changed();
}

void TMarkerList::CoupleFrom(TMarkerList& source) {
    if (IsDistanceTrace(*Measurement) != IsDistanceTrace(*source.Measurement))
        return;
    // A reference is created here when the source has one; an existing reference is kept when the
    // source has none.
    if (TMarker* ref = source.FindReference()) {
        if (!EnableReference) {
            MakeMarker(kReferenceMarker);
            EnableReference = true;
        }
        if (TMarker* mine = FindReference())
            mine->FollowMarker(*ref);
    }
    for (std::int32_t i = 0; i < source.GetMarkerCount(); ++i) {
        // Markers are created as needed so this list has at least as many as the source; extra
        // ones of its own are kept.
        if (GetMarkerCount() < i + 1)
            MakeMarker(GetMarkerCount());
        TMarker* mine = GetMarker(i);
        TMarker* theirs = source.GetMarker(i);
        // The tag check keeps GetMarker's last-item fallback from moving the wrong marker.
        if (mine != nullptr && theirs != nullptr && mine->Tag == i)
            mine->FollowMarker(*theirs);
    }
}

void TMarkerList::Update() {
    // The reference is updated first, then ordinary markers in number order, and then the
    // statistics are recomputed from the new values.
    if (TMarker* ref = FindReference())
        ref->Update();
    for (std::int32_t n = 0; n < GetMarkerCount(); ++n) {
        TMarker* m = GetMarker(n);
        if (m != nullptr && m->Tag == n)
            m->Update();
    }
    UpdateStatistics();
    UpdateFlatness();
}

// ---- List setters ----

namespace {

template <class T> bool Store(T& field, T value) {
    // Returns whether the field changed, so each setter notifies only on a real change.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void TMarkerList::SetStatistics(bool on) {
    if (Store(Statistics, on))
        Changed();
}

void TMarkerList::SetBandwidthSearch(bool on) {
    if (Store(BandwidthSearch, on))
        Changed();
}

void TMarkerList::SetStatRange(bool on) {
    // A request to turn on is stored as false when the range is invalid.
    if (Store(StatRange, on && IsStatRangeValid()))
        Changed();
}

void TMarkerList::SetFlatness(bool on) {
    if (Store(Flatness, on && IsFlatnessRangeValid()))
        Changed();
}

void TMarkerList::SetStatStart(std::int32_t n) {
    if (!Store(StatStart, n))
        return;
    // A new end can only switch the range off, never on.
    StatRange = StatRange && IsStatRangeValid();
    Changed();
}

void TMarkerList::SetStatStop(std::int32_t n) {
    if (!Store(StatStop, n))
        return;
    StatRange = StatRange && IsStatRangeValid();
    Changed();
}

void TMarkerList::SetFlatnessStart(std::int32_t n) {
    if (!Store(FlatnessStart, n))
        return;
    Flatness = Flatness && IsFlatnessRangeValid();
    Changed();
}

void TMarkerList::SetFlatnessStop(std::int32_t n) {
    if (!Store(FlatnessStop, n))
        return;
    Flatness = Flatness && IsFlatnessRangeValid();
    Changed();
}

void TMarkerList::SetBandwidthType(std::int32_t type) {
    if (Store(BandwidthType, type))
        Changed();
}

void TMarkerList::SetBandwidthRef(std::int32_t ref) {
    if (Store(BandwidthRef, ref))
        Changed();
}

void TMarkerList::SetBandwidthValue(double v) {
    // NaN is rejected because Store compares with ==, and NaN never compares equal, so it would be
    // treated as a change every time.
    if (std::isnan(v))
        return;
    if (Store(BandwidthValue, v))
        Changed();
}

void TMarkerList::SetRFFilterStats(bool on) {
    if (on == RFFilterStats)
        return;
    // The early return compares with the request, so asking for on with a missing pass band keeps
    // it false yet still notifies.
    RFFilterStats = on && PairExists(PassbandStart, PassbandStop);
    Changed();
}

void TMarkerList::SetPassbandStart(std::int32_t n) {
    if (!Store(PassbandStart, n))
        return;
    RFFilterStats = HasPassband();
    Changed();
}

void TMarkerList::SetPassbandStop(std::int32_t n) {
    if (!Store(PassbandStop, n))
        return;
    RFFilterStats = HasPassband();
    Changed();
}

void TMarkerList::SetStopbandStart(std::int32_t n) {
    if (Store(StopbandStart, n))
        Changed();
}

void TMarkerList::SetStopbandStop(std::int32_t n) {
    if (Store(StopbandStop, n))
        Changed();
}

namespace {

std::int32_t Percent(double offset, double extent) {
    if (extent == 0)
        return 0;
    // Rounds to whole percent, e.g. offset 31, extent 200 gives 15.5 + 0.5 = 16; the result is
    // held to 0..100, and a zero extent gives 0.
    const double p = std::trunc(offset / extent * 100 + 0.5);
    return p < 0 ? 0 : p > 100 ? 100 : static_cast<std::int32_t>(p);
}

} // namespace

void TMarkerList::SetBoundsLeft(std::int32_t percent) {
    percent = ClampToRange(percent, 0, 100);
    if (!Store(BoundsLeft, percent))
        return;
    const TRect& g = ChartArea.GraphRect;
    const std::int32_t x0 = g.Left + ChartArea.ValueLabelWidth;
    const std::int32_t extent = RectWidth(g) - ChartArea.ValueLabelWidth;
    const std::int32_t w = RectWidth(TableRect);
    // Places the table at a share of the free width right of the value labels, e.g. graph left 0,
    // width 1000, labels 50, table 200: free width 750, 40% gives Left 350.
    TableRect.Left = static_cast<std::int32_t>(std::trunc(percent * 0.01 * (extent - w) + x0 + 0.5));
    TableRect.Right = TableRect.Left + w;
    Changed();
}

void TMarkerList::SetBoundsTop(std::int32_t percent) {
    percent = ClampToRange(percent, 0, 100);
    if (!Store(BoundsTop, percent))
        return;
    const TRect& g = ChartArea.GraphRect;
    const std::int32_t h = RectHeight(TableRect);
    // Same placement vertically, without a label offset.
    TableRect.Top = static_cast<std::int32_t>(std::trunc(percent * 0.01 * (RectHeight(g) - h) + g.Top + 0.5));
    TableRect.Bottom = TableRect.Top + h;
    Changed();
}

std::int32_t TMarkerList::GetBoundsLeftFromRect() const {
    const TRect& g = ChartArea.GraphRect;
    const std::int32_t x0 = g.Left + ChartArea.ValueLabelWidth;
    // The inverse of SetBoundsLeft, e.g. Left 350 gives 300 of 750, which is 40%.
    const std::int32_t extent = RectWidth(g) - ChartArea.ValueLabelWidth - RectWidth(TableRect);
    return Percent(TableRect.Left - x0, extent);
}

std::int32_t TMarkerList::GetBoundsTopFromRect() const {
    const TRect& g = ChartArea.GraphRect;
    return Percent(TableRect.Top - g.Top, RectHeight(g) - RectHeight(TableRect));
}

void TMarkerList::CheckBoundsMoved() {
    // Only a change notice, no repaint, when the rectangle no longer matches the stored percents.
    if (GetBoundsLeftFromRect() != BoundsLeft || GetBoundsTopFromRect() != BoundsTop)
        Measurement->GetChannelView().NotifyChange(this);
}

void TMarkerList::SetBandwidthTypeScpi(std::string_view word) {
    // Any word other than BPAS selects type 1.
    SetBandwidthType(StartsWithWord(word, "BPAS") ? 0 : 1);
}
std::string TMarkerList::GetBandwidthTypeScpi() const {
    return BandwidthType == 0 ? "BPAS" : "NOTC";
}
void TMarkerList::SetBandwidthRefScpi(std::string_view word) {
    SetBandwidthRef(StartsWithWord(word, "MAX") ? 0 : 1);
}
std::string TMarkerList::GetBandwidthRefScpi() const {
    return BandwidthRef == 0 ? "MAX" : "MARK";
}

// ---- Settings file ----

void TMarkerList::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteInteger(section, "ActiveMarker", ActiveMarker);
    const std::int32_t count = GetMarkerCount();
    ini.WriteInteger(section, "CountMarker", count);
    for (std::int32_t n = 0; n < count; ++n) {
        if (const TMarker* m = GetMarker(n))
            m->SaveToIni(ini, MarkerSection(section, n));
    }
    ini.WriteBool(section, "EnableReference", EnableReference);
    if (const TMarker* ref = FindReference())
        ref->SaveToIni(ini, MarkerSection(section, kReferenceMarker));
    // These keys hold TableRect's pixel coordinates, not the percent fields, and LoadFromIni reads
    // them back into TableRect directly.
    ini.WriteInteger(section, "BoundsLeft", TableRect.Left);
    ini.WriteInteger(section, "BoundsTop", TableRect.Top);
    ini.WriteBool(section, "Statistics", Statistics);
    ini.WriteBool(section, "StatRange", StatRange);
    ini.WriteInteger(section, "StatStart", StatStart);
    ini.WriteInteger(section, "StatStop", StatStop);
    ini.WriteBool(section, "Flatness", Flatness);
    ini.WriteInteger(section, "FlatnessStart", FlatnessStart);
    ini.WriteInteger(section, "FlatnessStop", FlatnessStop);
    ini.WriteBool(section, "BandwidthSearch", BandwidthSearch);
    ini.WriteInteger(section, "BandwidthType", BandwidthType);
    ini.WriteInteger(section, "BandwidthRef", BandwidthRef);
    ini.WriteFloat(section, "BandwidthValue", BandwidthValue);
    ini.WriteBool(section, "RFFilterStats", RFFilterStats);
    ini.WriteInteger(section, "PassbandStart", PassbandStart);
    ini.WriteInteger(section, "PassbandStop", PassbandStop);
    ini.WriteInteger(section, "StopbandStart", StopbandStart);
    ini.WriteInteger(section, "StopbandStop", StopbandStop);
}

void TMarkerList::LoadFromIni(const IniFile& ini, std::string_view section) {
    // All items are freed first, so loading replaces the list rather than merging into it.
    while (GetCount() > 0)
        Free(GetItem(GetCount() - 1));
    EnableReference = false;
    // The count is held to 0..kMaxMarkers, so a bad file cannot create more markers than AddMarker
    // would.
    const std::int32_t count = ClampToRange(ini.ReadInteger(section, "CountMarker", 0), 0, kMaxMarkers);
    for (std::int32_t n = 0; n < count; ++n) {
        TMarker* m = MakeMarker(n);
        m->LoadFromIni(ini, MarkerSection(section, n));
        // The tag is set explicitly to keep numbers 0..count-1.
        m->Tag = n;
    }
    TableRect.Left = ini.ReadInteger(section, "BoundsLeft", 0);
    TableRect.Top = ini.ReadInteger(section, "BoundsTop", 0);
    Statistics = ini.ReadBool(section, "Statistics", false);
    StatRange = ini.ReadBool(section, "StatRange", false);
    StatStart = ini.ReadInteger(section, "StatStart", 0);
    StatStop = ini.ReadInteger(section, "StatStop", 1);
    Flatness = ini.ReadBool(section, "Flatness", false);
    FlatnessStart = ini.ReadInteger(section, "FlatnessStart", 0);
    FlatnessStop = ini.ReadInteger(section, "FlatnessStop", 1);
    BandwidthSearch = ini.ReadBool(section, "BandwidthSearch", false);
    BandwidthType = ini.ReadInteger(section, "BandwidthType", 0);
    BandwidthRef = ini.ReadInteger(section, "BandwidthRef", 0);
    BandwidthValue = ReadNumber(ini, section, "BandwidthValue", -3.0);
    RFFilterStats = ini.ReadBool(section, "RFFilterStats", false);
    PassbandStart = ini.ReadInteger(section, "PassbandStart", 0);
    PassbandStop = ini.ReadInteger(section, "PassbandStop", 1);
    StopbandStart = ini.ReadInteger(section, "StopbandStart", 2);
    StopbandStop = ini.ReadInteger(section, "StopbandStop", 3);
    // Read without any range check.
    ActiveMarker = ini.ReadInteger(section, "ActiveMarker", 0);
    // The reference is created after the ordinary markers, so it sits last in the item list.
    if (ini.ReadBool(section, "EnableReference", false)) {
        TMarker* ref = MakeMarker(kReferenceMarker);
        ref->LoadFromIni(ini, MarkerSection(section, kReferenceMarker));
        ref->Tag = kReferenceMarker;
        EnableReference = true;
    }
    // A file may name markers it does not hold: those readouts stay off rather than read a marker that
    // is not there.
    StatRange = StatRange && IsStatRangeValid();
    Flatness = Flatness && IsFlatnessRangeValid();
    RFFilterStats = HasPassband();
}

} // namespace zorvat
