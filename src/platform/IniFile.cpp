/*
 * Holds an INI document as sections of key/value entries in file order, with
 * ASCII-case-insensitive hash indexes from section names to positions and, per section, from keys
 * to entry positions. Text enters through Parse, from a file, bytes or a string; bytes starting
 * with a UTF-16 byte order mark are decoded first. GetText gives CRLF text, and Encode gives the
 * same text as UTF-16LE with a mark, which SaveToFile writes atomically. FindValue, behind all
 * readers, first tries the entry after the last one found, so a section read in file order skips
 * hashing. Writers append a section or key at the end or replace a value in place, keeping both
 * indexes in step.
 */
#include "platform/IniFile.h"
#include "platform/TextUtil.h"

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Utf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zorvat {

namespace {

// Folds ASCII only; bytes of UTF-8 characters pass unchanged, so non-ASCII letters of different
// case stay different names.
constexpr char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both digits of every byte value, upper case.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    // Each byte splits into its high and low nibble: 0x3C gives '3' and 'C'.
    for (std::size_t b = 0; b < 256; ++b)
        pairs[b] = {digits[b >> 4], digits[b & 15]};
    return pairs;
}();

// The value of a hexadecimal digit, 0xFF for any other character.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
    std::array<std::uint8_t, 256> values{};
    // Every non-digit keeps 0xFF, whose high nibble ReadHex tests once at the end.
    values.fill(0xFF);
    for (int d = 0; d < 10; ++d)
        values[static_cast<std::size_t>('0' + d)] = static_cast<std::uint8_t>(d);
    for (int d = 0; d < 6; ++d) {
        values[static_cast<std::size_t>('A' + d)] = static_cast<std::uint8_t>(10 + d);
        values[static_cast<std::size_t>('a' + d)] = static_cast<std::uint8_t>(10 + d);
    }
    return values;
}();

// Appends text as UTF-16LE at out, which has room for two bytes per byte of text. ASCII, nearly all of a
// settings file, is widened in place; other runs go through EncodeUtf16, whose rules for malformed input
// then hold unchanged (a run never splits a character: ASCII bytes are never part of one).
void PutUtf16Le(std::uint8_t*& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // An ASCII byte widens to one unit with a zero high byte.
        for (; i < size && p[i] < 0x80; ++i) {
            out[0] = p[i];
            out[1] = 0;
            out += 2;
        }
        if (i == size)
            break;
        // The run ends at the next ASCII byte, so a UTF-8 sequence is never cut.
        std::size_t end = i;
        while (end < size && p[end] >= 0x80)
            ++end;
        const std::vector<std::uint8_t> units = EncodeUtf16(text.substr(i, end - i), false, false);
        // For well-formed UTF-8 a character takes no more UTF-16 bytes than UTF-8 bytes (two to
        // two, three to two, four to four), so the doubled room holds.
        std::memcpy(out, units.data(), units.size());
        out += units.size();
        i = end;
    }
}

// The first position of c at or after from, or the end of the text.
std::size_t FindChar(std::string_view text, char c, std::size_t from) {
    if (from >= text.size())
        return text.size();
    // memchr scans the rest in one call.
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

} // namespace

// Hashes the folded bytes so that names equal under FoldedEqual fall into one bucket, as the
// unordered indexes require.
std::size_t IniFile::FoldedHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(FoldCase(c));
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

// A size mismatch rejects early; folding never changes length.
bool IniFile::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    // A missing or unreadable file leaves the document empty; the path stays for UpdateFile.
    LoadFromFile(path_);
}

bool IniFile::LoadFromFile(const std::string& path, std::size_t maxSize) {
    // Cleared first, so a failed read leaves an empty document rather than the previous one.
    Clear();
    FileContent content = ReadFileContent(path, maxSize);
    if (!content) {
        // A missing file is the normal first-run case and is not reported; other failures are, and
        // also return false.
        if (content.Error != ENOENT)
            Diag("files", DiagLevel::Info, FileErrorText("Cannot read ini file", path, content.Reason));
        return false;
    }
    Parse(DecodeBytes(content.Bytes), path);
    return true;
}

