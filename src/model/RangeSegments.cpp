// The segment table with its setters, segment files, and the range's keys in state files.
#include "instrument/PointSetup.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace zorvat {

namespace {

constexpr std::string_view kSegmentSection = "SegmentSweepData";

// "name" + i built in one reused buffer: a table has up to 96006 keys.
class RowKey {
public:
    // Returns a view into the shared buffer, which the next call overwrites. Each key must be used
    // before the next one is built. For example, ("SegmentStart", 12) gives "SegmentStart12".
    // Twenty-four characters hold any 64-bit index.
    std::string_view operator()(std::string_view name, std::size_t i) {
        buffer_.assign(name);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        buffer_.append(digits, end);
        return buffer_;
    }

private:
    std::string buffer_;
};

// A float read as an integer, truncated toward zero; beyond the integers gives def, no number is refused.
std::int32_t ReadTruncated(const IniFile& ini, std::string_view section, std::string_view key,
                           std::int32_t def) {
    // Examples: 2999.9 gives 2999, −0.5 gives 0, and 1e12 gives def. A NaN fails both comparisons
    // below and also gives def.
    const double v = std::trunc(ini.ReadTableFloat(section, key, def));
    if (!(v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()))
        return def;
    return static_cast<std::int32_t>(v);
}

} // namespace

// ---- Limits and counts ----

double TRange::GetSegmentLowerLimit(std::int32_t i) const {
    // Segments are kept in frequency order. The first segment is bounded by the device minimum,
    // and each later one by the stop of the segment before it.
    return i == 0 ? GetDeviceMinFrequency() : GetSegment(i - 1).Stop;
}

double TRange::GetSegmentUpperLimit(std::int32_t i) const {
    // The last segment is bounded by the device maximum; each other one by the start of the
    // segment after it.
    return i + 1 < GetSegmentCount() ? GetSegment(i + 1).Start : GetDeviceMaxFrequency();
}

std::int32_t TRange::GetSegmentMinPoints(std::int32_t i) const {
    // A single point is allowed only for a zero-span segment in a table of several segments. A
    // lone segment always needs 2 points.
    return GetSegmentCount() > 1 && NearlyEqual(GetSegment(i).Start, GetSegment(i).Stop) ? 1 : 2;
}

std::int32_t TRange::GetSegmentMaxPoints(std::int32_t i) const {
    // A segment may grow by whatever room is left under kMaxPoints. For example, if the table is
    // 100 points short of the limit, a segment of 10 points may grow to 110.
    return GetSegment(i).Points + kMaxPoints - GetTotalSegmentPoints();
}

std::int32_t TRange::GetTotalSegmentPoints() const {
    std::int32_t total = 0;
    for (const Segment& s : Segments)
        total += s.Points;
    return total;
}

// ---- Setters ----

void TRange::SegmentChanged() {
    // Points are rebuilt only in segment sweep mode. In any other mode the table is just a stored
    // parameter, so only a parameter change is announced.
    if (P.SweepMode == kSweepSegment) {
        Rebuild();
        FireChange();
    } else {
        FireParamChange();
    }
}

// Clamps the new start between the neighbouring segments, then pushes the stop up if the start
// passed it. For example, with limits 1 to 10 and stop 5, a start of 7 gives 7..7. A one-point
// segment keeps stop equal to start.
void TRange::SetSegmentStart(std::int32_t i, double x) {
    P.SegmentCenterPriority = false;
    const double lo = GetSegmentLowerLimit(i);
    const double hi = GetSegmentUpperLimit(i);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    const double v = ClampToRange(x, lo, hi);
    if (v == s.Start)
        return;
    s.Start = v;
    s.Stop = ClampToRange(s.Stop, v, hi);
    if (s.Points == 1)
        s.Stop = s.Start;
    SegmentChanged();
}

