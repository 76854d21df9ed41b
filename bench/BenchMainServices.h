// The main window as the automation benchmarks see it: four channel views, the first one shown, and no
// other effect.
#pragma once

#include "model/MainServices.h"
#include "model/RangeViewFrame.h"

#include <array>
#include <memory>
#include <string>

namespace zorvat {

// Four channel views, one shown, as the main window holds them.
class BenchMain : public IMainServices {
public:
    BenchMain() {
        for (auto& view : Views)
            view = std::make_unique<TRangeView>(nullptr);
    }
    TRangeView* GetView(std::int32_t index) override { return Views[static_cast<std::size_t>(index)].get(); }
    TRangeView* GetActiveView() override { return GetView(0); }
    std::int32_t GetActiveViewIndex() const override { return 0; }
    void SetActiveView(std::int32_t) override {}
    std::int32_t GetChannelCount() const override { return 1; }
    void SetChannelCount(std::int32_t) override {}
    void SetEnabled(bool) override {}
    void Preset() override {}
    void SetRemoteMode(std::int32_t) override {}
    void SaveState(const std::string&) override {}
    void RecallState(const std::string&) override {}
    std::int32_t GetTouchType() const override { return 0; }
    std::int32_t GetTouchFormat() const override { return 0; }
    std::int32_t GetS1PPort() const override { return 0; }
    void SweepEnd(TObject*) override {}
    void CalibratorChange(TObject*) override {}
    void EepromDone(TObject*) override {}

    std::array<std::unique_ptr<TRangeView>, kViewCount> Views;
};

} // namespace zorvat
