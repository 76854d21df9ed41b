// A scanner module over an idle scanner, for the dialogs that edit the module's distance and cable
// settings. The module puts itself into the ScannerModule slot while it lives.
#pragma once

#include "instrument/ScannerDM.h"

#include <memory>

namespace zorvat::test {

// Never connected, never sweeping: the module's settings are all the dialogs touch.
class IdleScannerControl : public ScannerControl {
public:
    bool IsConnected() const override { return false; }
    int GetState() const override { return 0; }
    bool IsStandby() const override { return false; }
    int GetScanItemCount() const override { return 0; }
    void SetState(int) override {}
    void StartItem(int) override {}
    void StartTriggered() override {}
    void StopSweep() override {}
    void Abort() override {}
    void RebuildScanList() override {}
    int RestartAveraging() override { return 0; }
    void SetReferenceSource(bool) override {}
    void Disconnect() override {}
    void HookSweepEnd(std::function<void(TObject*)>) override {}
    void NotifyStatusChange(TObject*, int) override {}
};

inline std::unique_ptr<TScannerModule> MakeIdleScannerModule() {
    return std::make_unique<TScannerModule>(
        [](TObject*) { return ScannerPtr(new IdleScannerControl, [](ScannerControl* s) { delete s; }); });
}

} // namespace zorvat::test
