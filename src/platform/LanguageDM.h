// The language module: every caption, unit name and message passes through it before it is shown. The
// program's texts are English; the module decides once, at start-up, whether to show them in Russian, and
// then answers lookups by exact English text from the built-in table "Translation_RU".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorvat {

class TLangModule {
public:
    // The user interface registers the private fonts with its toolkit; the core only finds the files.
    // Each hook gets a font file's path and is called only when the file exists.
    struct FontHooks {
        std::function<void(const std::string& path)> install;
        std::function<void(const std::string& path)> remove;
    };

    // Chooses the language (registry value "Language", then the command-line word "English"), loads the
    // table unless English was chosen, installs the two private fonts and translates the unit texts.
    // Becomes the global LangModule while none is set.
    explicit TLangModule(FontHooks fonts = {});
    // Removes the fonts; clears LangModule when it is this module.
    ~TLangModule();
    TLangModule(const TLangModule&) = delete;
    TLangModule& operator=(const TLangModule&) = delete;

    // The translation of the first table entry equal to text (case and blanks count), else text itself.
    std::string Translate(std::string_view text) const;
    // The same lookup for 8-bit texts (the Touchstone header). The program's 8-bit texts are UTF-8, so
    // the result is the same UTF-8 text that Translate gives.
    std::string TranslateAnsi(std::string_view text) const;

    // "\Software\zorvat": the key of the program's registry values ("Language", "CalKitNumber").
    static std::string GetRegistryKey();
    // The table's rows in file order. A line's English text runs from its 2nd character to the 2nd before
    // the first '=', its translation from the 2nd after '=' to the next-to-last character (the quotes are
    // dropped by position). Lines without '=' are skipped; blank lines do not exist for the reader.
    static std::vector<std::pair<std::string, std::string>> ParseTable(std::span<const std::uint8_t> utf16be);
    // Replaces the table; creation loads the built-in "Translation_RU", tests give their own.
    void LoadTable(std::span<const std::uint8_t> utf16be);

    // Set at creation and read-only afterwards.
    bool EnglishOnly = false;
    std::vector<std::string> EnglishTexts;
    std::vector<std::string> TranslatedTexts;
    std::string ValuePrefix;
    std::string UnitDBm;
    std::string UnitDB;
    std::string UnitNs;
    std::string UnitMW;
    std::string UnitOhm;
    std::string UnitS;
    std::string UnitDegree;

private:
    void ChooseLanguage();
    void InstallFont(const std::string& name);
    void RemoveFont(const std::string& name);

    FontHooks fonts_;
    // English text -> index of its first row.
    std::unordered_map<std::string, std::size_t> index_;
    // Font files this module wrote from built-in data; only those are deleted again at exit.
    std::vector<std::string> extractedFonts_;
};

// The global language module; nullptr until the start-up creates it.
extern TLangModule* LangModule;

// LangModule's translation, or the text itself while there is no module.
std::string Translate(std::string_view text);
std::string TranslateAnsi(std::string_view text);

} // namespace zorvat
