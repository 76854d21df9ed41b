// The texts of the main window's status bar, apart from any widget so that tests read them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvat {

// Label background colours of the status bar.
struct TStatusColor {
    int Red, Green, Blue;
};
inline constexpr TStatusColor kStatusGrey{128, 128, 128};
inline constexpr TStatusColor kStatusRed{176, 111, 104};

// Below 1000 ms in ms with 4 digits, from 1000 ms on in s with 5 digits (" 123.4 ms", " 2.5000 s").
std::string SweepTimeText(double ms);
// 4 digits and the unit "°С" (degree sign, Cyrillic Es), as the instrument's own display writes it.
std::string TemperatureText(double celsius);
// "Load EEPROM 42%", "Write EEPROM ...", "Check EEPROM ..." for the kinds 0, 1, 2; empty for any other.
// Not translated.
std::string EepromText(int kind, int percent);
// "No " and the serial number in eight digits.
std::string SerialText(std::uint32_t serial);
// The translated trigger mode (hold, single, continuous); nothing for any other value.
std::optional<std::string> TriggerModeText(int mode);

// The activity gauge while sweeping: 1, 2, ..., 10, 0, 1, ...
inline int NextGaugeCount(int count) {
    return count == 10 ? 0 : count + 1;
}

} // namespace zorvat
