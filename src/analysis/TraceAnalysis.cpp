/*
 * Implements the trace analysis interface in two ways. It creates a trace's limit line, ripple
 * line and marker list with the trace as their owner. It also passes each forwarded call straight
 * to the object it names, with no checks or state of its own. The single instance is a
 * function-local static, and InstallTraceAnalysis stores its address in
 * TraceEnvironment().Analysis. Traces reach the analysis through that pointer, so installation
 * comes before any of these calls.
 */
#include "analysis/TraceAnalysis.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"

namespace zorvat {

TLimitLine* TTraceAnalysis::CreateLimitLine(TMeasurement& trace) {
    return Create<TLimitLine>(&trace);
}
TRippleLine* TTraceAnalysis::CreateRippleLine(TMeasurement& trace) {
    return Create<TRippleLine>(&trace);
}
TMarkerList* TTraceAnalysis::CreateMarkerList(TMeasurement& trace) {
    // The trace is the owner: the marker list rejects any other owner with std::invalid_argument
    // and starts with no markers and the reference marker off.
    return Create<TMarkerList>(&trace);
}

void TTraceAnalysis::UpdateMarkers(TMarkerList& markers) {
    markers.Update();
}
void TTraceAnalysis::SetEnableReference(TMarkerList& markers, bool on) {
    markers.SetEnableReference(on);
}
void TTraceAnalysis::AllOff(TMarkerList& markers) {
    markers.AllOff();
}
void TTraceAnalysis::CoupleFrom(TMarkerList& target, TMarkerList& source) {
    target.CoupleFrom(source);
}
void TTraceAnalysis::DeleteCoupledMarker(TMarkerList& markers, TMeasurement& source, std::int32_t n) {
    markers.DeleteCoupledMarker(source, n);
}
void TTraceAnalysis::SaveMarkers(const TMarkerList& markers, IniFile& ini, std::string_view section) {
    markers.SaveToIni(ini, section);
}
void TTraceAnalysis::LoadMarkers(TMarkerList& markers, const IniFile& ini, std::string_view section) {
    markers.LoadFromIni(ini, section);
}

void TTraceAnalysis::TestLimit(TLimitLine& line) {
    line.Test();
}
void TTraceAnalysis::SaveLimitLine(const TLimitLine& line, IniFile& ini, std::string_view section) {
    line.SaveToIni(ini, section);
}
void TTraceAnalysis::LoadLimitLine(TLimitLine& line, const IniFile& ini, std::string_view section) {
    line.LoadFromIni(ini, section);
}

void TTraceAnalysis::TestRipple(TRippleLine& line) {
    line.Test();
}
void TTraceAnalysis::SaveRippleLine(const TRippleLine& line, IniFile& ini, std::string_view section) {
    line.SaveToIni(ini, section);
}
void TTraceAnalysis::LoadRippleLine(TRippleLine& line, const IniFile& ini, std::string_view section) {
    line.LoadFromIni(ini, section);
}

TTraceAnalysis& GetTraceAnalysis() {
    // Built on the first call and shared by every later caller; C++ makes that first construction
    // thread-safe.
    static TTraceAnalysis analysis;
    return analysis;
}

void InstallTraceAnalysis() {
    TraceEnvironment().Analysis = &GetTraceAnalysis();
}

} // namespace zorvat
