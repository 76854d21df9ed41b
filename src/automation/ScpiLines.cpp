#include "automation/ScpiLines.h"

namespace zorvat {

std::size_t TScpiLineSplitter::Feed(std::string_view data) {
    std::size_t overruns = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t newline = data.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? data.size() : newline;
        const std::size_t length = end - pos;
        if (Discarding) {
            Discarding = newline == std::string_view::npos;
        } else if (Partial.size() + length > MaxLineBytes) {
            ++overruns;
            Partial.clear();
            Partial.shrink_to_fit();
            Discarding = newline == std::string_view::npos;
        } else {
            Partial.append(data.substr(pos, length));
            if (newline != std::string_view::npos) {
                if (!Partial.empty() && Partial.back() == '\r')
                    Partial.pop_back();
                Lines.push_back(std::move(Partial));
                Partial.clear();
            }
        }
        pos = end + 1;
    }
    return overruns;
}

std::string TScpiLineSplitter::TakeLine() {
    std::string line = std::move(Lines.front());
    Lines.pop_front();
    return line;
}

void TScpiLineSplitter::Clear() {
    Lines.clear();
    Partial.clear();
    Partial.shrink_to_fit();
    Discarding = false;
}

} // namespace zorvat
