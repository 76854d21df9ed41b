#include "automation/SegmentData.h"

#include "automation/ScpiMembers.h"
#include "model/Range.h"

#include <cmath>
#include <limits>
#include <string>

namespace zorvat {

using namespace scpimembers;

namespace {

[[noreturn]] void BadSegmentData() {
    ThrowCoded("Invalid segment data", scpierr::kSegmentData);
}

// An element read as a 32-bit integer, rounded to the nearest; one that does not fit is an error without
// code.
std::int32_t ElementAsLong(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        ThrowCoded("Segment data element " + std::to_string(v) + " is no 32-bit integer", 0);
    return static_cast<std::int32_t>(r);
}

std::size_t RowWidth(const TRange& range, bool sweepTime) {
    return 3 + (range.GetSegmentListIFBW() ? 1 : 0) + (range.GetSegmentListPower() ? 1 : 0) +
           (range.GetSegmentListDelay() ? 1 : 0) + (sweepTime ? 1 : 0);
}

} // namespace

TScpiArray GetSegmentData(const TRange& range) {
    const std::int32_t n = range.GetSegmentCount();
    TScpiArray out{kSegmentDataFormat,
                   0,
                   range.GetSegmentListIFBW() ? 1.0 : 0.0,
                   range.GetSegmentListPower() ? 1.0 : 0.0,
                   range.GetSegmentListDelay() ? 1.0 : 0.0,
                   0,
                   static_cast<double>(n)};
    out.reserve(out.size() + static_cast<std::size_t>(n) * RowWidth(range, false));
    for (std::int32_t i = 0; i < n; ++i) {
        out.push_back(range.GetSegmentStart(i) * kHzPerMHz);
        out.push_back(range.GetSegmentStop(i) * kHzPerMHz);
        out.push_back(range.GetSegmentPoints(i));
        if (range.GetSegmentListIFBW())
            out.push_back(range.GetSegmentIFBW(i));
        if (range.GetSegmentListPower())
            out.push_back(range.GetSegmentPower(i));
        if (range.GetSegmentListDelay())
            out.push_back(range.GetSegmentDelay(i) / kMsPerSecond);
    }
    return out;
}

void PutSegmentData(TRange& range, const TScpiArray& data) {
    constexpr std::size_t kHeader = 7;
    if (data.size() < kHeader + 1)
        BadSegmentData();
    const bool centreForm = data[1] != 0;
    range.SetSegmentListIFBW(data[2] != 0);
    range.SetSegmentListPower(data[3] != 0);
    range.SetSegmentListDelay(data[4] != 0);
    const bool sweepTime = data[5] != 0;

    const std::size_t w = RowWidth(range, sweepTime);
    const std::int32_t n = ElementAsLong(data[6]);
    if (n < 1 || n > kMaxSegmentRows || data.size() != kHeader + static_cast<std::size_t>(n) * w)
        BadSegmentData();

    while (range.GetSegmentCount() > 1)
        range.DeleteSegment(range.GetSegmentCount() - 1);

    for (std::int32_t i = 0; i < n; ++i) {
        if (i >= range.GetSegmentCount() && (!range.InsertSegment(i - 1) || i >= range.GetSegmentCount()))
            BadSegmentData();
        const double* row = data.data() + kHeader + static_cast<std::size_t>(i) * w;
        std::size_t k = 0;
        if (centreForm) {
            range.SetSegmentCenter(i, row[k] / kHzPerMHz);
            range.SetSegmentSpan(i, row[k + 1] / kHzPerMHz);
        } else {
            range.SetSegmentStart(i, row[k] / kHzPerMHz);
            range.SetSegmentStop(i, row[k + 1] / kHzPerMHz);
        }
        k += 2;
        range.SetSegmentPoints(i, ElementAsLong(row[k++]));
        if (range.GetSegmentListIFBW())
            range.SetSegmentIFBW(i, ElementAsLong(row[k++]));
        if (range.GetSegmentListPower())
            range.SetSegmentPower(i, row[k++]);
        if (range.GetSegmentListDelay())
            range.SetSegmentDelay(i, row[k++] * kMsPerSecond);
    }
}

} // namespace zorvat
