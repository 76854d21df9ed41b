// Memory ini file: sections of key=value lines kept in order, names compared without case. Written as
// UTF-16LE with a byte-order mark and CR LF; read from UTF-16 of either byte order or UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile {
public:
    IniFile() = default;
    // Loads the file when it exists; a missing file gives an empty ini bound to the path.
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    // Replaces the content; returns false (content empty) when the file cannot be read.
    bool LoadFromFile(const std::string& path);
    void LoadFromBytes(std::span<const std::uint8_t> bytes);
    void SetText(std::string_view text);
    std::string GetText() const;              // lines joined with CR LF
    std::vector<std::uint8_t> Encode() const; // UTF-16LE, BOM, CR LF
    // Writes to FileName() (or path) through a temporary file; throws EFileError on failure.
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

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const; // key names in order
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void Clear();

    // Number rules of the reads, usable on their own.
    static bool ParseInteger(std::string_view text, std::int32_t& out);
    static bool ParseFloat(std::string_view text, double& out);
    static std::string FormatFloat(double value);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* FindSection(std::string_view name) const;
    Section& GetOrAddSection(std::string_view name);
    const std::string* FindValue(std::string_view section, std::string_view key) const;

    std::string path_;
    std::vector<Section> sections_;
};

} // namespace zorvat
