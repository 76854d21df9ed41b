// Replays corpora through a fuzz target without libFuzzer: every file named on the command line, or found
// in a folder named there, is given to the target once. Used by ctest, so every build runs the corpora.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Cannot read corpus file \"%s\"\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "No corpus files given\n");
        return 1;
    }
    // Before the first input, as libFuzzer does; the paths above are absolute or read already.
    for (fs::path& f : files)
        f = fs::absolute(f);
    const zorvat::fuzz::Sandbox& sandbox = zorvat::fuzz::ProcessSandbox();
    if (!sandbox.Confined())
        std::fprintf(stderr, "Replaying without confinement: %s\n", sandbox.NotConfinedReason().c_str());
    std::sort(files.begin(), files.end());
    int failures = 0;
    for (const fs::path& f : files)
        failures += RunFile(f);
    std::printf("Replayed %zu input(s)\n", files.size());
    return failures == 0 ? 0 : 1;
}
