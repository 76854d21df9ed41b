// Cable list files: a load gives at most the rows the file holds, or an error and nothing changed.
#include "FuzzSupport.h"

#include "instrument/ScannerDM.h"
#include "platform/FileUtil.h"

namespace {

// The module needs a scanner; cable lists never reach it.
class IdleScanner : public zorvat::ScannerControl {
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
    void HookSweepEnd(std::function<void(zorvat::TObject*)>) override {}
    void NotifyStatusChange(zorvat::TObject*, int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    static TScannerModule module(
        [](TObject*) { return ScannerPtr(new IdleScanner, std::default_delete<ScannerControl>()); });
    const std::size_t before = static_cast<std::size_t>(module.CableStdsCount());
    try {
        module.LoadCableList(fuzz::WriteInput("list.cbl", data, size));
        fuzz::Require(module.CableStdsCount() <= kMaxCableStds);
    } catch (const EFileError&) {
        fuzz::Require(static_cast<std::size_t>(module.CableStdsCount()) == before);
    }
    return 0;
}
