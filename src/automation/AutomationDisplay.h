// What the DISPlay nodes need of the screen that the main window and the display properties keep: the
// channel layout and the colours. Both live in the user interface, so the automation server reaches them
// through this seam; the main window fills it at start-up. While it is empty the members that need it
// fail with a coded error.
#pragma once

#include "model/NumericUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

// The colours a client may read and set; data and memory colours have eight slots each.
enum class TDisplayColor { Background, Grid, Data, Memory };

class IAutomationDisplay {
public:
    virtual ~IAutomationDisplay() = default;

    // Layouts 0 .. 5 hold 1, 2, 2, 3, 3 and 4 channel windows. The setter clamps to 0 .. 5 and lowers the
    // channel count when the new layout holds fewer windows than are shown.
    virtual std::int32_t GetChannelLayout() const = 0;
    virtual void SetChannelLayout(std::int32_t layout) = 0;
    virtual std::int32_t GetLayoutViewCount() const = 0;

    // A colour as the charts show it (inverted under the inverse scheme); slot 0 .. 7 for data and memory,
    // ignored otherwise. The background is stored without a change notice (shown at the next repaint);
    // the grid notices a change, data and memory colours notice every store.
    virtual TColor GetColor(TDisplayColor which, std::int32_t slot) const = 0;
    virtual void SetColor(TDisplayColor which, std::int32_t slot, TColor color) = 0;
    // Every display setting back to its default, then the change notice.
    virtual void SetDisplayDefaults() = 0;

    // "NORM" or "INV"; the setter takes either by prefix, case ignored, and ignores other text.
    virtual std::string GetImageWord() const = 0;
    virtual void SetImageWord(std::string_view word) = 0;
};

// Filled by the main window; null in the tests and hosts that have no screen.
inline IAutomationDisplay* AutomationDisplay = nullptr;

class ScopedAutomationDisplay {
public:
    explicit ScopedAutomationDisplay(IAutomationDisplay* display) : previous_(AutomationDisplay) {
        AutomationDisplay = display;
    }
    ~ScopedAutomationDisplay() { AutomationDisplay = previous_; }
    ScopedAutomationDisplay(const ScopedAutomationDisplay&) = delete;
    ScopedAutomationDisplay& operator=(const ScopedAutomationDisplay&) = delete;

private:
    IAutomationDisplay* previous_;
};

} // namespace zorvat
