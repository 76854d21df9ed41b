/*
 * Finds compiled-in data by name: the entries table is walked from the start until an entry with a
 * null name ends it, names compared with SameText.
 */
#include "platform/Resources.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace zorvat::embedded {
struct Entry {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};
extern const Entry entries[];
} // namespace zorvat::embedded

namespace zorvat {

std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name) {
    // The first matching entry wins.
    for (const embedded::Entry* e = embedded::entries; e->name != nullptr; ++e) {
        if (SameText(e->name, name))
            return std::span<const std::uint8_t>(e->data, e->size);
    }
    return std::nullopt;
}

} // namespace zorvat