void IniFile::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    Parse(DecodeBytes(bytes), {});
}

std::string IniFile::DecodeBytes(std::span<const std::uint8_t> bytes) {
    // Only a byte order mark selects UTF-16; any other bytes go to DecodeText.
    const bool little = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big)
        return DecodeText(bytes);
    const std::span<const std::uint8_t> units = bytes.subspan(2);
    const std::size_t count = units.size() / 2;
    // The position of a unit's low-order byte: 'A' is 41 00 in little-endian and 00 41 in
    // big-endian.
    const std::size_t low = big ? 1 : 0;
    const auto ascii = [&](std::size_t k) {
        // A unit is ASCII when its high byte is zero and its low byte is below 0x80.
        return units[2 * k + 1 - low] == 0 && units[2 * k + low] < 0x80;
    };
    // Sized for all ASCII; grows only for what is not.
    std::string out(count, '\0');
    std::size_t n = 0;
    std::size_t k = 0;
    while (k < count) {
        // The low byte of an ASCII unit is the character itself.
        for (; k < count && ascii(k); ++k)
            out[n++] = static_cast<char>(units[2 * k + low]);
        if (k == count)
            break;
        // A run of other units (surrogate pairs stay whole in it) goes through the common decoder.
        std::size_t end = k;
        while (end < count && !ascii(end))
            ++end;
        const std::string piece = Utf16ToUtf8(units.subspan(2 * k, 2 * (end - k)), big);
        // Regrown to the decoded piece plus one byte per remaining unit, keeping the all-ASCII
        // room for the rest.
        out.resize(n + piece.size() + (count - end));
        std::memcpy(out.data() + n, piece.data(), piece.size());
        n += piece.size();
        k = end;
    }
    out.resize(n);
    // The unit count drops a final odd byte, so it is added back here as U+FFFD.
    if (units.size() % 2 != 0)
        out += "\xEF\xBF\xBD"; // the odd last byte, as the common decoder marks it
    return out;
}

void IniFile::SetText(std::string_view text) {
    Parse(text, {});
}

