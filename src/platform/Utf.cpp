/*
 * Converts between UTF-8 and UTF-16 byte streams through two shared steps: AppendUtf8 encodes one
 * code point and NextUtf8 decodes one. Unpaired surrogates, truncated or overlong sequences and an
 * odd trailing byte each become U+FFFD instead of an error, so every output is well-formed.
 * DecodeText picks the decoder from a byte-order mark and otherwise re-encodes the UTF-8 after
 * checking it.
 */
#include "platform/Utf.h"

namespace zorvat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Callers pass only scalar values. Example: U+00E9 is below 0x800, so it gives 0xC0|(0xE9>>6)=0xC3
// and 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point at i and advances i; malformed sequences give the replacement character.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    // Needs i < s.size(); every caller loops while that holds.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t cp = 0;
    // The smallest value the sequence length may encode; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte or a 0xF8..0xFF lead consumes just that one byte.
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is decoded afresh as the next character.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // ED A0 80 decodes to 0xD800, a surrogate, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

} // namespace

std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t k) -> char16_t {
        const std::uint8_t a = bytes[2 * k];
        const std::uint8_t b = bytes[2 * k + 1];
        // Bytes 04 10 give 0x0410 big-endian and 0x1004 little-endian.
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < n; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < n) {
                const char16_t lo = unit(k + 1);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
                    AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
                    ++k;
                    continue;
                }
            }
            // The unit after an unpaired high surrogate is not skipped; the loop examines it on
            // its own.
            AppendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    // An odd last byte cannot form a unit and gives one replacement.
    if (bytes.size() % 2 != 0)
        AppendUtf8(out, kReplacement);
    return out;
}

std::string DecodeText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Utf16ToUtf8(bytes.subspan(2), false);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return Utf16ToUtf8(bytes.subspan(2), true);
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes = bytes.subspan(3);
    // Validate so that what the program keeps is always well-formed UTF-8.
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(raw.size());
    // Re-encoding each decoded point turns every malformed sequence into EF BF BD.
    for (std::size_t i = 0; i < raw.size();)
        AppendUtf8(out, NextUtf8(raw, i));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextUtf8(text, i);
        if (cp >= 0x10000) {
            // The inverse of the pairing in Utf16ToUtf8: 0x1F600 gives 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeUtf16(std::string_view text, bool bigEndian, bool withBom) {
    // Every UTF-8 byte gives at most one UTF-16 unit (four bytes give a surrogate pair), so the output is
    // sized once; whole settings files are encoded here.
    std::vector<std::uint8_t> out(text.size() * 2 + 2);
    std::size_t n = 0;
    // Offset of the high byte within each unit.
    const std::size_t hi = bigEndian ? 0 : 1;
    const auto put = [&](char16_t u) {
        out[n + hi] = static_cast<std::uint8_t>(u >> 8);
        out[n + 1 - hi] = static_cast<std::uint8_t>(u & 0xFF);
        n += 2;
    };
    // The mark is written in the chosen order: FE FF or FF FE.
    if (withBom)
        put(0xFEFF);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            put(c);
            ++i;
            continue;
        }
        const char32_t cp = NextUtf8(text, i);
        if (cp >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    // The extra two bytes were room for the mark; only what was written is kept.
    out.resize(n);
    return out;
}

} // namespace zorvat
