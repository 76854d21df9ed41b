// Reads a Touchstone file with the fixture-data reader and prints what it holds, for
// test_touchstone_read.py to compare with scikit-rf.
// Usage: interop_check_touchstone_read 1 <target 11|12|21|22> <file>   (one-port reader)
//        interop_check_touchstone_read 2 <file>                        (two-port reader)
#include "calibration/FixtParam.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Num(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? p : buf);
}

} // namespace

int main(int argc, char** argv) {
    using namespace zorvat;
    TFixtParam data;
    if (argc == 4 && std::string(argv[1]) == "1") {
        data.LoadOnePortFile(argv[3], std::atoi(argv[2]));
    } else if (argc == 3 && std::string(argv[1]) == "2") {
        data.LoadTwoPortFile(argv[2]);
    } else {
        std::fprintf(stderr, "usage: %s 1 <target> <file> | 2 <file>\n", argv[0]);
        return 2;
    }
    std::printf("COUNT %d\n", data.GetFrequencyCount());
    for (int i = 0; i < data.GetFrequencyCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const TComplex v[4] = {data.GetS11()[k], data.GetS21()[k], data.GetS12()[k], data.GetS22()[k]};
        std::printf("F %s", Num(data.GetFrequencies()[k]).c_str());
        for (const TComplex& z : v)
            std::printf(" %s %s", Num(z.real()).c_str(), Num(z.imag()).c_str());
        std::printf("\n");
    }
    return 0;
}