// Mirror of SetSegmentStart: the start is pulled down to at most the new stop, and a one-point
// segment keeps start equal to stop.
void TRange::SetSegmentStop(std::int32_t i, double x) {
    P.SegmentCenterPriority = false;
    const double lo = GetSegmentLowerLimit(i);
    const double hi = GetSegmentUpperLimit(i);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    const double v = ClampToRange(x, lo, hi);
    if (v == s.Stop)
        return;
    s.Stop = v;
    s.Start = ClampToRange(s.Start, lo, v);
    if (s.Points == 1)
        s.Start = s.Stop;
    SegmentChanged();
}

// Keeps the span unless the new centre lies too close to a limit. For example, with limits 0 to 10
// and a segment 2..6 (span 4), a centre of 9 allows only 2·1 = 2, giving 8..10. The exact
// comparison makes an unchanged centre a no-op.
void TRange::SetSegmentCenter(std::int32_t i, double x) {
    P.SegmentCenterPriority = true;
    const double lo = GetSegmentLowerLimit(i);
    const double hi = GetSegmentUpperLimit(i);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    const double c = ClampToRange(x, lo, hi);
    if (c == (s.Start + s.Stop) / 2)
        return;
    const double span = std::min(s.Stop - s.Start, 2 * std::min(c - lo, hi - c));
    s.Start = c - span / 2;
    s.Stop = c + span / 2;
    SegmentChanged();
}

void TRange::SetSegmentSpan(std::int32_t i, double x) {
    P.SegmentCenterPriority = true;
    const double lo = GetSegmentLowerLimit(i);
    const double hi = GetSegmentUpperLimit(i);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    const double span = s.Points == 1 ? 0.0 : ClampToRange(x, 0.0, hi - lo);
    if (span == s.Stop - s.Start)
        return;
    const double c = ClampToRange((s.Start + s.Stop) / 2, lo + span / 2, hi - span / 2);
    s.Start = c - span / 2;
    s.Stop = c + span / 2;
    SegmentChanged();
}

// For example, with a minimum of 2 and a maximum of 50, a request of 100 gives 50 and a request of
// 0 gives 2.
void TRange::SetSegmentPoints(std::int32_t i, std::int32_t n) {
    const std::int32_t minPoints = GetSegmentMinPoints(i);
    // A table over the total limit (only a hand-made one) has a maximum below the minimum: the count
    // then falls to the minimum, never below it.
    n = std::max(std::min(std::max(n, minPoints), GetSegmentMaxPoints(i)), minPoints);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    if (n == s.Points)
        return;
    s.Points = n;
    SegmentChanged();
}

// Snaps the request to the nearest listed bandwidth before comparing, so nearby requests that snap
// to the current value change nothing.
void TRange::SetSegmentIFBW(std::int32_t i, std::int32_t hz) {
    hz = NearestSegmentIFBW(hz);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    if (hz == s.IFBW)
        return;
    s.IFBW = hz;
    SegmentChanged();
}

void TRange::SetSegmentPower(std::int32_t i, double dbm) {
    // Snaps to a 0.05 multiple and then clamps into the power limits.
    dbm = ClampToRange(RoundToMultiple(0.05, dbm), kMinPowerDbm, kMaxPowerDbm);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    if (dbm == s.Power)
        return;
    s.Power = dbm;
    SegmentChanged();
}

void TRange::SetSegmentDelay(std::int32_t i, double ms) {
    // Snaps to a 0.005 multiple and then clamps to 0 through 320.
    ms = ClampToRange(RoundToMultiple(0.005, ms), 0.0, 320.0);
    Segment& s = Segments[static_cast<std::size_t>(i)];
    if (ms == s.Delay)
        return;
    s.Delay = ms;
    SegmentChanged();
}

// The three list flags decide whether the segments' own bandwidth, power or delay override the
// common values.
void TRange::SetSegmentListIFBW(bool on) {
    if (on == P.SegmentListIFBW)
        return;
    P.SegmentListIFBW = on;
    SegmentChanged();
}