void IniFile::Parse(std::string_view text, std::string_view source) {
    Clear();
    // Entries are collected first and indexed once at the end, each index sized for its section: a
    // growing index would be rebuilt again and again on a large table.
    std::vector<std::vector<std::size_t>> entryLines; // per section, the line of each entry
    // Index into sections_, not a pointer: GetOrAddSection may grow the vector and move sections.
    std::size_t current = 0;
    bool inSection = false;
    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    std::size_t skipped = 0;
    std::size_t firstSkipped = 0;
    const auto skip = [&](std::size_t line) {
        firstSkipped = skipped++ == 0 ? line : std::min(firstSkipped, line);
    };
    // The next CR and LF are looked for once each and kept until passed: one scan of the text, with
    // memchr's speed on a megabyte line.
    std::size_t nextCr = FindChar(text, '\r', 0);
    std::size_t nextLf = FindChar(text, '\n', 0);
    // Runs through the end: an empty text or one ending in a line break still yields a last empty
    // line.
    while (pos <= text.size()) {
        // Searched again only once passed, so each character is scanned at most once per character
        // kind.
        if (nextCr < pos)
            nextCr = FindChar(text, '\r', pos);
        if (nextLf < pos)
            nextLf = FindChar(text, '\n', pos);
        // Without any break left, the line runs to the end of the text.
        const std::size_t end = std::min(nextCr, nextLf);
        const std::string_view raw = text.substr(pos, end - pos);
        ++lineNumber;
        pos = end + 1;
        // CR LF counts as one break; a lone CR or LF each ends a line, so "a\r\rb" gives "a", an
        // empty line and "b".
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        const std::string_view line = TrimBlanks(raw);
        // Blank lines and lines starting with ';' after blanks are comments.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A missing ']' takes the rest of the line as the name: "[Main" names "Main"; text
            // after ']' is ignored.
            const std::size_t close = line.find(']');
            const std::string_view name =
                TrimBlanks(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            current = static_cast<std::size_t>(&GetOrAddSection(name) - sections_.data());
            // Keeps entryLines parallel to sections_, including sections reopened later in the
            // text.
            entryLines.resize(sections_.size());
            inSection = true;
            continue;
        }
        // Entries before the first section header have nowhere to go.
        if (!inSection) {
            skip(lineNumber);
            continue;
        }
        // The value is everything after the first '=', as written: its blanks belong to it.
        const std::size_t eq = raw.find('=');
        // A line without '=' is a key with an empty value; "  Gain = 3 " gives key "Gain" and
        // value " 3 ".
        const std::string_view key = TrimBlanks(eq == std::string_view::npos ? raw : raw.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : raw.substr(eq + 1);
        if (key.empty()) {
            skip(lineNumber);
            continue;
        }
        // Repeats are kept for now and dropped below, once every section is complete.
        sections_[current].entries.push_back({std::string(key), std::string(value)});
        entryLines[current].push_back(lineNumber);
    }
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        Section& s = sections_[k];
        s.keys.reserve(s.entries.size());
        bool repeated = false;
        for (std::size_t i = 0; i < s.entries.size(); ++i) {
            // A repeated key keeps its first value.
            if (!s.keys.emplace(std::string_view(s.entries[i].key), i).second) {
                repeated = true;
                skip(entryLines[k][i]);
            }
        }
        if (repeated) {
            // Decided before anything moves: the index views the entries' keys.
            std::vector<bool> first(s.entries.size());
            // An entry is kept only if the index points at it, which is exactly the first of each
            // repeated key.
            for (std::size_t i = 0; i < s.entries.size(); ++i)
                first[i] = s.keys.find(std::string_view(s.entries[i].key))->second == i;
            std::deque<Entry> kept;
            for (std::size_t i = 0; i < s.entries.size(); ++i) {
                if (first[i])
                    kept.push_back(std::move(s.entries[i]));
            }
            s.entries = std::move(kept);
            // The moved entries live in new storage, so the index's views of the old keys are
            // rebuilt.
            Reindex(s);
        }
    }
    // One summary per parse, however many lines were skipped.
    if (skipped != 0) {
        Diag("files", DiagLevel::Info,
             "Skipped " + std::to_string(skipped) + " line(s) of " +
                 (source.empty() ? std::string("ini text") : "\"" + std::string(source) + "\"") +
                 " outside a section, without a name or repeating a name; the first is line " +
                 std::to_string(firstSkipped));
    }
}

std::string IniFile::GetText() const {
    // Exact size: six per section for '[', ']' and two CR LF pairs, three per entry for '=' and CR
    // LF.
    std::size_t size = 0;
    for (const Section& s : sections_) {
        size += s.name.size() + 6;
        for (const Entry& e : s.entries)
            size += e.key.size() + e.value.size() + 3;
    }
    std::string out;
    out.reserve(size);
    for (const Section& s : sections_) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Entry& e : s.entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += "\r\n";
        }
        // A blank line closes each section.
        out += "\r\n";
    }
    return out;
}

