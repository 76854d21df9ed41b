// The one error type that operations raise for a bad argument or state: an English message and a
// numeric code (0 = none). The user interface stays silent about it; the automation server reports it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zorvat {

class ECodedError : public std::runtime_error {
public:
    ECodedError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

// A text that does not convert to a number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline ECodedError CreateAbortErrorWithCode(const std::string& message, int code) {
    return {message, code};
}
inline ECodedError CreateAbortError(const std::string& message) {
    return {message, 0};
}

// Result code that the automation server returns for an error: 0x80040000 | (code + 0x200).
inline std::uint32_t AutomationErrorResult(int code) {
    return 0x80040000u | static_cast<std::uint32_t>(code + 0x200);
}

} // namespace zorvat