void TRange::SetSegmentListPower(bool on) {
    if (on == P.SegmentListPower)
        return;
    P.SegmentListPower = on;
    SegmentChanged();
}

void TRange::SetSegmentListDelay(bool on) {
    if (on == P.SegmentListDelay)
        return;
    P.SegmentListDelay = on;
    SegmentChanged();
}

// The last segment cannot be deleted. When one segment remains, it is raised to at least 2 points,
// because a single point is allowed only in a table of several segments. i is not checked.
void TRange::DeleteSegment(std::int32_t i) {
    if (GetSegmentCount() < 2)
        return;
    Segments.erase(Segments.begin() + i);
    if (Segments.size() == 1)
        Segments[0].Points = std::max(Segments[0].Points, 2);
    SegmentChanged();
}

// Inserts a zero-span copy after segment i, placed at its stop so it already lies within the
// neighbouring limits. Its bandwidth, delay and power are copied. It takes as many points as
// segment i, up to the remaining room, and false is returned when no room is left.
bool TRange::InsertSegment(std::int32_t i) {
    const Segment& s = GetSegment(i);
    const std::int32_t n = std::min(s.Points, kMaxPoints - GetTotalSegmentPoints());
    if (n <= 0)
        return false;
    const Segment inserted{s.Stop, s.Stop, n, s.IFBW, s.Delay, s.Power};
    Segments.insert(Segments.begin() + i + 1, inserted);
    SegmentChanged();
    return true;
}

// ---- Segment block and segment files ----

void TRange::WriteSegmentBlock(IniFile& ini, std::string_view section) const {
    // Reserves six keys per row plus the count. Rows are written in the same key order that
    // ReadSegmentBlock reads them.
    ini.ReserveKeys(section, 6 * Segments.size() + 1);
    ini.WriteInteger(section, "SegmentCount", GetSegmentCount());
    RowKey key;
    for (std::size_t i = 0; i < Segments.size(); ++i) {
        const Segment& s = Segments[i];
        ini.WriteFloat(section, key("SegmentStart", i), s.Start);
        ini.WriteFloat(section, key("SegmentStop", i), s.Stop);
        ini.WriteInteger(section, key("SegmentPoints", i), s.Points);
        ini.WriteInteger(section, key("SegmentIFBW", i), s.IFBW);
        ini.WriteFloat(section, key("SegmentDelay", i), s.Delay);
        ini.WriteFloat(section, key("SegmentOutPower", i), s.Power);
    }
}

// Refills the table from one section. A count of zero or below reads no rows. A count above
// kMaxPoints is cut to that limit, and CheckTableRows is told when this happened. Each row starts
// from the default segment.
void TRange::ReadSegmentBlock(const IniFile& ini, std::string_view section, TSegmentList& table) const {
    table.clear();
    // More segments than points cannot be swept; the limit below drops them anyway, unread and uncounted.
    const std::int32_t declared = ini.ReadTableInteger(section, "SegmentCount", 0);
    const std::int32_t count = std::min(declared, kMaxPoints);
    // A count that does not match the rows written is a damaged or cut-short table, not a request for
    // placeholders.
    ini.CheckTableRows(
        section,
        {"SegmentStart", "SegmentStop", "SegmentPoints", "SegmentIFBW", "SegmentDelay", "SegmentOutPower"},
        count, declared > count);
    table.reserve(static_cast<std::size_t>(std::max(count, 0)));
    const Segment def = DefaultSegment();
    RowKey key;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        Segment s = def;
        // A value that is no finite number refuses the table: it would read as a default segment.
        s.Start = ini.ReadTableFloat(section, key("SegmentStart", i), def.Start);
        s.Stop = ini.ReadTableFloat(section, key("SegmentStop", i), def.Start);
        s.Points = ini.ReadTableInteger(section, key("SegmentPoints", i), 2);
        // In the order written, so that each key is found next to the one before.
        s.IFBW = ReadTruncated(ini, section, key("SegmentIFBW", i), 10000);
        s.Delay = ini.ReadTableFloat(section, key("SegmentDelay", i), 0.0);
        s.Power = ini.ReadTableFloat(section, key("SegmentOutPower", i), -10.0);
        table.push_back(s);
    }
    // Clamps every row into order and limits, drops rows with no room left, and guarantees at
    // least one segment.
    LimitSegmentTable(table, GetPointSetup());
}

