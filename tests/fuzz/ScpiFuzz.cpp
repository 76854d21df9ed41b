// The automation server's input, through the bench in ScpiBench.h.
#include "ScpiBench.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zorvat::fuzz::ProcessSandbox();
    static zorvat::fuzz::ScpiBench bench;
    bench.Run(data, size);
    return 0;
}
