/*
 * Keeps one channel's ordered list of traces together with the active index, the marker and
 * function coupling flags, and their ini storage. Adding, deleting or loading traces renumbers
 * them and updates the channel range's power-sensor sweep flag. Most changes end by asking the
 * view to repaint and then notifying it of the change. Marker coupling goes through the trace
 * environment's analysis service and does nothing while that service is null.
 */
#include "model/MeasureList.h"

#include "model/Measurement.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <string>

namespace zorvat {

TMeasureList::TMeasureList(TObject* owner, IChannelView& view) : TFContainer(owner), View(view) {}

TMeasurement* TMeasureList::GetTrace(std::int32_t i) const {
    return GetItemAs<TMeasurement>(i);
}

TMeasurement* TMeasureList::GetActiveMeasurement() const {
    if (GetCount() == 0)
        return nullptr;
    // The clamp keeps a stale index usable: with three traces and ActiveMeasurement 5, trace 2 is
    // returned.
    return GetTrace(std::clamp(ActiveMeasurement, 0, GetCount() - 1));
}

void TMeasureList::Renumber() {
    for (std::int32_t i = 0; i < GetCount(); ++i)
        GetTrace(i)->SetTraceIndex(i);
}

void TMeasureList::UpdatePowerSensorSweep() {
    GetChannelRange().SetPowerSensorSweep(HasPowerTrace());
}

void TMeasureList::Notify() {
    View.RequestRepaint();
    View.NotifyChange(this);
}

void TMeasureList::AddTrace(std::int32_t mode, std::int32_t format) {
    if (GetCount() >= kMaxTraces)
        return;
    // The constructor takes format before mode, the reverse of AddTrace's own parameter order.
    Create<TMeasurement>(this, format, mode);
    // The new trace becomes active before CoupleMarkers runs, so the coupling pass uses it as the
    // reference.
    ActiveMeasurement = GetCount() - 1;
    Renumber();
    CoupleMarkers();
    UpdatePowerSensorSweep();
    Notify();
}

void TMeasureList::DeleteActiveTrace() {
    // At least one trace always remains: deleting the last one is ignored.
    if (GetCount() < 2)
        return;
    TMeasurement* active = GetActiveMeasurement();
    // The index is read before Free, because the pointer cannot be used afterwards.
    const std::int32_t a = active->GetTraceIndex();
    Free(active);
    // The trace before the deleted one becomes active. Deleting trace 2 of 4 leaves trace 1
    // active; deleting trace 0 leaves the new trace 0 active.
    ActiveMeasurement = a > 0 ? a - 1 : 0;
    Renumber();
    UpdatePowerSensorSweep();
    Notify();
}

void TMeasureList::Reset() {
    Clear();
    MarkerCouple = false;
    FunctionCouple = false;
    ActiveMeasurement = 0;
    // Clear empties the list, so this AddTrace always succeeds and leaves a single S11 return-loss
    // trace at index 0.
    AddTrace(kModeS11, kFormatReturnLoss);
}

void TMeasureList::SetActiveIndex(std::int32_t index) {
    // Every user of the active trace relies on the index naming one.
    index = std::clamp(index, 0, std::max(0, GetCount() - 1));
    // An unchanged index sends no notification.
    if (index == ActiveMeasurement)
        return;
    ActiveMeasurement = index;
    Notify();
}

bool TMeasureList::HasPowerTrace() const {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        if (GetTrace(i)->GetMeasMode() == kModePower)
            return true;
    }
    return false;
}

void TMeasureList::SetMarkerCouple(bool on) {
    if (on == MarkerCouple)
        return;
    MarkerCouple = on;
    CoupleMarkers();
    // Horizontal alignment needs coupled markers.
    if (!on && View.GetMarkerAlign() == 1)
        View.SetMarkerAlign(2);
    Notify();
}

void TMeasureList::CoupleMarkers() {
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    TMeasurement* active = GetActiveMeasurement();
    if (!MarkerCouple || analysis == nullptr || active == nullptr || active->GetMarkers() == nullptr)
        return;
    TMarkerList& a = *active->GetMarkers();
    // Each pass calls CoupleFrom once per trace that has markers, the active trace included. The
    // active list is the first argument when toActive is true and the second when it is false.
    const auto pass = [&](bool toActive) {
        for (std::int32_t i = 0; i < GetCount(); ++i) {
            TMarkerList* m = GetTrace(i)->GetMarkers();
            if (m == nullptr)
                continue;
            if (toActive)
                analysis->CoupleFrom(a, *m);
            else
                analysis->CoupleFrom(*m, a);
        }
    };
    pass(false);
    pass(true);
    pass(false);
}

void TMeasureList::PropagateMarker(TMeasurement& source, std::int32_t marker) {
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    if (!MarkerCouple || analysis == nullptr)
        return;
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        TMeasurement* t = GetTrace(i);
        // Only traces other than the source are passed to DeleteCoupledMarker.
        if (t != &source && t->GetMarkers() != nullptr)
            analysis->DeleteCoupledMarker(*t->GetMarkers(), source, marker);
    }
}

void TMeasureList::SetFunctionCouple(bool on) {
    if (on == FunctionCouple)
        return;
    FunctionCouple = on;
    ApplyFunctionCouple();
}

void TMeasureList::ApplyFunctionCouple() {
    const TMeasurement* active = GetActiveMeasurement();
    if (!FunctionCouple || active == nullptr)
        return;
    // Every trace, the active one included, copies the active trace's function domain.
    for (std::int32_t i = 0; i < GetCount(); ++i)
        GetTrace(i)->CopyFunctionDomain(*active);
}

void TMeasureList::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteInteger(section, "ActiveMeasurement", ActiveMeasurement);
    ini.WriteInteger(section, "CountMeasurement", GetCount());
    ini.WriteBool(section, "MarkerCouple", MarkerCouple);
    for (std::int32_t n = 0; n < GetCount(); ++n)
        GetTrace(n)->SaveToIni(ini, std::string(section) + "Measurement" + std::to_string(n));
}

void TMeasureList::LoadFromIni(const IniFile& ini, std::string_view section) {
    Clear();
    // A missing or zero count still yields one trace; a larger count is cut to kMaxTraces.
    const std::int32_t count = std::clamp(ini.ReadInteger(section, "CountMeasurement", 1), 1, kMaxTraces);
    ActiveMeasurement = std::clamp(ini.ReadInteger(section, "ActiveMeasurement", 0), 0, count - 1);
    MarkerCouple = ini.ReadBool(section, "MarkerCouple", false);
    // Default traces are created and renumbered first, so each has its index before it reads its
    // own section.
    for (std::int32_t n = 0; n < count; ++n)
        Create<TMeasurement>(this, kFormatReturnLoss, kModeS11);
    Renumber();
    for (std::int32_t n = 0; n < count; ++n)
        GetTrace(n)->LoadFromIni(ini, std::string(section) + "Measurement" + std::to_string(n));
    // The traces' modes come from the file: the range must know whether one reads the power sensor.
    UpdatePowerSensorSweep();
}

} // namespace zorvat