void TRange::SaveSegmentFile(const std::string& name) const {
    // Resolves the name inside the segment files folder, both here and in LoadSegmentFile, so the
    // two use the same place.
    const std::string path = ResolveDataName(name, kSegmentFiles);
    IniFile ini;
    ini.WriteBool(kSegmentSection, "SegmentListPower", P.SegmentListPower);
    ini.WriteBool(kSegmentSection, "SegmentListIFBW", P.SegmentListIFBW);
    ini.WriteBool(kSegmentSection, "SegmentListDelay", P.SegmentListDelay);
    ini.WriteBool(kSegmentSection, "SegmentCenterPriority", P.SegmentCenterPriority);
    WriteSegmentBlock(ini, kSegmentSection);
    ini.SaveToFile(path);
}

// Reads everything into copies first, so a failed load leaves the range's parameters and table
// unchanged. Errors from the table reader and out-of-memory errors are rethrown with the file path
// and a reason.
void TRange::LoadSegmentFile(const std::string& name) {
    const std::string path = ResolveDataName(name, kSegmentFiles);
    const auto fail = [&](std::string_view reason) {
        return EFileError(FileErrorText("Cannot read segment file", path, reason));
    };
    RangeParam r = P;
    TSegmentList table;
    try {
        IniFile ini;
        // The read size is capped at kMaxTableFileSize.
        ini.LoadFromBytes(ReadFileOrThrow(path, "segment file", kMaxTableFileSize));
        if (!ini.SectionExists(kSegmentSection))
            throw fail("no section \"SegmentSweepData\"");
        r.SegmentListPower = ini.ReadBool(kSegmentSection, "SegmentListPower", P.SegmentListPower);
        r.SegmentListIFBW = ini.ReadBool(kSegmentSection, "SegmentListIFBW", P.SegmentListIFBW);
        r.SegmentListDelay = ini.ReadBool(kSegmentSection, "SegmentListDelay", P.SegmentListDelay);
        r.SegmentCenterPriority =
            ini.ReadBool(kSegmentSection, "SegmentCenterPriority", P.SegmentCenterPriority);
        try {
            ReadSegmentBlock(ini, kSegmentSection, table);
        } catch (const EFileError& e) {
            throw fail(e.what());
        }
    } catch (const std::bad_alloc&) {
        throw fail("out of memory");
    }
    // The new flags and table are applied only after the whole file has been read without error.
    SetParam(false, std::move(r), std::move(table));
}

// ---- State files ----

