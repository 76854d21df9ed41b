/*
 * Formats the status bar's strings from numbers; only the trigger-mode words go through
 * translation.
 */
#include "app/StatusTexts.h"

#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <cstdio>

namespace zorvat {

std::string SweepTimeText(double ms) {
    // From 1000 ms on, the value is scaled by 0.001: 2500 ms is shown as 2.5 s.
    if (ms >= 1000)
        return FormatFixedDigits(5, "s", ms * 0.001);
    return FormatFixedDigits(4, "ms", ms);
}

std::string TemperatureText(double celsius) {
    return FormatFixedDigits(4, "\u00B0\u0421", celsius);
}

std::string EepromText(int kind, int percent) {
    const char* prefix = nullptr;
    switch (kind) {
    case 0:
        prefix = "Load EEPROM ";
        break;
    case 1:
        prefix = "Write EEPROM ";
        break;
    case 2:
        prefix = "Check EEPROM ";
        break;
    default:
        return {};
    }
    // The percentage is not clamped: kind 0 with 42 gives "Load EEPROM 42%".
    return prefix + std::to_string(percent) + "%";
}

std::string SerialText(std::uint32_t serial) {
    char digits[16];
    // Zero-padded to eight digits: 1234 gives "00001234"; a 32-bit value has at most ten digits,
    // which fit the 16-byte buffer.
    std::snprintf(digits, sizeof digits, "%08lu", static_cast<unsigned long>(serial));
    return std::string("No ") + digits;
}

std::optional<std::string> TriggerModeText(int mode) {
    switch (mode) {
    case 0:
        return Translate("Hold");
    case 1:
        return Translate("Single");
    case 2:
        return Translate("Continuous");
    default:
        return std::nullopt;
    }
}

} // namespace zorvat