std::vector<std::uint8_t> IniFile::Encode() const {
    // The bytes of EncodeUtf16(GetText(), false, true), in one buffer sized once and one pass.
    std::size_t chars = 0;
    for (const Section& s : sections_) {
        chars += s.name.size() + 6;
        for (const Entry& e : s.entries)
            chars += e.key.size() + e.value.size() + 3;
    }
    // Two bytes per character plus two for the mark, an upper bound trimmed once at the end.
    std::vector<std::uint8_t> out(2 * chars + 2);
    std::uint8_t* p = out.data();
    const auto put = [&p](std::string_view text) { PutUtf16Le(p, text); };
    *p++ = 0xFF;
    *p++ = 0xFE;
    for (const Section& s : sections_) {
        put("[");
        put(s.name);
        put("]\r\n");
        for (const Entry& e : s.entries) {
            put(e.key);
            put("=");
            put(e.value);
            put("\r\n");
        }
        put("\r\n");
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

void IniFile::UpdateFile() const {
    SaveToFile(path_);
}

void IniFile::SaveToFile(const std::string& path) const {
    // WriteFileAtomic throws EFileError when the file cannot be written.
    WriteFileAtomic(path, Encode());
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    const auto it = sectionIndex_.find(name);
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::GetOrAddSection(std::string_view name) {
    // Writers fill one section at a time.
    if (!sections_.empty() && FoldedEqual{}(sections_.back().name, name))
        return sections_.back();
    // Case-insensitive lookup through sectionIndex_.
    const auto it = sectionIndex_.find(name);
    if (it != sectionIndex_.end())
        return sections_[it->second];
    // Indexed before appending, when size() is still the new section's position.
    sectionIndex_.emplace(std::string(name), sections_.size());
    sections_.emplace_back(std::string(name));
    return sections_.back();
}

const std::string* IniFile::FindValue(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr)
        return nullptr;
    // Atomic so const readers can update the hint; relaxed, since a stale hint is checked against
    // the key before use. Reading Freq0 then Freq1, Freq1 is tried right after Freq0's entry
    // first.
    const std::size_t next = s->lastFound.load(std::memory_order_relaxed) + 1;
    if (next < s->entries.size() && FoldedEqual{}(s->entries[next].key, key)) {
        s->lastFound.store(next, std::memory_order_relaxed);
        return &s->entries[next].value;
    }
    // A hint miss falls back to the hash index, which also resets the hint.
    const auto it = s->keys.find(key);
    if (it == s->keys.end())
        return nullptr;
    s->lastFound.store(it->second, std::memory_order_relaxed);
    return &s->entries[it->second].value;
}

// True when the key was added; false when it existed, whatever replace is.
bool IniFile::SetEntry(Section& s, std::string_view key, std::string value, bool replace) {
    const auto it = s.keys.find(key);
    if (it == s.keys.end()) {
        const Entry& added = s.entries.emplace_back(Entry{std::string(key), std::move(value)});
        // Appending to the deque keeps every existing entry in place, so the index's views of keys
        // stay valid.
        s.keys.emplace(std::string_view(added.key), s.entries.size() - 1);
        return true;
    }
    // Without replace, an existing value wins.
    if (replace)
        s.entries[it->second].value = std::move(value);
    return false;
}

void IniFile::Reindex(Section& s) {
    // Positions shift after an erase or a rebuild, so every view and position is taken anew.
    s.keys.clear();
    for (std::size_t i = 0; i < s.entries.size(); ++i)
        s.keys.emplace(std::string_view(s.entries[i].key), i);
}

void IniFile::ReindexSections() {
    // The section index owns its name strings and only needs the new positions.
    sectionIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        sectionIndex_.emplace(sections_[i].name, i);
}

std::int32_t IniFile::CountPresentRows(std::string_view section,
                                       std::initializer_list<std::string_view> names,
                                       std::int32_t count) const {
    const Section* s = FindSection(section);
    // No section or a count of zero or less means no rows present.
    if (s == nullptr || count <= 0)
        return 0;
    // One pass over the section in file order (no lookup per row): mark every row that one of the names
    // with its number, written as the readers ask for it, belongs to.
    std::vector<bool> present(static_cast<std::size_t>(count), false);
    for (const Entry& e : s->entries) {
        for (std::string_view name : names) {
            // A key must be longer than the name: "Freq" alone is no row.
            if (e.key.size() <= name.size() ||
                !FoldedEqual{}(std::string_view(e.key).substr(0, name.size()), name))
                continue;
            const std::string_view digits = std::string_view(e.key).substr(name.size());
            // A leading zero is refused: "Freq01" is not row 1, though "Freq0" is row 0.
            if (digits.size() > 1 && digits.front() == '0')
                continue;
            std::int32_t row = 0;
            // A signed parse: "Freq-1" fails the range test and "Freq+1" does not parse.
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
            if (ec == std::errc() && end == digits.data() + digits.size() && row >= 0 && row < count)
                present[static_cast<std::size_t>(row)] = true;
        }
    }
    // The count of leading rows present without a gap: rows 0, 1 and 3 of four give 2.
    const auto firstMissing = std::find(present.begin(), present.end(), false);
    return static_cast<std::int32_t>(firstMissing - present.begin());
}

std::string IniFile::MissingRowsText(std::int32_t count, std::int32_t present) {
    return "the table declares " + std::to_string(count) + " rows but holds " + std::to_string(present);
}

namespace {

[[noreturn]] void ThrowNoNumber(std::string_view key, std::string_view value, std::string_view kind) {
    // A cut value keeps the message short whatever the file holds.
    const std::string shown(value.substr(0, 40));
    throw EFileError("the value \"" + shown + "\" of \"" + std::string(key) + "\" is not " +
                     std::string(kind));
}

} // namespace

void IniFile::CheckTableRows(std::string_view section, std::initializer_list<std::string_view> names,
                             std::int32_t count, bool countWasCut) const {
    if (count < 0)
        throw EFileError("the table declares " + std::to_string(count) + " rows");
    const std::int32_t present = CountPresentRows(section, names, count);
    if (present < count)
        throw EFileError(MissingRowsText(count, present));
    // With a cut count, rows beyond it are expected and not reported.
    if (countWasCut)
        return;
    // Only the row numbered count is checked for each name: with count 3, a key "Freq3" throws.
    for (std::string_view name : names) {
        if (ValueExists(section, std::string(name) + std::to_string(count)))
            throw EFileError("the table declares " + std::to_string(count) + " rows but holds more");
    }
}

double IniFile::ReadTableFloat(std::string_view section, std::string_view key, double def) const {
    const std::string* v = FindValue(section, key);
    double out = def;
    // Unlike ReadFloat, a present value that does not parse throws; a missing one gives def.
    if (v != nullptr && !ParseFloat(*v, out))
        ThrowNoNumber(key, *v, "a finite number");
    return out;
}

std::int32_t IniFile::ReadTableInteger(std::string_view section, std::string_view key,
                                       std::int32_t def) const {
    const std::string* v = FindValue(section, key);
    std::int32_t out = def;
    // A present value that does not parse throws rather than falling back to def.
    if (v != nullptr && !ParseInteger(*v, out))
        ThrowNoNumber(key, *v, "a whole number");
    return out;
}

// Accepts one optional sign, then decimal, "0x" or "$" hexadecimal: "$10" is 16, "-0x10" is -16.
bool IniFile::ParseInteger(std::string_view text, std::int32_t& out) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Needs a digit after the prefix: "0x" alone stays decimal and fails on 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        // A lone "$" stays decimal and fails.
        base = 16;
        text.remove_prefix(1);
    }
    // from_chars takes a '-' of its own; a second sign ("--5", "0x-5") is not a number.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return false;
    std::int64_t value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || p != text.data() + text.size())
        return false;
    // Negated before the wrap, so "-0xFFFFFFFF" stays out of range and fails; "0xFFFFFFFF" wraps
    // to -1.
    if (negative)
        value = -value;
    // Hexadecimal words of up to 32 bits wrap into the signed range, as register values are written.
    if (base == 16 && value > std::numeric_limits<std::int32_t>::max() && value <= 0xFFFFFFFFLL)
        value -= 0x100000000LL;
    // Decimal values beyond 32 bits fail rather than wrap.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool IniFile::ParseFloat(std::string_view text, double& out) {
    text = TrimBlanks(text);
    // from_chars refuses a leading '+', so it is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    double value = 0;
    // Locale-independent, so the decimal point is always '.'; hexadecimal float text is not
    // accepted.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Infinities and NaN are no settings: a value that reads as one gives the default.
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

