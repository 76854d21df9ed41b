// The marker math of the active trace: statistics, flatness, bandwidth search and RF filter statistics,
// switched on and set up on four pages. Only the trace's marker-list settings change here; the readouts
// appear on the chart. The marker list refuses a readout whose markers are missing, and the field shows
// that.
#pragma once

#include "dialogs/PagedDialog.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zorvat {

class TMarkerList;

class TMarkerMathFrm : public TPagedDialog {
public:
    explicit TMarkerMathFrm(QWidget* owner);

    enum TPage { kStatistics = 0, kFlatness = 1, kBandwidth = 2, kRFFilter = 3 };

    // The active trace's marker list now; null when the trace is gone.
    TMarkerList* Markers() const;

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    // Toggles a flag, or edits a marker number through the marker pick list.
    void Toggle(const std::function<void(TMarkerList&)>& toggle);
    void PickMarker(std::int32_t TMarkerList::*field, void (TMarkerList::*setter)(std::int32_t));
    void EditBandwidthValue();

    TLbButton* btOk = nullptr;
};

} // namespace zorvat
