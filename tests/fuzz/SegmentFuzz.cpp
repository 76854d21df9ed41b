// Segment files and a range's state-file section: a load either keeps a table the setters could have made
// room for (at least one segment, at most 16001 points) or changes nothing.
#include "FuzzSupport.h"

#include "model/RangeTestSupport.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

namespace {

struct Bench {
    zorvat::test::FakePointSetup setup;
    zorvat::ScopedPointSetup installed{&setup};
    zorvat::Owned<zorvat::TRange> range = zorvat::CreateOwned<zorvat::TRange>(nullptr);
};

void Check(const zorvat::TRange& r) {
    zorvat::fuzz::Require(r.GetSegmentCount() >= 1 && r.GetTotalSegmentPoints() <= 16001);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    static Bench bench;
    TRange& r = *bench.range;
    try {
        r.LoadSegmentFile(fuzz::WriteInput("table.seg", data, size));
    } catch (const EFileError&) {
    }
    Check(r);
    IniFile ini;
    ini.LoadFromBytes({data, size});
    for (const std::string& section : ini.ReadSections()) {
        r.LoadFromIni(ini, section);
        Check(r);
    }
    return 0;
}
