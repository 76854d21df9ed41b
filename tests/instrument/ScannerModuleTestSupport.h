// The scanner module over a scanner double that records what it is asked and keeps the scanner's own
// state rules; the module's data folder is a temporary one.
#pragma once

#include "instrument/ScannerDM.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvat::test {

using Calls = std::vector<std::string>;

// Records what the module asks of the scanner and follows the scanner's own state rules.
class FakeScanner : public ScannerControl {
public:
    // Disconnect sets this false; while it is false StartItem and StartTriggered still record
    // their call but leave the state as it was.
    bool connected = true;
    bool standby = false;
    // Follows the scanner's states as the fake models them: StopSweep and Abort set 0,
    // StartTriggered sets 1 and StartItem sets 2, while SetState stores whatever it is given.
    int state = 0;
    int items = 2;
    // Returned unchanged by every RestartAveraging call.
    int ranges = 4;
    // One string per request, in call order, such as "StartItem 0" or "SetReferenceSource ext";
    // the fixture's Take empties it.
    std::vector<std::string> calls;
    // Holds the handler last passed to HookSweepEnd, so a test can call it itself.
    std::function<void(TObject*)> sweepEnd;
    std::vector<std::pair<TObject*, int>> statusChanges;
    // Receives the calls when the fake is freed.
    Calls* finalCalls = nullptr;

    // The module owns the fake, so the calls made while it is torn down can only be checked here:
    // they are copied into finalCalls when the fake itself is deleted.
    ~FakeScanner() override {
        if (finalCalls != nullptr)
            *finalCalls = calls;
    }

    bool IsConnected() const override { return connected; }
    int GetState() const override { return state; }
    bool IsStandby() const override { return standby; }
    int GetScanItemCount() const override { return items; }
    void SetState(int s) override {
        calls.push_back("SetState " + std::to_string(s));
        state = s;
    }
    // A disconnected fake records the request but does not start sweeping.
    void StartItem(int n) override {
        calls.push_back("StartItem " + std::to_string(n));
        if (connected)
            state = 2;
    }
    void StartTriggered() override {
        calls.push_back("StartTriggered");
        if (connected)
            state = 1;
    }
    void StopSweep() override {
        calls.push_back("StopSweep");
        state = 0;
    }
    void Abort() override {
        calls.push_back("Abort");
        state = 0;
    }
    void RebuildScanList() override { calls.push_back("RebuildScanList"); }
    // Counted like every other call, then answers with ranges, 4 unless a test sets it.
    int RestartAveraging() override {
        calls.push_back("RestartAveraging");
        return ranges;
    }
    void SetReferenceSource(bool external) override {
        calls.push_back(std::string("SetReferenceSource ") + (external ? "ext" : "int"));
    }
    void Disconnect() override {
        calls.push_back("Disconnect");
        connected = false;
    }
    // A later hook replaces the earlier handler.
    void HookSweepEnd(std::function<void(TObject*)> handler) override { sweepEnd = std::move(handler); }
    void NotifyStatusChange(TObject* sender, int value) override {
        statusChanges.emplace_back(sender, value);
    }
};

class ScannerModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = MakeModule();
        // Each change must come from the module itself; the previous value is kept in arrival
        // order for the test to compare.
        module->OnChange = [this](TObject* sender, std::optional<int> previous) {
            EXPECT_EQ(sender, module.get());
            changes.push_back(previous);
        };
    }
    // Resetting here frees the module, and with it the fake, while the fixture's members and the
    // OnChange lambda's this are still valid.
    void TearDown() override { module.reset(); }

    std::unique_ptr<TScannerModule> MakeModule() {
        // Runs whenever the module asks for a scanner: it records the owner it is given and keeps
        // a raw pointer to the fake before handing ownership to the module through ScannerPtr.
        return std::make_unique<TScannerModule>([this](TObject* owner) {
            owner_ = owner;
            auto fake = std::make_unique<FakeScanner>();
            scanner = fake.get();
            return ScannerPtr(fake.release(), std::default_delete<ScannerControl>());
        });
    }

    // The calls made since the last look.
    Calls Take() { return std::exchange(scanner->calls, {}); }

    // Declared before module, so the temporary folder outlives the module that uses it.
    test::ScopedDataFolder dir;
    // Not owning: the module deletes the fake, so this pointer is only usable while the module
    // holds it.
    FakeScanner* scanner = nullptr;
    TObject* owner_ = nullptr;
    std::unique_ptr<TScannerModule> module;
    std::vector<std::optional<int>> changes;
};

} // namespace zorvat::test
