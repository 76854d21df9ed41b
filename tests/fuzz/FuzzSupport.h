// Shared by the fuzz targets: every target defines LLVMFuzzerTestOneInput and runs in the process's
// sandbox; readers that take a path get the input through a file in the sandbox's data folder.
#pragma once

#include "FuzzSandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace zorvat::fuzz {

// The data folder of the process's sandbox (FuzzSandbox.h).
inline const std::string& Folder() {
    static const std::string folder = ProcessSandbox().DataFolder();
    return folder;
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
