// The analysis unit as the traces reach it: creates a trace's marker list, limit line and ripple line
// and forwards the trace's calls to them. The program installs it in TraceEnvironment() at start-up.
#pragma once

#include "model/MeasurementHost.h"

namespace zorvat {

class TTraceAnalysis final : public ITraceAnalysis {
public:
    TLimitLine* CreateLimitLine(TMeasurement& trace) override;
    TRippleLine* CreateRippleLine(TMeasurement& trace) override;
    TMarkerList* CreateMarkerList(TMeasurement& trace) override;

    void UpdateMarkers(TMarkerList& markers) override;
    void SetEnableReference(TMarkerList& markers, bool on) override;
    void AllOff(TMarkerList& markers) override;
    void CoupleFrom(TMarkerList& target, TMarkerList& source) override;
    void DeleteCoupledMarker(TMarkerList& markers, TMeasurement& source, std::int32_t n) override;
    void SaveMarkers(const TMarkerList& markers, IniFile& ini, std::string_view section) override;
    void LoadMarkers(TMarkerList& markers, const IniFile& ini, std::string_view section) override;

    void TestLimit(TLimitLine& line) override;
    void SaveLimitLine(const TLimitLine& line, IniFile& ini, std::string_view section) override;
    void LoadLimitLine(TLimitLine& line, const IniFile& ini, std::string_view section) override;

    void TestRipple(TRippleLine& line) override;
    void SaveRippleLine(const TRippleLine& line, IniFile& ini, std::string_view section) override;
    void LoadRippleLine(TRippleLine& line, const IniFile& ini, std::string_view section) override;
};

// The program's single instance.
TTraceAnalysis& GetTraceAnalysis();
// TraceEnvironment().Analysis := the single instance.
void InstallTraceAnalysis();

} // namespace zorvat
