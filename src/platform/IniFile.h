// Memory ini file: sections of key=value lines kept in order, names compared without case. Written as
// UTF-16LE with a byte-order mark and CR LF; read from UTF-16 of either byte order or UTF-8. Values are
// kept as they are, blanks at either end included; only line breaks, which the format cannot hold, are
// written as blanks. Every section keeps an index of its keys, so reading and writing are linear in the
// number of keys.
#pragma once

#include "platform/FileUtil.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvat {

class IniFile {
public:
    IniFile() = default;
    // Loads the file when it exists; a missing file gives an empty ini bound to the path.
    explicit IniFile(std::string path);

    // Replaces the content; returns false (content empty) when the file cannot be read or is larger than
    // maxSize.
    bool LoadFromFile(const std::string& path, std::size_t maxSize = kMaxTableFileSize);
    void LoadFromBytes(std::span<const std::uint8_t> bytes);
    void SetText(std::string_view text);
    std::string GetText() const;              // lines joined with CR LF
    std::vector<std::uint8_t> Encode() const; // UTF-16LE, BOM, CR LF
    // Writes to the bound path (or path) through a temporary file; throws EFileError on failure.
    void UpdateFile() const;
    void SaveToFile(const std::string& path) const;

    // A missing or unparsable value gives the default.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Shortest text that reads back as the same double.
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Binary data as pairs of upper-case hexadecimal digits, built in place (a calibration is megabytes).
    void WriteHex(std::string_view section, std::string_view key, std::span<const std::uint8_t> bytes);
    // The bytes of such a value (either case of digits); an empty list when the key is missing, nothing
    // when the value is not whole pairs of hexadecimal digits.
    std::optional<std::vector<std::uint8_t>> ReadHex(std::string_view section, std::string_view key) const;

    // Makes room in the section's index for that many more keys (creating the section): a writer of a
    // large table says so once rather than the index growing step by step.
    void ReserveKeys(std::string_view section, std::size_t count);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const; // key names in order
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void Clear();

    // Tables are rows of numbered keys ("SegmentStart0", "SegmentStop0", ...) under a count. The number of
    // rows 0 .. count-1 present before the first row of which none of the names has a key: a table whose
    // count is larger than this is damaged or cut short, and its readers refuse it.
    std::int32_t CountPresentRows(std::string_view section, std::initializer_list<std::string_view> names,
                                  std::int32_t count) const;
    // The reason a reader gives for such a table.
    static std::string MissingRowsText(std::int32_t count, std::int32_t present);
    // Refuses (EFileError with the reason) a count that does not match the table: negative, beyond the
    // rows present, or short of a row that is there (unless the reader cut the count to its limit).
    void CheckTableRows(std::string_view section, std::initializer_list<std::string_view> names,
                        std::int32_t count, bool countWasCut = false) const;
    // Cells of a table file: a missing key gives the default, but a value that is there and is no finite
    // number (text, NaN, 1e999) throws EFileError naming the key, so that a damaged table is refused
    // instead of read as rows of defaults.
    double ReadTableFloat(std::string_view section, std::string_view key, double def) const;
    std::int32_t ReadTableInteger(std::string_view section, std::string_view key, std::int32_t def) const;

    // The text of a file's bytes, as DecodeText (Utf.h) gives it; runs of ASCII in UTF-16 are copied
    // without decoding each character.
    static std::string DecodeBytes(std::span<const std::uint8_t> bytes);

    // Number rules of the reads, usable on their own.
    static bool ParseInteger(std::string_view text, std::int32_t& out);
    static bool ParseFloat(std::string_view text, double& out);
    static std::string FormatFloat(double value);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    // Hash and equality of names without regard to ASCII case, usable with string_view (no key is built
    // to look one up). The hash is not noexcept on purpose: the standard library then keeps each name's
    // hash with it, so a growing index does not hash every name again.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    // Name -> position in the entries, which keep the order of first writing.
    using Index = std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>;
    // The key index views the entries' own key strings, which a deque never moves as it grows; a copy
    // builds its own index.
    using KeyIndex = std::unordered_map<std::string_view, std::size_t, FoldedHash, FoldedEqual>;
    struct Section {
        std::string name;
        std::deque<Entry> entries;
        KeyIndex keys;
        // The entry found last. Readers mostly ask for keys in the order they were written, so the entry
        // after it is tried before the index: neighbours in memory rather than a hash chain each. Only a
        // hint (checked against the name), so concurrent readers of a shared file may race on it freely.
        mutable std::atomic<std::size_t> lastFound{0};

        explicit Section(std::string sectionName) : name(std::move(sectionName)) {}
        Section(const Section& other) : name(other.name), entries(other.entries) { Reindex(*this); }
        Section& operator=(const Section& other) {
            if (this != &other) {
                name = other.name;
                entries = other.entries;
                Reindex(*this);
            }
            return *this;
        }
        Section(Section&& other) noexcept
            : name(std::move(other.name)), entries(std::move(other.entries)), keys(std::move(other.keys)) {}
        Section& operator=(Section&& other) noexcept {
            name = std::move(other.name);
            entries = std::move(other.entries);
            keys = std::move(other.keys);
            lastFound.store(0, std::memory_order_relaxed);
            return *this;
        }
        ~Section() = default;
    };

    // Lines outside a section, without a name or repeating a name are skipped, with one note to the
    // diagnostics sink naming source.
    void Parse(std::string_view text, std::string_view source);
    const Section* FindSection(std::string_view name) const;
    Section& GetOrAddSection(std::string_view name);
    const std::string* FindValue(std::string_view section, std::string_view key) const;
    // Adds the key with its value, or (replace) sets the value of the key already there. True when added.
    static bool SetEntry(Section& s, std::string_view key, std::string value, bool replace);
    static void Reindex(Section& s);
    void ReindexSections();

    std::string path_;
    std::vector<Section> sections_;
    Index sectionIndex_;
};

} // namespace zorvat
