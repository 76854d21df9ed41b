// The automation server's input cut into program message lines: bytes arrive in any pieces, a line ends
// at '\n' (a '\r' before it is dropped), and no line grows past its bound. A line that would is dropped
// whole, up to and including its '\n', and counted as an overrun; the buffer never holds more than the
// bound. Qt-free, so that the fuzz target and the server share it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zorvat {

class TScpiLineSplitter {
public:
    explicit TScpiLineSplitter(std::size_t maxLineBytes) : MaxLineBytes(maxLineBytes) {}

    // Takes the next bytes; returns how many lines were dropped for their length.
    std::size_t Feed(std::string_view data);
    bool HasLine() const { return !Lines.empty(); }
    std::size_t QueuedLines() const { return Lines.size(); }
    // The oldest complete line, without its terminator. Only while HasLine().
    std::string TakeLine();
    // Forgets the complete lines and the one begun (a client that went away).
    void Clear();

private:
    std::size_t MaxLineBytes;
    std::string Partial;
    std::deque<std::string> Lines;
    bool Discarding = false;
};

// True when a line reads as HTTP rather than SCPI: a request line (a method word, a target and "HTTP/")
// or a header that browsers send ("Host:", "Origin:", ...). A web page can make a browser send a request
// to the loopback port whose body is SCPI; the server closes such a connection before running anything.
bool LooksLikeHttp(std::string_view line);

} // namespace zorvat
