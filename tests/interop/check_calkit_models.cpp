// Prints the built-in calibration kits and the responses of their standards over a frequency grid, for
// test_calkit_models.py to compare with independent models.
#include "../support/TempDir.h"

#include "calibration/CalKitsDM.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zorvat;

std::string Num(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? p : buf);
}

void PrintKit(TCalKitsModule& module, int index, double zr) {
    module.SetSystemZ0(zr);
    const TCalKit& kit = *module.GetKits()->GetKit(index);
    std::printf("KIT %d %s %s\n", index, Num(module.GetSystemZ0()).c_str(), kit.GetName().c_str());
    for (int s = 0; s < kStdCount; ++s) {
        const TCalStd& st = *kit.GetStandard(s);
        std::printf("STD %d", s);
        for (int i = 0; i < 4; ++i)
            std::printf(" %s", Num(st.GetC(i)).c_str());
        for (int i = 0; i < 4; ++i)
            std::printf(" %s", Num(st.GetL(i)).c_str());
        std::printf(" %s %s %s\n", Num(st.GetOffsetDelay()).c_str(), Num(st.GetOffsetZ0()).c_str(),
                    Num(st.GetOffsetLoss()).c_str());
    }
    std::vector<double> grid;
    for (int i = 0; i <= 60; ++i)
        grid.push_back(85e6 + (14e9 - 85e6) * i / 60.0);
    for (double f : {100e6, 1e9, 5.4e9})
        grid.push_back(f);
    for (double f : grid) {
        const TComplex v[4] = {ShortReflection(kit, f), OpenReflection(kit, f), LoadReflection(kit, f),
                               ThruTransmission(kit, f)};
        std::printf("F %s", Num(f).c_str());
        for (const TComplex& z : v)
            std::printf(" %s %s", Num(z.real()).c_str(), Num(z.imag()).c_str());
        std::printf("\n");
    }
}

} // namespace

int main() {
    // Kit files of a user must not leak in: an empty data folder of our own.
    const zorvat::test::TempDir temp;
    const std::string& folder = temp.Path();
    SetDataFolder(folder);
    StartupFlags flags;
    flags.service = true; // includes the service kit
    SetStartupFlags(flags);
    int rc = 0;
    {
        TCalKitsModule module;
        module.DataModuleCreate();
        for (int k = 0; k < module.GetKits()->GetCount(); ++k) {
            module.GetKits()->SelectKit(k);
            const double own = module.GetSystemZ0();
            PrintKit(module, k, own);
            // The same standards seen from another reference impedance.
            PrintKit(module, k, own == 50.0 ? 75.0 : 50.0);
        }
        // A kit with every term at work: polynomials, negative delay, loss and a mismatched offset.
        TCalKit& kit = *module.GetKits()->GetKit(13);
        const double c[4] = {45e-15, 2.5e-27, -3.1e-36, 1.2e-45};
        const double l[4] = {8e-12, -1.5e-24, 2.2e-33, -0.9e-42};
        for (int i = 0; i < 4; ++i) {
            kit.GetStandard(kStdOpen)->SetC(i, c[i]);
            kit.GetStandard(kStdShort)->SetL(i, l[i]);
        }
        const double offsets[4][3] = {
            {31.2e-12, 47.5, 2.3e9}, {-12.4e-12, 53, 0.9e9}, {75e-12, 61, 1.4e9}, {120e-12, 44, 3.1e9}};
        for (int s = 0; s < kStdCount; ++s) {
            for (int p = 0; p < 3; ++p)
                kit.GetStandard(s)->SetOffsetParam(p, offsets[s][p]);
        }
        PrintKit(module, 13, 50.0);
        PrintKit(module, 13, 37.5);
    }
    return rc;
}
