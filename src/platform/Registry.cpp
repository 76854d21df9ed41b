#include "platform/Registry.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include "platform/Diagnostics.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace zorvat {

namespace {

std::mutex g_mutex;
std::string g_machinePath;
std::string g_userPath;

std::string DefaultUserPath() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/zorvat/registry.ini";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.config/zorvat/registry.ini";
}

// What identifies one version of a file: a rewrite through rename gives a new inode, an edit in place a
// new modification or change time.
struct FileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t Modified = 0;
    std::int64_t Changed = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {true, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// The parsed file of each path, read again only when its stamp changes: values are read one at a time,
// often many in a row, and the file changes rarely.
struct CachedFile {
    FileStamp Stamp;
    std::shared_ptr<const IniFile> Ini;
};
std::mutex g_cacheMutex;
std::map<std::string, CachedFile> g_cache;

std::shared_ptr<const IniFile> Load(const std::string& path) {
    const FileStamp stamp = StampOf(path);
    {
        std::lock_guard lock(g_cacheMutex);
        const auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.Stamp == stamp)
            return it->second.Ini;
    }
    auto ini = std::make_shared<IniFile>();
    if (stamp.Exists) {
        Diag("files", DiagLevel::Debug, FileErrorText("Reading registry file", path, {}));
        ini->LoadFromFile(path, kMaxSettingsFileSize);
    }
    std::lock_guard lock(g_cacheMutex);
    g_cache[path] = {stamp, ini};
    return ini;
}

} // namespace

std::string GetRegistryPath(RegistryRoot root) {
    std::lock_guard lock(g_mutex);
    if (root == RegistryRoot::LocalMachine)
        return g_machinePath.empty() ? std::string("/etc/zorvat/registry.ini") : g_machinePath;
    return g_userPath.empty() ? DefaultUserPath() : g_userPath;
}

void SetRegistryPaths(const std::string& machine, const std::string& user) {
    std::lock_guard lock(g_mutex);
    g_machinePath = machine;
    g_userPath = user;
}

Registry::Registry(RegistryRoot root) : root_(root), path_(GetRegistryPath(root)) {}

std::string Registry::NormalizeKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return "\\" + std::string(key);
}

bool Registry::KeyExists(std::string_view key) const {
    return Load(path_)->SectionExists(NormalizeKey(key));
}

bool Registry::ValueExists(std::string_view key, std::string_view name) const {
    return Load(path_)->ValueExists(NormalizeKey(key), name);
}

std::optional<std::string> Registry::ReadString(std::string_view key, std::string_view name) const {
    const std::shared_ptr<const IniFile> ini = Load(path_);
    const std::string section = NormalizeKey(key);
    if (!ini->ValueExists(section, name))
        return std::nullopt;
    return ini->ReadString(section, name, "");
}

std::optional<std::int32_t> Registry::ReadInteger(std::string_view key, std::string_view name) const {
    const std::optional<std::string> text = ReadString(key, name);
    std::int32_t value = 0;
    if (!text || !IniFile::ParseInteger(*text, value))
        return std::nullopt;
    return value;
}

template <typename Change> void Registry::Update(Change change) {
    if (root_ == RegistryRoot::LocalMachine)
        throw EFileError(
            FileErrorText("Cannot write registry file", path_, "the local machine's settings are read only"));
    // One writer at a time in this process; the file is read again so that values written since this
    // object was made are kept. A file that exists but cannot be read is never replaced: the write would
    // keep only the new value and lose every other one.
    std::lock_guard lock(g_mutex);
    const FileContent content = ReadFileContent(path_, kMaxSettingsFileSize);
    if (!content && content.Error != ENOENT)
        throw EFileError(FileErrorText("Cannot read registry file", path_, content.Reason));
    IniFile ini;
    if (content)
        ini.LoadFromBytes(content.Bytes);
    change(ini);
    ini.SaveToFile(path_);
}

void Registry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    Update([&](IniFile& ini) { ini.WriteString(NormalizeKey(key), name, value); });
}

void Registry::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
    Update([&](IniFile& ini) { ini.WriteInteger(NormalizeKey(key), name, value); });
}

void Registry::DeleteValue(std::string_view key, std::string_view name) {
    Update([&](IniFile& ini) { ini.DeleteKey(NormalizeKey(key), name); });
}

} // namespace zorvat
