// The automation nodes against the core's own objects: four real channel views under the main-window
// double, the KT90 device module, a point setup, a manual dispatcher, and a scanner module over a scanner
// double whose sweep the test ends, stops or loses.
#pragma once

#include "automation/ScpiNode.h"
#include "automation/ScpiSession.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/MainServicesDouble.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeTestSupport.h"
#include "model/TraceTestSupport.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {

class FakeScanner : public TObject, public ScannerControl {
public:
    bool Connected = true;
    bool Standby = false;
    int State = 0;
    int Items = 1;
    int Starts = 0;
    int Stops = 0;
    int AveragingRestarts = 0;
    std::function<void(TObject*)> SweepEnd;

    bool IsConnected() const override { return Connected; }
    int GetState() const override { return State; }
    bool IsStandby() const override { return Standby; }
    int GetScanItemCount() const override { return Items; }
    void SetState(int state) override { State = state; }
    void StartItem(int) override {
        ++Starts;
        State = 2;
    }
    void StartTriggered() override { State = 1; }
    void StopSweep() override {
        ++Stops;
        State = 0;
    }
    void Abort() override { State = 0; }
    void RebuildScanList() override {}
    int RestartAveraging() override { return ++AveragingRestarts; }
    void SetReferenceSource(bool) override {}
    void Disconnect() override { Connected = false; }
    void HookSweepEnd(std::function<void(TObject*)> handler) override { SweepEnd = std::move(handler); }
    void NotifyStatusChange(TObject*, int) override {}

    // The end of the scan list, as the scanner reports it.
    void EndSweep() {
        State = 0;
        if (SweepEnd)
            SweepEnd(this);
    }
};

class AutomationFixture : public ::testing::Test {
protected:
    AutomationFixture() : installed(&setup), device(kModelKT90), scoped(dispatcher), services(main) {
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(&scanner, [](ScannerControl*) {}); });
        // The main window's answer to a sweep end: next sweep in continuous mode, hold after a single one.
        module->OnSweepEnd = [this](TObject*, ScannerControl*) {
            ++mainSweepEnds;
            if (module->TriggerMode == TScannerModule::kTriggerContinuous)
                module->Start(0);
            else if (module->TriggerMode == TScannerModule::kTriggerSingle)
                module->SetTriggerMode(TScannerModule::kTriggerHold);
        };
    }
    ~AutomationFixture() override { module.reset(); }

    TRange& RangeOfChannel(int channel) { return main.GetView(channel)->GetChannelRange(); }
    TMeasureList& TracesOfChannel(int channel) { return main.GetView(channel)->GetMeasureList(); }

    // Runs the dispatcher's due work for ms of fake time.
    void Advance(std::uint64_t ms) { dispatcher.AdvanceBy(ms); }

    FakePointSetup setup;
    ScopedPointSetup installed;
    TDevice device;
    test::ScopedValue<TDevice*> installedDevice{Device, &device};
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped;
    test::ScopedClock clock{dispatcher.GetClock()};
    MainServicesDouble main;
    ScopedMainServices services;
    FakeScanner scanner;
    std::unique_ptr<TScannerModule> module;
    int mainSweepEnds = 0;
};

// A session whose answers are collected line by line.
struct RecordingSession {
    TScpiSession session;
    std::vector<std::string> responses;
    int resumed = 0;
    RecordingSession() {
        session.OnResponse = [this](const std::string& r) { responses.push_back(r); };
        session.OnResumed = [this] { ++resumed; };
    }
    // Runs a line and returns its answer without the terminator ("" when there was none).
    std::string Run(const std::string& line) {
        responses.clear();
        session.Execute(line);
        if (responses.empty())
            return "";
        std::string r = responses.back();
        if (!r.empty() && r.back() == '\n')
            r.pop_back();
        return r;
    }
    std::string NextError() { return Run("SYST:ERR?"); }
};

} // namespace zorvat::test
