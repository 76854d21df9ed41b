/*
 * Works out where a Touchstone export goes and which extension it carries. The export path
 * resolves a typed name through the data folder rules. The type path only adjusts a path already
 * chosen. The extension compare ignores case, so ".S2P" counts as ".s2p".
 */
#include "model/TouchstoneNames.h"

#include "model/TouchstoneWriter.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zorvat {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string TouchstoneExtension(int touchType) {
    return touchType == kTouchTwoPort ? ".s2p" : ".s1p";
}

std::string TouchstoneExportPath(const std::string& name, int touchType) {
    const bool known = touchType == kTouchOnePort || touchType == kTouchTwoPort;
    const std::string extension = known ? TouchstoneExtension(touchType) : std::string();
    return ResolveDataName(name, {"Touchstone", extension, true});
}

std::string TouchstonePathForType(const std::string& path, int touchType) {
    fs::path p(path);
    const std::string ext = Lower(p.extension().string());
    // No extension: for example "scan" with type 0 becomes "scan.s1p".
    if (ext.empty())
        return path + TouchstoneExtension(touchType);
    // For example "scan.S1P" with type 1 lowers to ".s1p", which differs from ".s2p", so the
    // result is "scan.s2p".
    if ((ext == ".s1p" || ext == ".s2p") && ext != TouchstoneExtension(touchType))
        return p.replace_extension(TouchstoneExtension(touchType)).string();
    return path;
}

} // namespace zorvat
