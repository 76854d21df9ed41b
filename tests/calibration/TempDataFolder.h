// A fresh data folder for one test, removed afterwards.
#pragma once

#include "platform/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvat::testing {

class TempDataFolder {
public:
    TempDataFolder() {
        // mkdtemp overwrites the trailing XXXXXX of the pattern in place, so it needs the string's
        // own writable buffer; on failure the pattern is left unused and the constructor throws.
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvat-calib-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        // The program's data folder points at the new directory for as long as this object lives.
        SetDataFolder(path_);
    }
    ~TempDataFolder() {
        // The data folder is cleared before the directory is removed; the error_code overload
        // keeps a failed removal from throwing out of the destructor.
        SetDataFolder("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copies are deleted, so only one object clears the data folder and removes this directory.
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Sub(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace zorvat::testing
