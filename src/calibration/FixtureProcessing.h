// Fixture simulation of every measured point: port impedance conversion, de-embedding and embedding of
// two-port networks from Touchstone files, applied to the point's S11 and S21 in that order. The
// instrument measures neither S12 nor S22; all three operations take them as 1e-9.
#pragma once

#include "model/Range.h"

namespace zorvat {

class TFixtureProcessing final : public IRangeFixtureProcessing {
public:
    // S' = A^-1 (S - G) (I - G S)^-1 A with r = (Z - Zr) / (Z + Zr), a = 2 sqrt(Zr Z) / (Zr + Z) per port.
    void ConvertPortImpedance(TRange& range, std::int32_t point) override;
    // S' = TtoS(T_A^-1 T T_B^-1) with the networks of both ports (an absent one is a thru).
    void Deembed(TRange& range, std::int32_t point) override;
    // S' = TtoS(T_A T T_B), in closed form.
    void Embed(TRange& range, std::int32_t point) override;
};

// The process's fixture processing; start-up installs it as RangeEnvironment().FixtureProcessing.
TFixtureProcessing& GetFixtureProcessing();

} // namespace zorvat
