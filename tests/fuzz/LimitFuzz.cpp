// Limit and ripple table files: a load gives at most the rows the file holds, or an error and nothing
// changed; the tests then run over whatever was loaded.
#include "FuzzSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/TraceAnalysis.h"
#include "model/TraceTestSupport.h"
#include "platform/FileUtil.h"

#include <memory>

namespace {

// Built once per process: one trace on a 100 to 300 sweep of 21 points, with the fake point setup
// installed first so the range and trace use it.
struct Bench {
    zorvat::test::FakePointSetup setup;
    zorvat::ScopedPointSetup installed{&setup};
    std::unique_ptr<zorvat::test::FakeChannelView> view;
    zorvat::TMeasurement* trace = nullptr;

    Bench() {
        zorvat::InstallTraceAnalysis();
        view = std::make_unique<zorvat::test::FakeChannelView>();
        zorvat::TRange& r = *view->Range;
        zorvat::RangeParam p = r.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 300;
        p.NPoints = 21;
        r.SetParam(true, p, r.GetSegments());
        view->Traces->AddTrace(zorvat::kModeS11, zorvat::kFormatLogMag);
        trace = view->Traces->GetTrace(0);
    }
};

// Each load starts from whatever the previous input left in the line, so the count taken before is
// that count and not zero.
template <class Line, class Load> void Run(Line& line, Load load) {
    const std::int32_t before = line.GetSegmentCount();
    try {
        load();
    } catch (const zorvat::EFileError&) {
        // A refused file must leave the table exactly as it was.
        zorvat::fuzz::Require(line.GetSegmentCount() == before);
    }
    // The bound holds whether the load succeeded or threw.
    zorvat::fuzz::Require(line.GetSegmentCount() <= zorvat::kMaxLineSegments);
    line.Test();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    static Bench bench;
    TMeasurement& t = *bench.trace;
    const std::string path = fuzz::WriteInput("table", data, size);
    // The same bytes are read first as a limit table, then as a ripple table.
    Run(*t.GetLimitLine(), [&] { t.LoadLimitLineFile(path); });
    Run(*t.GetRippleLine(), [&] { t.LoadRippleLineFile(path); });
    return 0;
}
