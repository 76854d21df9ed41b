// The calibrator on its own: a fake instrument model, the KT90 device module, a kit module with a
// selected kit whose standards have offset lines, the calibrator module, and the one-port error model
// that "measures" through a known error box.
#pragma once

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "model/FPoint.h"
#include "model/RangeTestSupport.h"
#include "platform/LanguageDM.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zorvat::test {

// Index of a built-in kit whose short and open sit behind lossy offset lines (Agilent 85032F -F-).
inline constexpr std::int32_t kOffsetKit = 10;

// An error box of the one-port model and the one-path transmission.
struct ErrorBox {
    TComplex ED, ER, ES, ET;

    // M = ED + ER G / (1 - ES G)
    TComplex Reflection(const TComplex& g) const { return ED + ER * g / (1.0 - ES * g); }
    // The one-path measurement of a two-port whose input reflects g: M21 = ET S21 / (1 - ES g).
    TComplex Transmission(const TComplex& s21, const TComplex& g) const { return ET * s21 / (1.0 - ES * g); }
};

inline TComplex RandomComplex(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> mag(lo, hi);
    std::uniform_real_distribution<double> phase(-3.14159, 3.14159);
    return std::polar(mag(rng), phase(rng));
}

inline void ExpectClose(const TComplex& actual, const TComplex& expected, double tol,
                        const std::string& what) {
    EXPECT_LE(std::abs(actual - expected), tol * std::max(1.0, std::abs(expected)))
        << what << ": got " << actual << ", expected " << expected;
}

class CalibratorFixture : public RangeFixture {
protected:
    CalibratorFixture() : device(kModelKT90) {
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        kits->GetKits()->SelectKit(kOffsetKit);
        calibrator = std::make_unique<TCalibratorModule>();
        calibrator->DataModuleCreate();
    }

    const TCalKit& Kit() const { return *kits->GetKits()->GetSelectedKit(); }
    // The kit's standard at f (MHz) by calibrator index.
    TComplex Standard(int s, double f) const {
        switch (s) {
        case kCalShort:
            return ShortReflection(Kit(), f * 1e6);
        case kCalOpen:
            return OpenReflection(Kit(), f * 1e6);
        case kCalLoad:
            return LoadReflection(Kit(), f * 1e6);
        default:
            return ThruTransmission(Kit(), f * 1e6);
        }
    }

    // Sets every point's ratio of channel c to value(i) and its receivers to raw(i).
    template <class F> static void Fill(TRange& r, int c, F value) {
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i)
            r.SetPointValue(c, i, value(i));
    }

    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    TDevice device;
    test::ScopedValue<TDevice*> installedDevice{Device, &device};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TCalibratorModule> calibrator;
};

} // namespace zorvat::test
