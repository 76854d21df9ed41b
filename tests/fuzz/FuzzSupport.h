// Shared by the fuzz targets: every target defines LLVMFuzzerTestOneInput; readers that take a path get
// the input through a file in a private folder that lives as long as the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvat::fuzz {

// Removed with everything in it when the process ends.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvat-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline const std::string& Folder() {
    static const PrivateFolder folder;
    return folder.Path();
}

// The input written to a file of that name in the folder; returns its path.
inline std::string WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A property every input must keep; breaking it is a finding, so the process stops as on a crash.
inline void Require(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace zorvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
