#include "platform/LanguageDM.h"

#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Utf.h"

#include <filesystem>

namespace zorvat {

TLangModule* LangModule = nullptr;

namespace {

constexpr const char* kFonts[] = {"TavroTahoma", "TavroLucida"};

std::string FontPath(const std::string& name) {
    return DataPath("Font") + "/" + name + ".ttf";
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

TLangModule::TLangModule(FontHooks fonts) : fonts_(std::move(fonts)) {
    ChooseLanguage();
    if (IsEnglish())
        EnglishOnly = true;
    if (!EnglishOnly) {
        // Without the built-in table every text stays English.
        if (const auto table = FindEmbeddedResource("Translation_RU"))
            LoadTable(*table);
    }
    for (const char* font : kFonts)
        InstallFont(font);
    ValuePrefix = " ";
    UnitDBm = Translate("dBm");
    UnitDB = Translate("dB");
    UnitNs = Translate("ns");
    UnitMW = Translate("mW");
    UnitOhm = Translate("Ohm");
    UnitS = Translate("S");
    UnitDegree = Translate("°");
    if (LangModule == nullptr)
        LangModule = this;
}

TLangModule::~TLangModule() {
    for (const char* font : kFonts)
        RemoveFont(font);
    if (LangModule == this)
        LangModule = nullptr;
}

std::string TLangModule::GetRegistryKey() {
    return "\\Software\\zorvat";
}

void TLangModule::ChooseLanguage() {
    // The local machine's value, when there is one, decides; the current user's is read only without it.
    // Only "EN" exactly selects English.
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
        if (const auto value = Registry(root).ReadString(GetRegistryKey(), "Language")) {
            EnglishOnly = *value == "EN";
            return;
        }
    }
}

std::vector<std::pair<std::string, std::string>>
TLangModule::ParseTable(std::span<const std::uint8_t> utf16be) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::size_t units = utf16be.size() / 2; // an odd trailing byte is never read
    const auto unit = [&](std::size_t k) {
        return static_cast<char16_t>((utf16be[2 * k] << 8) | utf16be[2 * k + 1]);
    };
    const auto text = [&](std::size_t first, std::ptrdiff_t count) {
        if (count <= 0)
            return std::string();
        return Utf16ToUtf8(utf16be.subspan(2 * first, 2 * static_cast<std::size_t>(count)), true);
    };
    std::size_t k = 0;
    std::size_t skipped = 0;
    while (k < units) {
        if (unit(k) == 0xFEFF)
            ++k;
        const std::size_t begin = k;
        while (k < units && unit(k) != u'\r' && unit(k) != u'\n')
            ++k;
        const std::size_t end = k;
        while (k < units && (unit(k) == u'\r' || unit(k) == u'\n'))
            ++k;
        // A line holding no '=' is skipped; so is an empty one (which the old reader took as the end).
        std::size_t eq = begin;
        while (eq < end && unit(eq) != u'=')
            ++eq;
        if (eq == end) {
            skipped += end != begin;
            continue;
        }
        // 1-based position p of '=' within the line.
        const auto p = static_cast<std::ptrdiff_t>(eq - begin) + 1;
        const auto length = static_cast<std::ptrdiff_t>(end - begin);
        rows.emplace_back(text(begin + 1, p - 3), text(eq + 2 <= end ? eq + 2 : end, length - p - 2));
    }
    if (skipped != 0)
        Diag("files", DiagLevel::Debug,
             "Translation table: " + std::to_string(skipped) + " line(s) without '=' skipped");
    return rows;
}

void TLangModule::LoadTable(std::span<const std::uint8_t> utf16be) {
    EnglishTexts.clear();
    TranslatedTexts.clear();
    index_.clear();
    for (auto& [english, translated] : ParseTable(utf16be)) {
        index_.emplace(english, EnglishTexts.size()); // a repeated text keeps its first row
        EnglishTexts.push_back(std::move(english));
        TranslatedTexts.push_back(std::move(translated));
    }
}

std::string TLangModule::Translate(std::string_view text) const {
    if (EnglishOnly)
        return std::string(text);
    const auto it = index_.find(std::string(text));
    return it != index_.end() ? TranslatedTexts[it->second] : std::string(text);
}

std::string TLangModule::TranslateAnsi(std::string_view text) const {
    return Translate(text);
}

void TLangModule::InstallFont(const std::string& name) {
    const std::string path = FontPath(name);
    if (!FileExists(path)) {
        // Written from built-in data when the program carries a font of that name.
        const auto data = FindEmbeddedResource(name);
        if (!data || data->empty())
            return;
        try {
            WriteFileAtomic(path, *data);
            extractedFonts_.push_back(path);
        } catch (const EFileError&) {
            return; // a font that cannot be extracted is simply not registered
        }
    }
    if (fonts_.install)
        fonts_.install(path);
}

void TLangModule::RemoveFont(const std::string& name) {
    const std::string path = FontPath(name);
    if (!FileExists(path))
        return;
    if (fonts_.remove)
        fonts_.remove(path);
    // Only files extracted at start are deleted: a font file the user put there stays for the next run.
    if (std::erase(extractedFonts_, path) > 0) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

std::string Translate(std::string_view text) {
    return LangModule != nullptr ? LangModule->Translate(text) : std::string(text);
}

std::string TranslateAnsi(std::string_view text) {
    return LangModule != nullptr ? LangModule->TranslateAnsi(text) : std::string(text);
}

} // namespace zorvat
