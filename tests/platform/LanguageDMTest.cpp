/*
 * Tests TLangModule, which chooses between English and the built-in Russian table when it is
 * constructed and then translates texts by exact lookup. The fixture redirects the two registry
 * files, the data folder and the startup flags into a temporary directory, so the language choice
 * sees only the values the tests write. The tests cover the default Russian mode, the order in
 * which machine file, user file and command line decide, and the global LangModule pointer. They
 * also cover the table parser, the format of the built-in table, a scan of the sources for texts
 * with no row, and the font hooks.
 */
#include "platform/LanguageDM.h"

#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Utf.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace zorvat {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Encodes text as big-endian UTF-16, the form that ParseTable and LoadTable read.
std::vector<std::uint8_t> BigEndianTable(const std::string& text) {
    return EncodeUtf16(text, true, true);
}

class LanguageDMTest : public testing::Test {
protected:
    // Writes the Language value under the module's own registry key into one of the redirected ini
    // files; UpdateFile writes the change out so that a TLangModule built afterwards can read it.
    void SetLanguage(const std::string& file, const std::string& value) {
        IniFile ini(dir / file);
        ini.WriteString(TLangModule::GetRegistryKey(), "Language", value);
        ini.UpdateFile();
    }

    // The directory is declared first, so it is built before the redirects that point into it and
    // destroyed after them.
    test::TempDir dir;
    test::ScopedRegistryPaths registry{dir / "machine.ini", dir / "user.ini"};
    test::ScopedDataFolderAt data{dir.Path()};
    // Each test starts with default startup flags; LanguageChoice changes them within this scope.
    test::ScopedStartupFlags flags{StartupFlags{}};
};

// With no registry values and default flags the module loads the Russian table. EnglishTexts and
// TranslatedTexts are parallel lists of the same length, starting with the table's first row.
TEST_F(LanguageDMTest, RussianByDefault) {
    TLangModule lang;
    EXPECT_FALSE(lang.EnglishOnly);
    EXPECT_FALSE(lang.EnglishTexts.empty());
    EXPECT_EQ(lang.EnglishTexts.size(), lang.TranslatedTexts.size());
    EXPECT_EQ(lang.EnglishTexts.front(), "Measurement");
    EXPECT_EQ(lang.TranslatedTexts.front(), "Тип измерения");
    EXPECT_EQ(lang.Translate("Ready"), "Готов");
    EXPECT_EQ(lang.Translate("Ok"), "ОК");
    EXPECT_EQ(lang.Translate("ON"), "Вкл.");
    EXPECT_EQ(lang.Translate("OK"), "OK");         // case counts
    EXPECT_EQ(lang.Translate("Ready "), "Ready "); // so do blanks
    EXPECT_EQ(lang.Translate("No such text"), "No such text");
    EXPECT_EQ(lang.Translate(""), "");
    EXPECT_EQ(lang.TranslateAnsi("Error in Power Sensor Zeroing"), "Ошибка обнуления датчика мощности");
    EXPECT_EQ(lang.ValuePrefix, " ");
    // The unit strings also follow the chosen language; in English mode UnitDBm is dBm, as
    // LanguageChoice checks.
    const std::vector<std::string> units = {lang.UnitDBm, lang.UnitDB, lang.UnitNs,    lang.UnitMW,
                                            lang.UnitOhm, lang.UnitS,  lang.UnitDegree};
    EXPECT_EQ(units, (std::vector<std::string>{"дБм", "дБ", "нс", "мВт", "Ом", "См", "°"}));
}

// Traced through the cases: if the machine file has any value, that value alone decides, with EN
// meaning English and anything else meaning Russian. Only when the machine file has no value is
// the user file read, again with EN as the only English value. The command-line flag forces
// English over both.
TEST_F(LanguageDMTest, LanguageChoice) {
    struct Case {
        std::string machine; // "" : no value
        std::string user;
        bool commandLineEnglish;
        bool english;
    };
    const Case cases[] = {
        {"", "", false, false},     {"EN", "", false, true},
        {"EN", "RU", false, true},  // the local machine decides
        {"en", "EN", false, false}, // case-sensitive, and the user's value is then not read
        {"RU", "EN", false, false}, {"", "EN", false, true},
        {"", "en", false, false},   {"", "EN ", false, false}, // values are read as written
        {"RU", "", true, true},                                // the command line wins
    };
    for (const Case& c : cases) {
        // Both files are removed in each round so that values from the previous case do not carry
        // over.
        std::filesystem::remove(dir / "machine.ini");
        std::filesystem::remove(dir / "user.ini");
        if (!c.machine.empty())
            SetLanguage("machine.ini", c.machine);
        if (!c.user.empty())
            SetLanguage("user.ini", c.user);
        // The fourth startup flag is the one the case calls commandLineEnglish; the other three
        // stay off.
        SetStartupFlags({false, false, false, c.commandLineEnglish});
        TLangModule lang;
        const std::string name = "machine '" + c.machine + "' user '" + c.user + "' English " +
                                 std::to_string(c.commandLineEnglish);
        EXPECT_EQ(lang.EnglishOnly, c.english) << name;
        EXPECT_EQ(lang.Translate("Ready"), c.english ? "Ready" : "Готов") << name;
        EXPECT_EQ(lang.UnitDBm, c.english ? "dBm" : "дБм") << name;
        // English mode does not even load the table.
        EXPECT_EQ(lang.EnglishTexts.empty(), c.english) << name;
    }
}

