// Data compiled into the program from resources/, found by file name without extension, case ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvat {

std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name);

} // namespace zorvat
