// The entry popups over a main window double: four channel views over the fake instrument, the display
// settings installed, and a popup factory that records what was asked for instead of showing windows.
#pragma once

#include "analysis/TraceAnalysis.h"
#include "controls/Popups.h"
#include "display/ViewPropertiesDM.h"
#include "model/MainServicesDouble.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeTestSupport.h"
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvat::test {

// Records every request; keypads answer with KeypadAnswer through the request's setter when set.
class RecordingPopups : public IPopupFactory {
public:
    int OpenKeypad(const TKeypadRequest& request) override {
        Keypads.push_back(request);
        ShownValues.push_back(request.Getter ? request.Getter() : 0.0);
        if (KeypadAnswer && request.Setter) {
            request.Setter(*KeypadAnswer);
            return 1;
        }
        return 2;
    }
    int OpenKeyboard(std::string& text) override {
        Keyboards.push_back(text);
        return 2;
    }
    int OpenPickList(const TPickListRequest& request) override {
        PickLists.push_back(request);
        return 2;
    }

    std::vector<TKeypadRequest> Keypads;
    std::vector<double> ShownValues;
    std::vector<std::string> Keyboards;
    std::vector<TPickListRequest> PickLists;
    std::optional<double> KeypadAnswer;
};

class EntryFixture : public RangeFixture {
protected:
    EntryFixture() : scopedDispatcher(dispatcher), scopedMain(main), scopedPopups(popups) {
        SetClock(&dispatcher.GetClock());
        ViewProperties = &props;
    }
    ~EntryFixture() override { ViewProperties = nullptr; }

    TRangeView& view(int i = 0) { return *main.GetView(i); }
    TMeasurement& trace(int i = 0) { return *view().GetMeasureList().GetTrace(i); }

    // Traces get their marker lists from the analysis environment, so it comes before the views.
    struct AnalysisInstalled {
        AnalysisInstalled() { InstallTraceAnalysis(); }
    } analysis;
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scopedDispatcher;
    TViewProperties props;
    MainServicesDouble main;
    ScopedMainServices scopedMain;
    RecordingPopups popups;
    ScopedPopupFactory scopedPopups;
};

} // namespace zorvat::test
