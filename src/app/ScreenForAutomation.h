// The main window's answer to the automation server's display seam: the channel layout of the window
// and the colours of the display properties.
#pragma once

#include "automation/AutomationDisplay.h"

namespace zorvat {

class TMainFrm;
class TViewProperties;

class TScreenForAutomation final : public IAutomationDisplay {
public:
    TScreenForAutomation(TMainFrm& main, TViewProperties& display) : Main(main), Display(display) {}

    std::int32_t GetChannelLayout() const override;
    void SetChannelLayout(std::int32_t layout) override;
    std::int32_t GetLayoutViewCount() const override;
    TColor GetColor(TDisplayColor which, std::int32_t slot) const override;
    void SetColor(TDisplayColor which, std::int32_t slot, TColor color) override;
    void SetDisplayDefaults() override;
    std::string GetImageWord() const override;
    void SetImageWord(std::string_view word) override;

private:
    TMainFrm& Main;
    TViewProperties& Display;
};

} // namespace zorvat