// While no module exists LangModule is null, and the free Translate and TranslateAnsi return their
// input unchanged. The first module registers itself, a second one leaves the pointer alone, and
// the pointer is null again once both are destroyed.
TEST_F(LanguageDMTest, GlobalModuleAndFreeTranslate) {
    ASSERT_EQ(LangModule, nullptr);
    EXPECT_EQ(Translate("Ready"), "Ready");
    EXPECT_EQ(TranslateAnsi("Ready"), "Ready");
    {
        TLangModule lang;
        EXPECT_EQ(LangModule, &lang);
        EXPECT_EQ(Translate("Ready"), "Готов");
        EXPECT_EQ(TranslateAnsi("Cancel"), "Отмена");
        TLangModule second; // the first stays the global one
        EXPECT_EQ(LangModule, &lang);
    }
    EXPECT_EQ(LangModule, nullptr);
    EXPECT_EQ(Translate("Ready"), "Ready");
}

TEST_F(LanguageDMTest, RegistryKeyIsTheProgramsName) {
    EXPECT_EQ(TLangModule::GetRegistryKey(), "\\Software\\zorvat");
}

// LoadTable replaces the table of a module that is already built, since the size drops to three.
// Lookup returns the first matching row even though all rows are kept.
TEST_F(LanguageDMTest, FirstOfRepeatedRowsWins) {
    TLangModule lang;
    lang.LoadTable(BigEndianTable("\"Marker Properties\"=\"Свойства маркеров\"\r\n"
                                  "\"Marker Properties\"=\"Свойства маркера\"\r\n\"Scale\"=\"Масштаб\"\r\n"));
    EXPECT_EQ(lang.EnglishTexts.size(), 3u); // repeated rows stay in the lists
    EXPECT_EQ(lang.Translate("Marker Properties"), "Свойства маркеров");
    EXPECT_EQ(lang.Translate("Scale"), "Масштаб");
    EXPECT_EQ(lang.Translate("Ready"), "Ready");
}

// ParseTable cuts each line by position rather than by quote characters. The English side drops
// the line's first character and the character before the first '='. The Russian side drops the
// character after that '=' and the line's last character, and a side too short for this becomes
// empty. Lines without '=' are skipped, runs of CR and LF separate lines, and empty input gives no
// rows.
TEST(LanguageTable, RowsAreCutByPosition) {
    struct Case {
        std::string text;
        Rows expected;
    };
    const Case cases[] = {
        {"\"A\"=\"B\"", {{"A", "B"}}},
        {"\"Ok\"=\"ОК\"\r\n\"ON\"=\"Вкл.\"\r\n", {{"Ok", "ОК"}, {"ON", "Вкл."}}},
        {"xHELLOx=yWORLDy", {{"HELLO", "WORLD"}}}, // quotes are dropped by position
        {"\"a=b\"=\"c\"", {{"", "\"=\"c"}}},       // the first '=' splits
        {"\"A\"=\"\"", {{"A", ""}}},
        {"=", {{"", ""}}},
        {"\"A\"=", {{"A", ""}}},
        {"no equals sign\r\n\"A\"=\"B\"", {{"A", "B"}}},                      // skipped
        {"\r\n\r\n\"A\"=\"B\"\n\n\r\r\"C\"=\"D\"", {{"A", "B"}, {"C", "D"}}}, // runs of line breaks
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLangModule::ParseTable(BigEndianTable(c.text)), c.expected) << c.text;

    // A mark at the start of any line is skipped; an odd trailing byte is never read.
    std::vector<std::uint8_t> bytes = BigEndianTable("\"A\"=\"B\"\r\n");
    const auto second = BigEndianTable("\"C\"=\"D\"");
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes.push_back(0x41);
    EXPECT_EQ(TLangModule::ParseTable(bytes), (Rows{{"A", "B"}, {"C", "D"}}));
}

