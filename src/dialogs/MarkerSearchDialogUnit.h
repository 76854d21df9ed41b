// The marker search of the marker list: tracking and the search range of the active marker, searches for
// the maximum and the minimum, and the peak and target search dialogs. It shows the settings and the type
// of the last search started, not its result (the chart shows where the marker went).
#pragma once

#include "dialogs/MarkerDialogBase.h"

#include <functional>

namespace zorvat {

class TMarkerSearchFrm : public TMarkerDialogBase {
public:
    explicit TMarkerSearchFrm(QWidget* owner);

    // The peak and target search dialogs, run modally with the given owner (the real ones by default;
    // tests put their own here).
    std::function<int(QWidget* owner)> PeakDialog;
    std::function<int(QWidget* owner)> TargetDialog;

    // ---- Presses ----
    void ToggleTracking();
    void ToggleSearchRange();
    void EditSearchStart();
    void EditSearchStop();
    // 0 maximum, 1 minimum.
    void Search(int type);
    void OpenPeakSearch();
    void OpenTargetSearch();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void EditBound(bool start);
    void RunChild(const std::function<int(QWidget*)>& child);

    QLabel* pnSearchType = nullptr;
    QLabel* pnSearchTypeValue = nullptr;
    QLabel* pnTracking = nullptr;
    QLabel* pnTrackingValue = nullptr;
    QLabel* pnSearchRange = nullptr;
    QLabel* pnSearchRangeValue = nullptr;
    QLabel* pnSearchStart = nullptr;
    QLabel* pnSearchStartValue = nullptr;
    QLabel* pnSearchStop = nullptr;
    QLabel* pnSearchStopValue = nullptr;
    TLbButton* btSearchMax = nullptr;
    TLbButton* btSearchMin = nullptr;
    TLbButton* btSearchReak = nullptr;
    TLbButton* btSearchTarget = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
