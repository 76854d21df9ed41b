#include "platform/Registry.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <cstdlib>
#include <mutex>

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

IniFile Load(const std::string& path) {
    IniFile ini;
    ini.LoadFromFile(path);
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
    return Load(path_).SectionExists(NormalizeKey(key));
}

bool Registry::ValueExists(std::string_view key, std::string_view name) const {
    return Load(path_).ValueExists(NormalizeKey(key), name);
}

std::optional<std::string> Registry::ReadString(std::string_view key, std::string_view name) const {
    const IniFile ini = Load(path_);
    const std::string section = NormalizeKey(key);
    if (!ini.ValueExists(section, name))
        return std::nullopt;
    return ini.ReadString(section, name, "");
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
        throw EFileError("The local machine's settings " + path_ + " are read only");
    // One writer at a time in this process; the file is read again so that values written since this
    // object was made are kept.
    std::lock_guard lock(g_mutex);
    IniFile ini = Load(path_);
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
