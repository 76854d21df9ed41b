// The trace list of a channel: one to four traces on the channel's range, one of them active, with the
// coupling of their markers and of their trace-function domains.
#pragma once

#include "model/FStorage.h"
#include "model/MeasurementHost.h"

#include <cstdint>
#include <string_view>

namespace zorvat {

class IniFile;
class TMeasurement;

inline constexpr std::int32_t kMaxTraces = 4;

class TMeasureList : public TFContainer {
public:
    // The channel view is both the owner (no container: the list registers nowhere) and the view.
    TMeasureList(TObject* owner, IChannelView& view);

    IChannelView& GetView() const { return View; }
    TRange& GetChannelRange() const { return View.GetChannelRange(); }

    // No range check: i within 0 .. GetCount() - 1.
    TMeasurement* GetTrace(std::int32_t i) const;
    // Null only while the list is empty.
    TMeasurement* GetActiveMeasurement() const;
    std::int32_t GetActiveMeasurementIndex() const { return ActiveMeasurement; }
    bool GetMarkerCouple() const { return MarkerCouple; }
    bool GetFunctionCouple() const { return FunctionCouple; }

    void AddTrace(std::int32_t mode, std::int32_t format);
    // The last trace stays.
    void DeleteActiveTrace();
    void Reset();
    // Kept within the list.
    void SetActiveIndex(std::int32_t index);
    bool HasPowerTrace() const;
    void SetMarkerCouple(bool on);
    void CoupleMarkers();
    void PropagateMarker(TMeasurement& source, std::int32_t marker);
    void SetFunctionCouple(bool on);
    void ApplyFunctionCouple();

    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Recreates the traces; they are not processed and no event fires.
    void LoadFromIni(const IniFile& ini, std::string_view section);

private:
    void Renumber();
    void UpdatePowerSensorSweep();
    void Notify();

    IChannelView& View;
    std::int32_t ActiveMeasurement = 0;
    bool MarkerCouple = false;
    bool FunctionCouple = false;
};

} // namespace zorvat
