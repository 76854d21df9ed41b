/*
 * Hands the automation server's display calls on to two objects: the channel layout goes to the
 * main window, and colours, defaults and the image word go to the display properties. Colour slots
 * are clamped into range before they reach the display properties.
 */
#include "app/ScreenForAutomation.h"

#include "app/MainFrm.h"
#include "display/ViewPropertiesDM.h"

#include <algorithm>

namespace zorvat {

namespace {
// The display properties have eight slots of each kind; the nodes check the slot before they call.
std::int32_t Slot(std::int32_t slot) {
    // An out-of-range slot is pulled to the nearest end, so -1 becomes 0 and anything past the
    // last slot becomes the last slot.
    return std::clamp(slot, 0, TViewProperties::kColorCount - 1);
}
} // namespace

std::int32_t TScreenForAutomation::GetChannelLayout() const {
    return Main.GetChannelLayout();
}

void TScreenForAutomation::SetChannelLayout(std::int32_t layout) {
    Main.SetChannelLayout(layout);
}

std::int32_t TScreenForAutomation::GetLayoutViewCount() const {
    return Main.GetLayoutViewCount();
}

TColor TScreenForAutomation::GetColor(TDisplayColor which, std::int32_t slot) const {
    switch (which) {
    case TDisplayColor::Background:
        return Display.GetUndergroundColor();
    case TDisplayColor::Grid:
        return Display.GetGridColor();
    case TDisplayColor::Data:
        return Display.GetMainColor(Slot(slot));
    case TDisplayColor::Memory:
        return Display.GetAuxColor(Slot(slot));
    }
    // Reached only for a value outside the four named kinds; such a value reads as colour 0.
    return 0;
}

void TScreenForAutomation::SetColor(TDisplayColor which, std::int32_t slot, TColor color) {
    switch (which) {
    case TDisplayColor::Background:
        // No change notice: the charts show it at their next repaint.
        Display.UndergroundColor = color;
        return;
    case TDisplayColor::Grid:
        Display.SetGridColor(color);
        return;
    case TDisplayColor::Data:
        Display.SetMainColor(Slot(slot), color);
        return;
    case TDisplayColor::Memory:
        Display.SetAuxColor(Slot(slot), color);
        return;
    }
}

void TScreenForAutomation::SetDisplayDefaults() {
    Display.SetDefaults();
}

std::string TScreenForAutomation::GetImageWord() const {
    return Display.GetImageWord();
}

void TScreenForAutomation::SetImageWord(std::string_view word) {
    Display.SetImageWord(word);
}

} // namespace zorvat
