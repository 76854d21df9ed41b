/*
 * Registers and unregisters the language module's font files with Qt and keeps each file's Qt font
 * id by path, so a removal can find it. After each change, the cached font lookups are dropped so
 * later requests by name see the new set.
 */
#include "app/AppFonts.h"

#include "display/ViewPropertiesDM.h"
#include "platform/Diagnostics.h"

#include <QFontDatabase>
#include <QString>

namespace zorvat {

TLangModule::FontHooks TAppFonts::Hooks() {
    return {[this](const std::string& path) { Install(path); },
            [this](const std::string& path) { Remove(path); }};
}

void TAppFonts::Install(const std::string& path) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) {
        // Not a font Qt can read: the default application font stands in.
        Diag("fonts", DiagLevel::Warning, "Cannot register the font file \"" + path + "\"");
        return;
    }
    ids_[path] = id;
    ForgetFontLookups();
}

void TAppFonts::Remove(const std::string& path) {
    const auto it = ids_.find(path);
    // A path that was never registered, or was already removed, is ignored.
    if (it == ids_.end())
        return;
    QFontDatabase::removeApplicationFont(it->second);
    ids_.erase(it);
    ForgetFontLookups();
}

} // namespace zorvat
