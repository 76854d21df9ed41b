// The built-in emulation table as the tests see it, read apart from the emulator's own reader.
#pragma once

#include "platform/Resources.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat::test {

struct EmulationRow {
    double Frequency = 0; // MHz
    double LevelA = 0;    // dB
};

// The built-in response table read straight from its text, apart from the emulator's own reader: lines of
// five numbers with a decimal comma, frequency in column 1 and level A in column 2.
inline std::vector<EmulationRow> ReadEmulationTable() {
    std::vector<EmulationRow> rows;
    const auto bytes = FindEmbeddedResource("Emulation");
    if (!bytes)
        return rows;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        std::replace(line.begin(), line.end(), ',', '.');
        std::vector<double> numbers;
        const char* p = line.data();
        const char* const last = line.data() + line.size();
        bool clean = true;
        while (p < last) {
            if (*p == ' ' || *p == '\t' || *p == '\r') {
                ++p;
                continue;
            }
            double v = 0;
            const auto [next, ec] = std::from_chars(p, last, v);
            if (ec != std::errc()) {
                clean = false;
                break;
            }
            numbers.push_back(v);
            p = next;
        }
        if (clean && numbers.size() == 5)
            rows.push_back({numbers[0], numbers[1]});
    }
    return rows;
}

// Level A at f, linear between the rows (the table's rows rise in frequency).
inline double EmulationLevelAt(const std::vector<EmulationRow>& rows, double f) {
    const auto above = std::upper_bound(rows.begin(), rows.end(), f,
                                        [](double x, const EmulationRow& r) { return x < r.Frequency; });
    if (above == rows.begin())
        return rows.front().LevelA;
    if (above == rows.end())
        return rows.back().LevelA;
    const EmulationRow& a = *(above - 1);
    const EmulationRow& b = *above;
    return a.LevelA + (b.LevelA - a.LevelA) * (f - a.Frequency) / (b.Frequency - a.Frequency);
}

} // namespace zorvat::test