std::string IniFile::FormatFloat(double value) {
    char buf[400];
    // Plain digits where they stay readable (frequencies in Hz, ...), exponent form for the very small
    // and the very large; either way the shortest text that reads back as the same double.
    const double mag = std::fabs(value);
    // 1e-5 prints as 0.00001; 1e-6 takes exponent form, as does 1e15.
    const bool plain = mag == 0.0 || (mag >= 1e-5 && mag < 1e15);
    auto [p, ec] = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // A failed conversion gives an empty string.
    std::string s(buf, ec == std::errc() ? p : buf);
    // The exponent as the settings files have always had it: "1E-6", "1E300".
    const std::size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string_view exp(s);
        exp.remove_prefix(e + 1);
        const bool negative = !exp.empty() && exp.front() == '-';
        if (!exp.empty() && (exp.front() == '-' || exp.front() == '+'))
            exp.remove_prefix(1);
        // Strips the sign and leading zeros: "1e-06" becomes "1E-6", "1e+15" becomes "1E15".
        while (exp.size() > 1 && exp.front() == '0')
            exp.remove_prefix(1);
        s = mantissa + (negative ? "E-" : "E") + std::string(exp);
    }
    return s;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const std::string* v = FindValue(section, key);
    return v ? *v : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const std::string* v = FindValue(section, key);
    std::int32_t out = def;
    // Unlike ReadTableInteger, text that does not parse silently gives def.
    if (v == nullptr || !ParseInteger(*v, out))
        return def;
    return out;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const std::string* v = FindValue(section, key);
    double out = def;
    if (v == nullptr || !ParseFloat(*v, out))
        return def;
    return out;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any non-zero integer is true; text that is no integer gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Line breaks would split the entry on the next read.
    std::string clean(value);
    // CR and LF become spaces so the value stays on one line.
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    SetEntry(GetOrAddSection(section), key, std::move(clean), true);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, FormatFloat(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteHex(std::string_view section, std::string_view key, std::span<const std::uint8_t> bytes) {
    // Two upper-case digits per byte.
    std::string text(bytes.size() * 2, '0');
    char* out = text.data();
    for (const std::uint8_t b : bytes) {
        out[0] = kHexPairs[b][0];
        out[1] = kHexPairs[b][1];
        out += 2;
    }
    SetEntry(GetOrAddSection(section), key, std::move(text), true);
}

std::optional<std::vector<std::uint8_t>> IniFile::ReadHex(std::string_view section,
                                                          std::string_view key) const {
    const std::string* v = FindValue(section, key);
    // A missing key gives an empty vector, distinct from nullopt for text that is not hexadecimal.
    if (v == nullptr)
        return std::vector<std::uint8_t>{};
    // An odd length cannot be whole bytes.
    if (v->size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out(v->size() / 2);
    const auto* in = reinterpret_cast<const unsigned char*>(v->data());
    // Checked once at the end: a non-digit leaves its high bits in `bad`.
    std::uint8_t bad = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t hi = kHexValues[in[2 * i]];
        const std::uint8_t lo = kHexValues[in[2 * i + 1]];
        bad |= hi | lo;
        // The mask keeps a bad low digit from spilling into the high nibble; `bad` decides anyway.
        out[i] = static_cast<std::uint8_t>(hi << 4 | (lo & 0x0F));
    }
    if ((bad & 0xF0) != 0)
        return std::nullopt;
    return out;
}

void IniFile::ReserveKeys(std::string_view section, std::size_t count) {
    Section& s = GetOrAddSection(section);
    // Creates the section if needed, so a later batch of writes does not rehash.
    s.keys.reserve(s.keys.size() + count);
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> out;
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = FindSection(section)) {
        for (const Entry& e : s->entries)
            out.push_back(e.key);
    }
    return out;
}

void IniFile::EraseSection(std::string_view section) {
    // Positions after a removed section shift, so the whole section index is rebuilt.
    if (std::erase_if(sections_, [&](const Section& s) { return FoldedEqual{}(s.name, section); }) != 0)
        ReindexSections();
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    const auto it = sectionIndex_.find(section);
    if (it == sectionIndex_.end())
        return;
    Section& s = sections_[it->second];
    // Removing entries shifts positions, so the section's key index is rebuilt.
    if (std::erase_if(s.entries, [&](const Entry& e) { return FoldedEqual{}(e.key, key); }) != 0)
        Reindex(s);
}

void IniFile::Clear() {
    // Both are cleared together: an index left behind would point past the emptied sections.
    sections_.clear();
    sectionIndex_.clear();
}

} // namespace zorvat
