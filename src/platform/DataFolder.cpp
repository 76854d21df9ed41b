#include "platform/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace zorvat {

namespace {

std::mutex g_mutex;
std::string g_override;

std::string DefaultFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path() && ::access(exe.parent_path().c_str(), W_OK) == 0)
        return exe.parent_path().string();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return (fs::path(xdg) / "zorvat").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home != nullptr ? home : "/tmp") / ".local/share/zorvat").string();
}

} // namespace

std::string GetDataFolder() {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty())
        return g_override;
    return DefaultFolder();
}

void SetDataFolder(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_override = path;
    while (g_override.size() > 1 && g_override.back() == '/')
        g_override.pop_back();
}

std::string DataPath(const std::string& name) {
    return GetDataFolder() + "/" + name;
}

} // namespace zorvat
