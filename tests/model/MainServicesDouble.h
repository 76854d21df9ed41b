// A main window for core tests: four channel views, the active channel and the channel count with the
// window's clamps, and a log of the other calls.
#pragma once

#include "model/MainServices.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {

class MainServicesDouble : public IMainServices {
public:
    // Views are made at once (the deferred start); one channel shown.
    MainServicesDouble() {
        // Every slot of Views is filled before SetChannelCount runs, because SetChannelCount
        // reaches each view through GetView and would dereference an empty pointer otherwise.
        for (auto& view : Views)
            view = std::make_unique<TRangeView>(nullptr);
        SetChannelCount(1);
    }

    // No bounds check: index must lie in 0..kViewCount-1, and the cast only changes the type for
    // the array.
    TRangeView* GetView(std::int32_t index) override { return Views[static_cast<std::size_t>(index)].get(); }
    TRangeView* GetActiveView() override { return GetView(ActiveViewIndex); }
    std::int32_t GetActiveViewIndex() const override { return ActiveViewIndex; }
    void SetActiveView(std::int32_t index) override {
        // Holds the active index to the channels shown: with ChannelCount 2, SetActiveView(5)
        // gives 1 and SetActiveView(-1) gives 0.
        ActiveViewIndex = std::clamp(index, 0, ChannelCount - 1);
    }
    std::int32_t GetChannelCount() const override { return ChannelCount; }
    void SetChannelCount(std::int32_t count) override {
        // The count stays in 1..kViewCount, so 0 becomes 1 and any count above the number of views
        // becomes kViewCount.
        ChannelCount = std::clamp(count, 1, kViewCount);
        // Lowering the count pulls the active index back so it never points at a disabled view:
        // active 3 followed by count 2 gives active 1.
        if (ActiveViewIndex > ChannelCount - 1)
            SetActiveView(ChannelCount - 1);
        // Enables the channel ranges of the first ChannelCount views and disables all the others,
        // so every call rewrites all four flags.
        for (std::int32_t i = 0; i < kViewCount; ++i)
            GetView(i)->GetChannelRange().SetEnabled(i < ChannelCount);
        // Logs the clamped count, not the argument, so SetChannelCount(0) records "SetChannelCount
        // 1"; the constructor's call is logged as well.
        Calls.push_back("SetChannelCount " + std::to_string(ChannelCount));
    }

    // Only stored, never logged, so tests read Enabled rather than Calls.
    void SetEnabled(bool on) override { Enabled = on; }
    void Preset() override { Calls.push_back("Preset"); }
    void SetRemoteMode(std::int32_t mode) override {
        Calls.push_back("SetRemoteMode " + std::to_string(mode));
    }
    void SaveState(const std::string& path) override { Calls.push_back("SaveState " + path); }
    void RecallState(const std::string& path) override { Calls.push_back("RecallState " + path); }

    // The three touch getters return whatever a test has written into the public fields below.
    std::int32_t GetTouchType() const override { return TouchType; }
    std::int32_t GetTouchFormat() const override { return TouchFormat; }
    std::int32_t GetS1PPort() const override { return S1PPort; }

    void SweepEnd(TObject*) override { Calls.push_back("SweepEnd"); }
    void CalibratorChange(TObject*) override { Calls.push_back("CalibratorChange"); }
    void EepromDone(TObject*) override { Calls.push_back("EepromDone"); }

    std::array<std::unique_ptr<TRangeView>, kViewCount> Views;
    std::int32_t ActiveViewIndex = 0;
    std::int32_t ChannelCount = 1;
    bool Enabled = true;
    std::int32_t TouchType = 0;
    std::int32_t TouchFormat = 0;
    std::int32_t S1PPort = 0;
    // Every logged call in the order it was made, as text with its argument; tests clear it before
    // the step they check.
    std::vector<std::string> Calls;
};

} // namespace zorvat::test