void TRange::SaveToIni(IniFile& ini, std::string_view section) const {
    // Key names here must match those in LoadFromIni. FreqCenterPriority is a member of the range,
    // not of P, and is written last.
    ini.WriteInteger(section, "NPoints", P.NPoints);
    ini.WriteInteger(section, "SweepMode", P.SweepMode);
    ini.WriteInteger(section, "CommonIFBW", P.CommonIFBW);
    ini.WriteFloat(section, "MinFrequency", P.MinFrequency);
    ini.WriteFloat(section, "MaxFrequency", P.MaxFrequency);
    ini.WriteFloat(section, "OutputPower", P.OutputPower);
    ini.WriteFloat(section, "PowerSlope", P.PowerSlope);
    ini.WriteFloat(section, "MinPower", P.MinPower);
    ini.WriteFloat(section, "MaxPower", P.MaxPower);
    ini.WriteFloat(section, "FixedFreq", P.FixedFreq);
    ini.WriteFloat(section, "CommonDelay", P.CommonDelay);
    ini.WriteBool(section, "FOMState", P.FOMState);
    ini.WriteFloat(section, "FOMOffset0", P.FOMOffset0);
    ini.WriteFloat(section, "FOMOffset1", P.FOMOffset1);
    ini.WriteInteger(section, "FOMMultiplier0", P.FOMMultiplier0);
    ini.WriteInteger(section, "FOMMultiplier1", P.FOMMultiplier1);
    ini.WriteInteger(section, "FOMDivider0", P.FOMDivider0);
    ini.WriteInteger(section, "FOMDivider1", P.FOMDivider1);
    ini.WriteBool(section, "FOMAdjust", P.FOMAdjust);
    ini.WriteInteger(section, "FOMAdjPort", P.FOMAdjPort);
    ini.WriteFloat(section, "FOMAdjValue0", P.FOMAdjValue0);
    ini.WriteFloat(section, "FOMAdjValue1", P.FOMAdjValue1);
    ini.WriteBool(section, "FOMAutoAdjust", P.FOMAutoAdjust);
    ini.WriteInteger(section, "FOMAdjPeriod", P.FOMAdjPeriod);
    ini.WriteBool(section, "SegmentListPower", P.SegmentListPower);
    ini.WriteBool(section, "SegmentListIFBW", P.SegmentListIFBW);
    ini.WriteBool(section, "SegmentListDelay", P.SegmentListDelay);
    ini.WriteBool(section, "SegmentCenterPriority", P.SegmentCenterPriority);
    WriteSegmentBlock(ini, section);
    ini.WriteBool(section, "ZConvEnabled", P.ZConvEnabled);
    ini.WriteFloat(section, "ZConvValue0", P.ZConvValue0);
    ini.WriteFloat(section, "ZConvValue1", P.ZConvValue1);
    ini.WriteBool(section, "DeembEnabled0", P.DeembEnabled0);
    ini.WriteBool(section, "DeembEnabled1", P.DeembEnabled1);
    ini.WriteString(section, "DeembFile0", P.DeembFile0);
    ini.WriteString(section, "DeembFile1", P.DeembFile1);
    ini.WriteBool(section, "EmbEnabled0", P.EmbEnabled0);
    ini.WriteBool(section, "EmbEnabled1", P.EmbEnabled1);
    ini.WriteString(section, "EmbFile0", P.EmbFile0);
    ini.WriteString(section, "EmbFile1", P.EmbFile1);
    ini.WriteInteger(section, "AverageFactor", P.AverageFactor);
    ini.WriteBool(section, "AverageEnabled", P.AverageEnabled);
    ini.WriteBool(section, "FreqCenterPriority", FreqCenterPriority);
}