// Every row of the built-in table is a well-formed, unique "English"="Russian" line.
TEST(LanguageTable, BuiltInTableIsWellFormed) {
    // The embedded table must start with the big-endian mark FE FF and have an even length, since
    // every character is a two-byte unit.
    const auto data = FindEmbeddedResource("Translation_RU");
    ASSERT_TRUE(data.has_value());
    ASSERT_GE(data->size(), 2u);
    ASSERT_EQ((*data)[0], 0xFE);
    ASSERT_EQ((*data)[1], 0xFF);
    ASSERT_EQ(data->size() % 2, 0u);
    const std::string text = Utf16ToUtf8(data->subspan(2), true);
    // Finding this byte sequence in the decoded text means decoding went wrong, which the failure
    // message reports as malformed UTF-16.
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "malformed UTF-16";
    // The table must end with CRLF so that the loop below finds an end for every line, the last
    // one included.
    ASSERT_TRUE(text.ends_with("\r\n"));

    // The English text may contain neither a quote nor '=', because the parser splits at the first
    // '='; an '=' inside the English text would cut the row in the wrong place.
    const std::regex row("^\"([^\"=]+)\"=\"([^\"]*)\"$");
    std::set<std::string> english;
    std::size_t lines = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        ++lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << "line " << lines << ": " << line;
        // set::insert returns false for an English text already seen; since the first row wins,
        // any repeat of it would never be used.
        EXPECT_TRUE(english.insert(m[1]).second) << "repeated: " << m[1];
        EXPECT_FALSE(m[2].str().empty()) << "no translation: " << m[1];
    }
    const Rows rows = TLangModule::ParseTable(*data);
    // ParseTable must yield one row per line, so the parser drops no well-formed line.
    ASSERT_EQ(rows.size(), lines);
    EXPECT_EQ(rows.front(), (std::pair<std::string, std::string>{"Measurement", "Тип измерения"}));
}

// Unescapes the body of a C++ string literal (the escapes that captions use).
std::string Unescape(const std::string& body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Only \n, \r and \t become control characters; any other escaped character, such as a
        // quote or a backslash, is kept as itself, and a backslash at the very end is copied
        // unchanged.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

// Every literal text the sources translate has a row, so nothing shows up in English by oversight.
TEST_F(LanguageDMTest, EveryTranslatedLiteralInTheSourcesHasARow) {
    // The source tree is taken as the src folder two levels above the test data folder.
    const std::filesystem::path sources =
        std::filesystem::path(ZORVAT_TEST_DATA).parent_path().parent_path() / "src";
    ASSERT_TRUE(std::filesystem::is_directory(sources)) << sources;
    TLangModule lang;
    const std::set<std::string> known(lang.EnglishTexts.begin(), lang.EnglishTexts.end());
    // Matches Translate or TranslateAnsi called with a single plain or u8 string literal that may
    // contain escapes; calls that pass a variable or joined literals are not found.
    const std::regex call(R"re(\bTranslate(?:Ansi)?\(\s*(?:u8)?"((?:[^"\\]|\\.)*)"\s*\))re");
    std::size_t found = 0;
    std::vector<std::string> missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            ++found;
            const std::string english = Unescape((*it)[1]);
            // After unescaping, the literal must equal an English text of the loaded table
            // exactly, including case and blanks.
            if (!known.contains(english))
                missing.push_back(std::filesystem::relative(entry.path(), sources).string() + ": \"" +
                                  english + "\"");
        }
    }
    // A count of zero means the scan matched nothing, for example because the folder layout
    // changed, and that would otherwise let the test pass silently.
    EXPECT_GT(found, 0u) << "no translated literals found under " << sources;
    EXPECT_TRUE(missing.empty()) << "add to tools/translation_ru.txt and run tools/make_translation.py:\n"
                                 << testing::PrintToString(missing);
}

// At construction the module passes the font file it finds in the Font folder of the data folder
// to the install hook, and at destruction it passes the same path to the remove hook; the file
// itself stays on disk.
TEST_F(LanguageDMTest, FontFilesGoToTheHooksAndAUsersFileStays) {
    std::filesystem::create_directories(dir / "Font");
    test::WriteText(dir / "Font/TavroTahoma.ttf", "font data");
    std::vector<std::string> installed;
    std::vector<std::string> removed;
    {
        TLangModule lang({[&](const std::string& p) { installed.push_back(p); },
                          [&](const std::string& p) { removed.push_back(p); }});
        EXPECT_EQ(installed, std::vector<std::string>{dir / "Font/TavroTahoma.ttf"}); // TavroLucida is absent
        EXPECT_TRUE(removed.empty());
    }
    EXPECT_EQ(removed, std::vector<std::string>{dir / "Font/TavroTahoma.ttf"});
    EXPECT_TRUE(std::filesystem::exists(dir / "Font/TavroTahoma.ttf"));
    TLangModule withoutHooks; // no hooks: nothing to call, nothing fails
}

} // namespace
} // namespace zorvat
