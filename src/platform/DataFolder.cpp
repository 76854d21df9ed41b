/*
 * Finds the data folder, either an override kept under a mutex or the XDG data base folder plus
 * "/zorvat", and maps user file names onto it. HomeFolder and Trimmed feed XdgBaseFolder;
 * ResolveDataName builds on DataPath, so an override moves every resolved name.
 */
#include "platform/DataFolder.h"

#include "platform/FileUtil.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zorvat {

namespace {

std::mutex g_mutex;
std::string g_override;

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// $HOME, else the password database's entry, else "/tmp".
std::string HomeFolder() {
    // Only an absolute $HOME is taken; a relative or missing one falls through to the password
    // database.
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "/tmp";
}

std::string Trimmed(std::string path) {
    // Strips trailing slashes but keeps a lone "/", so "/a//" becomes "/a" and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string XdgBaseFolder(const char* variable, std::string_view underHome) {
    if (const char* value = std::getenv(variable); IsAbsolute(value))
        return Trimmed(value);
    return Trimmed((std::filesystem::path(HomeFolder()) / underHome).string());
}

std::string GetDataFolder() {
    {
        std::lock_guard lock(g_mutex);
        // Only the override is read under the lock; the default path is built outside it.
        if (!g_override.empty())
            return g_override;
    }
    return XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/zorvat";
}

void SetDataFolder(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_override = Trimmed(path);
}

std::string DataPath(const std::string& name) {
    return GetDataFolder() + "/" + name;
}

std::string ResolveDataName(std::string_view name, const TDataFileKind& kind) {
    std::string path = NormalizePath(name);
    const std::size_t slash = path.rfind('/');
    const bool bare = slash == std::string::npos;
    // A name with no slash goes into its kind's folder when the kind has one; any other name not
    // starting with '/' goes straight under the data folder.
    if (bare && !kind.Folder.empty())
        path = DataPath(std::string(kind.Folder) + "/" + path);
    else if (path.empty() || path.front() != '/')
        path = DataPath(path);
    const std::string_view file = std::string_view(path).substr(path.rfind('/') + 1);
    // The extension is added only when the last part has no dot: with kStateFiles, "a" gives
    // ".../State/a.cfg" while "a.txt" stays as it is.
    if ((bare || kind.ExtendEveryName) && !file.empty() && file.find('.') == std::string_view::npos)
        path += kind.Extension;
    return path;
}

} // namespace zorvat
