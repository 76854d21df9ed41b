// The language module's private fonts registered with Qt for the run. The project ships no font files:
// a face the user put into the Font folder is used, and without one the default application font stands
// in wherever the program asks for a font by name.
#pragma once

#include "platform/LanguageDM.h"

#include <map>
#include <string>

namespace zorvat {

class TAppFonts {
public:
    // Hooks for TLangModule: add and remove application fonts by file path. They refer to this object,
    // which must outlive the language module.
    TLangModule::FontHooks Hooks();

    // Families of the registered files, by path.
    const std::map<std::string, int>& Registered() const { return ids_; }

private:
    void Install(const std::string& path);
    void Remove(const std::string& path);

    std::map<std::string, int> ids_;
};

} // namespace zorvat
