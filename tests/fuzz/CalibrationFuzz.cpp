// Calibration streams, as state files, the EEPROM and the factory files hand them over: a refused stream
// leaves the set exactly as it was, and a set that took one with terms writes a stream that loads again.
#include "FuzzSupport.h"

#include "CalibrationSeal.h"
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "model/FPoint.h"
#include "model/RangeTestSupport.h"

#include <vector>

namespace {

using namespace zorvat;

// Built once per process, as a static: the fake point setup and the device are installed as
// globals before initial is built, since members are initialised in declaration order.
struct Bench {
    test::FakePointSetup setup;
    ScopedPointSetup installed{&setup};
    TDevice device{kModelKT90};
    test::ScopedValue<TDevice*> installedDevice{Device, &device};
    std::vector<std::uint8_t> initial = MakeInitial();

    // A set with terms on a short linear sweep, every term its own value.
    static std::vector<std::uint8_t> MakeInitial() {
        // A 21-point sweep from 100 to 300 with terms that differ by point and by the index c, so
        // a stream that loses or mixes terms reloads to different values.
        TCalibr set;
        RangeParam p = DefaultRangeParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 300;
        p.NPoints = 21;
        const Owned<TRange> sweep(TRange::CreateFromParam(nullptr, p, {DefaultSegment()}));
        set.Terms = Create<TCalRange>(nullptr, *sweep);
        sweep->GetParam(set.Settings, set.Segments);
        for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
            TCalPoint& q = *set.Terms->GetCalPoint(i);
            for (int c = 0; c < 2; ++c) {
                q.SetReflectionTracking(c, {1.0 - i * 0.01, 0.1 * c});
                q.SetDirectivity(c, {0.01 * i, -0.02});
                q.SetSourceMatch(c, {0.03, 0.001 * i});
                q.SetTransmissionTracking(c, {0.9, 0.05 * c});
            }
        }
        set.Method = {kMethodOP, kMethodNone};
        set.KitLabel = "Lab kit";
        set.CalDate = 46000.5;
        std::vector<std::uint8_t> stream;
        set.SaveToStream(stream);
        return stream;
    }
};

std::vector<std::uint8_t> Stream(const TCalibr& set) {
    std::vector<std::uint8_t> s;
    set.SaveToStream(s);
    return s;
}

// Each check starts from a fresh set loaded from initial. A refused load must leave the stream,
// Method and FullPort as they were; an accepted load with terms must save a stream that loads
// again with as many points.
template <class Load> void Check(const Bench& bench, Load load) {
    TCalibr set;
    fuzz::Require(set.LoadFromStream(bench.initial) && set.HasCalibration());
    const std::vector<std::uint8_t> before = Stream(set);
    const auto methods = set.Method;
    const auto ports = set.FullPort;
    if (!load(set)) {
        fuzz::Require(Stream(set) == before && set.Method == methods && set.FullPort == ports);
        return;
    }
    if (!set.HasCalibration())
        return;
    TCalibr again;
    fuzz::Require(again.LoadFromStream(Stream(set)) && again.HasCalibration() &&
                  again.Terms->GetCount() == set.Terms->GetCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    const std::span<const std::uint8_t> raw(data, size);
    // The same input goes in three ways: as raw bytes, with its CRCs rewritten by SealStream so
    // the checksums pass, and as a file read by LoadFromFile.
    Check(bench, [&](TCalibr& set) { return set.LoadFromStream(raw); });
    std::vector<std::uint8_t> sealed(data, data + size);
    fuzz::SealStream(sealed);
    Check(bench, [&](TCalibr& set) { return set.LoadFromStream(sealed); });
    const std::string path = fuzz::WriteInput("CalData.bin", data, size);
    Check(bench, [&](TCalibr& set) { return set.LoadFromFile(path); });
    return 0;
}
