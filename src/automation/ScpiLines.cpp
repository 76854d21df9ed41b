/*
 * Cuts client input into program-message lines and recognises lines that read as HTTP. Feed
 * carries the unfinished line in Partial across calls and queues each finished line in Lines for
 * TakeLine. Discarding skips the rest of an over-long line up to its '\n', and Clear resets all
 * three. LooksLikeHttp tests one line against a request-line shape and a fixed list of browser
 * header names.
 */
#include "automation/ScpiLines.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace zorvat {

std::size_t TScpiLineSplitter::Feed(std::string_view data) {
    std::size_t overruns = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t newline = data.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? data.size() : newline;
        const std::size_t length = end - pos;
        // While discarding, bytes are skipped without being counted; the flag clears only when
        // this piece holds the '\n', so the next line starts fresh.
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
                // Only a '\r' directly before the '\n' is dropped; the empty check keeps pop_back
                // off an empty line.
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

namespace {

bool IsLetters(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(),
                                        [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Headers that a browser puts in every request, or in those a page can make it send.
constexpr std::string_view kBrowserHeaders[] = {
    "Host",
    "Origin",
    "Referer",
    "User-Agent",
    "Accept",
    "Accept-Encoding",
    "Accept-Language",
    "Content-Type",
    "Content-Length",
    "Connection",
    "Cookie",
    "Upgrade",
    "Transfer-Encoding",
    "Sec-Fetch-Mode",
    "Sec-Fetch-Site",
    "Sec-Fetch-Dest",
};

bool IsRequestLine(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos || !IsLetters(line.substr(0, first)))
        return false;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos || second == first + 1)
        return false;
    const std::string_view version = line.substr(second + 1);
    // E.g. "GET / HTTP/1.1": "GET" is all letters, the target "/" is not empty, and the rest
    // starts with "HTTP/". Two spaces in a row after the method leave the target empty and fail.
    return version.size() >= 5 && SameText(version.substr(0, 5), "HTTP/");
}

bool IsBrowserHeader(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    // SCPI never puts a blank after a colon: "Host: x" is a header, "HOST:X" would be a path.
    if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t')
        return false;
    // A line ending at its colon, such as "Cookie:", passes the blank test above and is matched by
    // its name alone.
    const std::string_view name = line.substr(0, colon);
    return std::any_of(std::begin(kBrowserHeaders), std::end(kBrowserHeaders),
                       [name](std::string_view header) { return SameText(name, header); });
}

} // namespace

bool LooksLikeHttp(std::string_view line) {
    return IsRequestLine(line) || IsBrowserHeader(line);
}

} // namespace zorvat