// Each missing key falls back to a fixed default, or to the device frequency limits for
// frequencies. The values are collected in a copy, limited, and applied in one SetParam call.
void TRange::LoadFromIni(const IniFile& ini, std::string_view section) {
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    RangeParam r = P;
    r.NPoints = ini.ReadInteger(section, "NPoints", 201);
    r.SweepMode = ini.ReadInteger(section, "SweepMode", kSweepLinear);
    r.CommonIFBW = ini.ReadInteger(section, "CommonIFBW", 10000);
    r.MinFrequency = ini.ReadFloat(section, "MinFrequency", fmin);
    r.MaxFrequency = ini.ReadFloat(section, "MaxFrequency", fmax);
    r.OutputPower = ini.ReadFloat(section, "OutputPower", -10.0);
    r.PowerSlope = ini.ReadFloat(section, "PowerSlope", 0.0);
    r.MinPower = ini.ReadFloat(section, "MinPower", kMinPowerDbm);
    r.MaxPower = ini.ReadFloat(section, "MaxPower", kMaxPowerDbm);
    // A missing CW frequency defaults to the middle of the device range.
    r.FixedFreq = ini.ReadFloat(section, "FixedFreq", (fmin + fmax) / 2);
    r.CommonDelay = ini.ReadFloat(section, "CommonDelay", 0.0);
    r.FOMState = ini.ReadBool(section, "FOMState", false);
    r.FOMOffset0 = ini.ReadFloat(section, "FOMOffset0", 0.0);
    r.FOMOffset1 = ini.ReadFloat(section, "FOMOffset1", 0.0);
    r.FOMMultiplier0 = ini.ReadInteger(section, "FOMMultiplier0", 1);
    r.FOMMultiplier1 = ini.ReadInteger(section, "FOMMultiplier1", 1);
    r.FOMDivider0 = ini.ReadInteger(section, "FOMDivider0", 1);
    r.FOMDivider1 = ini.ReadInteger(section, "FOMDivider1", 1);
    r.FOMAdjust = ini.ReadBool(section, "FOMAdjust", false);
    r.FOMAdjPort = ini.ReadInteger(section, "FOMAdjPort", 0);
    r.FOMAdjValue0 = ini.ReadFloat(section, "FOMAdjValue0", 0.0);
    r.FOMAdjValue1 = ini.ReadFloat(section, "FOMAdjValue1", 0.0);
    r.FOMAutoAdjust = ini.ReadBool(section, "FOMAutoAdjust", false);
    r.FOMAdjPeriod = ini.ReadInteger(section, "FOMAdjPeriod", 2);
    r.SegmentListPower = ini.ReadBool(section, "SegmentListPower", false);
    r.SegmentListIFBW = ini.ReadBool(section, "SegmentListIFBW", false);
    r.SegmentListDelay = ini.ReadBool(section, "SegmentListDelay", false);
    r.SegmentCenterPriority = ini.ReadBool(section, "SegmentCenterPriority", false);
    TSegmentList table;
    try {
        ReadSegmentBlock(ini, section, table);
    } catch (const EFileError& e) {
        // The rest of the state still loads; the damaged table leaves the range's own in place.
        Diag("files", DiagLevel::Warning,
             "Segment table of section \"" + std::string(section) + "\" not loaded: " + e.what());
        table = Segments;
    }
    r.ZConvEnabled = ini.ReadBool(section, "ZConvEnabled", false);
    r.ZConvValue0 = ini.ReadFloat(section, "ZConvValue0", 50.0);
    r.ZConvValue1 = ini.ReadFloat(section, "ZConvValue1", 50.0);
    r.DeembEnabled0 = ini.ReadBool(section, "DeembEnabled0", false);
    r.DeembEnabled1 = ini.ReadBool(section, "DeembEnabled1", false);
    r.DeembFile0 = ini.ReadString(section, "DeembFile0", "");
    r.DeembFile1 = ini.ReadString(section, "DeembFile1", "");
    r.EmbEnabled0 = ini.ReadBool(section, "EmbEnabled0", false);
    r.EmbEnabled1 = ini.ReadBool(section, "EmbEnabled1", false);
    r.EmbFile0 = ini.ReadString(section, "EmbFile0", "");
    r.EmbFile1 = ini.ReadString(section, "EmbFile1", "");
    // A missing AverageFactor defaults to 10; LimitRangeParam then clamps it to 1 through 999 like
    // every other read value.
    r.AverageFactor = ini.ReadInteger(section, "AverageFactor", 10);
    r.AverageEnabled = ini.ReadBool(section, "AverageEnabled", false);
    // A hand-edited or damaged state file must not reach the formulas with, say, a divider of 0.
    LimitRangeParam(r, GetPointSetup());
    SetParam(false, std::move(r), std::move(table));
    // Applied after SetParam; this setter announces a change only when the flag differs.
    SetFreqCenterPriority(ini.ReadBool(section, "FreqCenterPriority", false));
}

} // namespace zorvat
