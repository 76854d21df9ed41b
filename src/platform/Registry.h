// The registry stand-in: one ini file per root key, the key path being the section name
// ("\Software\zorvat"). The local machine's file is only read; values are written for the current user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvat {

enum class RegistryRoot {
    LocalMachine, // /etc/zorvat/registry.ini
    CurrentUser,  // $XDG_CONFIG_HOME/zorvat/registry.ini, default ~/.config/zorvat/registry.ini
};

// File that holds the root's values.
std::string GetRegistryPath(RegistryRoot root);
// Tests redirect both files; an empty path restores that root's default.
void SetRegistryPaths(const std::string& machine, const std::string& user);

// One root. Key paths are compared without case and with or without leading and trailing '\'. Reads never
// throw: a missing file, key or value gives nothing. The file is parsed once per change of it, whatever
// the number of values read.
class Registry {
public:
    explicit Registry(RegistryRoot root);

    RegistryRoot Root() const { return root_; }

    bool KeyExists(std::string_view key) const;
    bool ValueExists(std::string_view key, std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
    // Nothing when the value is missing or is not an integer (decimal or "0x" hexadecimal).
    std::optional<std::int32_t> ReadInteger(std::string_view key, std::string_view name) const;

    // Writes create the key when missing and rewrite the current user's file at once (atomically), merged
    // with what is on disk now. Writing to the local machine, a file that exists but cannot be read (it is
    // then left as it is), or a failed write throws EFileError.
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view key, std::string_view name, std::int32_t value);
    void DeleteValue(std::string_view key, std::string_view name);

    // Canonical form of a key path: one leading '\', none trailing ("Software\zorvat\" ->
    // "\Software\zorvat").
    static std::string NormalizeKey(std::string_view key);

private:
    template <typename Change> void Update(Change change);

    RegistryRoot root_;
    std::string path_;
};

} // namespace zorvat
