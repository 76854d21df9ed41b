// What the system, service and factory dialogs ask of the program: the main window's status slots they
// follow while open, the message boxes, and the synthesizer settings form of the connected model. The
// program fills them when it installs the dialogs (app/DialogWiring.cpp); tests fill them with fakes.
#pragma once

#include "dialogs/DialogBase.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace zorvat {

struct TServiceHooks {
    // The main window's calibration status (fired after every calibrator change notice).
    TEventHook CalStatus;
    // A question with Yes and No and an empty caption; true for Yes. Empty: No.
    std::function<bool(const std::string& text)> Ask;
    // A message with an OK button under a caption.
    std::function<void(const std::string& text, const std::string& caption)> Alert;
    // The synthesizer settings form of the connected model, modally. Empty: no form, the button is off.
    std::function<void()> Synthesizer;
};

// The instrument's serial number as stored and shown: eight digits with leading zeros.
inline std::string SerialNumberText(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lu", static_cast<unsigned long>(serial));
    return text;
}

} // namespace zorvat
