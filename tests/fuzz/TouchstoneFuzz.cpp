// Touchstone fixture files, one-port and two-port: the lists stay the same length and interpolation
// answers at any frequency.
#include "FuzzSupport.h"

#include "calibration/FixtParam.h"

namespace {

void Check(const zorvat::TFixtParam& p) {
    const std::size_t n = p.GetFrequencies().size();
    zorvat::fuzz::Require(p.GetS11().size() == n && p.GetS21().size() == n && p.GetS12().size() == n &&
                          p.GetS22().size() == n);
    zorvat::TComplex s11, s21, s12, s22;
    for (double f : {-1.0, 0.0, 100.0, 1e4, 1e12})
        p.Interpolate(f, s11, s21, s12, s22);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    const std::string_view text = fuzz::Text(data, size);
    TFixtParam p;
    p.ParseOnePortText(text, 21);
    Check(p);
    p.ParseTwoPortText(text);
    Check(p);
    p.LoadTwoPortFile(fuzz::WriteInput("fixture.s2p", data, size));
    Check(p);
    return 0;
}
