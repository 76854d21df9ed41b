// Calibration streams: a set's methods, sweep settings and error terms as bytes, in state files, the
// EEPROM image and the factory files. Streams come from outside: every count and size is checked, in
// 64-bit arithmetic, before the set changes.
#include "calibration/CalibratorDM.h"
#include "model/FPoint.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zorvat {

namespace {

// Records are memcpy images in host byte order, so only a little-endian host produces the stream
// layout.
static_assert(std::endian::native == std::endian::little, "stream records are little-endian images");

// The header ends with the 4-byte item count at offset 78: 78 + 4 = 82.
constexpr std::size_t kHeaderSize = 82;
// Each item is a frequency (8 bytes) plus four terms × two channels × 16-byte complex: 8 + 128 =
// 136.
constexpr std::size_t kItemSize = 136;
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kExtensionSize = 216;
constexpr std::size_t kParamImageSize = 208;
// A segment is start and stop (8 each), points and IFBW (4 each), then delay and power (8 each):
// 40.
constexpr std::size_t kSegmentSize = 40;
// The extension: a version, the sweep settings' image and the segment count.
static_assert(4 + kParamImageSize + 4 == kExtensionSize);
constexpr std::size_t kTextField = 20;
// Item and segment counts are bounded by kMaxPoints before any size is computed from them.
constexpr std::int64_t kMaxItems = kMaxPoints;
constexpr std::int64_t kMaxSegments = kMaxPoints;
// Two frequencies closer than this (MHz) are the same calibration point.
constexpr double kSameFrequency = 1e-4;

// ---- Little-endian images ----

class Writer {
public:
    // Writes at base + offset into a vector the caller has already sized. There is no bounds check
    // here.
    explicit Writer(std::vector<std::uint8_t>& out, std::size_t base) : out_(out), base_(base) {}
    template <class T> void Put(std::size_t offset, T v) {
        std::memcpy(out_.data() + base_ + offset, &v, sizeof v);
    }
    // For a 25-byte text whose byte 19 is a continuation byte (0x80..0xBF) of a character starting
    // at 18, n steps back to 18, dropping the whole character. The zero fill supplies the NUL.
    void PutText(std::size_t offset, const std::string& text) {
        // At most 19 bytes and the NUL, never ending inside a UTF-8 sequence.
        std::size_t n = std::min(text.size(), kTextField - 1);
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(out_.data() + base_ + offset, text.data(), n);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t base_;
};

// Reads at base + offset. The caller must have checked that the span is long enough.
class Reader {
public:
    Reader(std::span<const std::uint8_t> in, std::size_t base) : in_(in), base_(base) {}
    template <class T> T Get(std::size_t offset) const {
        T v;
        std::memcpy(&v, in_.data() + base_ + offset, sizeof v);
        return v;
    }
    // Any nonzero byte counts as true.
    bool Flag(std::size_t offset) const { return Get<std::uint8_t>(offset) != 0; }
    // A field with no NUL in its 20 bytes gives a 20-character string.
    std::string Text(std::size_t offset) const {
        const auto* p = reinterpret_cast<const char*>(in_.data() + base_ + offset);
        return std::string(p, ::strnlen(p, kTextField));
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t base_;
};

// zlib takes uInt lengths, so the bytes go in chunks of 2^30. Chaining the running CRC across
// chunks gives the same value as one call.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// Fields sit at fixed offsets in the 208-byte image. Padding gaps such as 12 .. 15 and 81 .. 87
// stay at the stream's zero fill.
void WriteParamImage(Writer& w, const RangeParam& p) {
    w.Put<std::int32_t>(0, p.NPoints);
    w.Put<std::int32_t>(4, p.SweepMode);
    w.Put<std::int32_t>(8, p.CommonIFBW);
    w.Put<double>(16, p.MinFrequency);
    w.Put<double>(24, p.MaxFrequency);
    w.Put<double>(32, p.CommonDelay);
    w.Put<double>(40, p.OutputPower);
    w.Put<double>(48, p.PowerSlope);
    w.Put<double>(56, p.MinPower);
    w.Put<double>(64, p.MaxPower);
    w.Put<double>(72, p.FixedFreq);
    w.Put<std::uint8_t>(80, p.FOMState);
    w.Put<double>(88, p.FOMOffset0);
    w.Put<double>(96, p.FOMOffset1);
    w.Put<std::int32_t>(104, p.FOMMultiplier0);
    w.Put<std::int32_t>(108, p.FOMMultiplier1);
    w.Put<std::int32_t>(112, p.FOMDivider0);
    w.Put<std::int32_t>(116, p.FOMDivider1);
    w.Put<std::uint8_t>(120, p.FOMAdjust);
    w.Put<std::int32_t>(124, p.FOMAdjPort);
    w.Put<double>(128, p.FOMAdjValue0);
    w.Put<double>(136, p.FOMAdjValue1);
    w.Put<std::uint8_t>(144, p.FOMAutoAdjust);
    w.Put<std::int32_t>(148, p.FOMAdjPeriod);
    w.Put<std::uint8_t>(152, p.SegmentCenterPriority);
    w.Put<std::uint8_t>(153, p.SegmentListIFBW);
    w.Put<std::uint8_t>(154, p.SegmentListPower);
    w.Put<std::uint8_t>(155, p.SegmentListDelay);
    w.Put<std::uint8_t>(156, p.ZConvEnabled);
    w.Put<double>(160, p.ZConvValue0);
    w.Put<double>(168, p.ZConvValue1);
    w.Put<std::uint8_t>(176, p.EmbEnabled0);
    w.Put<std::uint8_t>(177, p.EmbEnabled1);
    // 180 .. 199: the file-name slots stay 0 (a stream carries no file names).
    w.Put<std::uint8_t>(188, p.DeembEnabled0);
    w.Put<std::uint8_t>(189, p.DeembEnabled1);
    w.Put<std::uint8_t>(200, p.AverageEnabled);
    w.Put<std::int32_t>(204, p.AverageFactor);
}

// Mirrors WriteParamImage. Bytes 180 .. 199, apart from 188 and 189, are not read.
RangeParam ReadParamImage(const Reader& r) {
    RangeParam p;
    p.NPoints = r.Get<std::int32_t>(0);
    p.SweepMode = r.Get<std::int32_t>(4);
    p.CommonIFBW = r.Get<std::int32_t>(8);
    p.MinFrequency = r.Get<double>(16);
    p.MaxFrequency = r.Get<double>(24);
    p.CommonDelay = r.Get<double>(32);
    p.OutputPower = r.Get<double>(40);
    p.PowerSlope = r.Get<double>(48);
    p.MinPower = r.Get<double>(56);
    p.MaxPower = r.Get<double>(64);
    p.FixedFreq = r.Get<double>(72);
    p.FOMState = r.Flag(80);
    p.FOMOffset0 = r.Get<double>(88);
    p.FOMOffset1 = r.Get<double>(96);
    p.FOMMultiplier0 = r.Get<std::int32_t>(104);
    p.FOMMultiplier1 = r.Get<std::int32_t>(108);
    p.FOMDivider0 = r.Get<std::int32_t>(112);
    p.FOMDivider1 = r.Get<std::int32_t>(116);
    p.FOMAdjust = r.Flag(120);
    p.FOMAdjPort = r.Get<std::int32_t>(124);
    p.FOMAdjValue0 = r.Get<double>(128);
    p.FOMAdjValue1 = r.Get<double>(136);
    p.FOMAutoAdjust = r.Flag(144);
    p.FOMAdjPeriod = r.Get<std::int32_t>(148);
    p.SegmentCenterPriority = r.Flag(152);
    p.SegmentListIFBW = r.Flag(153);
    p.SegmentListPower = r.Flag(154);
    p.SegmentListDelay = r.Flag(155);
    p.ZConvEnabled = r.Flag(156);
    p.ZConvValue0 = r.Get<double>(160);
    p.ZConvValue1 = r.Get<double>(168);
    p.EmbEnabled0 = r.Flag(176);
    p.EmbEnabled1 = r.Flag(177);
    p.DeembEnabled0 = r.Flag(188);
    p.DeembEnabled1 = r.Flag(189);
    p.AverageEnabled = r.Flag(200);
    p.AverageFactor = r.Get<std::int32_t>(204);
    return p;
}

void PutComplex(Writer& w, std::size_t offset, const TComplex& z) {
    w.Put<double>(offset, z.real());
    w.Put<double>(offset + 8, z.imag());
}

TComplex GetComplex(const Reader& r, std::size_t offset) {
    return {r.Get<double>(offset), r.Get<double>(offset + 8)};
}

// Everything a stream says, checked; the set changes only after all of it passed.
struct StreamImage {
    std::string Date;
    std::string Label;
    std::array<std::int32_t, 2> Method{};
    std::array<bool, 2> FullPort{};
    // Item count from the header. LoadFromStream compares it with the point count its rebuilt term
    // range produces.
    std::int64_t Items = 0;
    RangeParam Settings;
    TSegmentList Segments;
};

// Grid mode ends after the items' checksum. Other modes continue with an extension, segments and a
// second checksum that covers everything before it, the first checksum included. The image is
// filled only as checks pass.
bool ParseStream(std::span<const std::uint8_t> s, StreamImage& image) {
    const std::uint64_t size = s.size();
    if (size < kHeaderSize)
        return false;
    const Reader header(s, 0);
    // Read as int32 and widened, so a negative count fails the range test instead of wrapping.
    const std::int64_t n = header.Get<std::int32_t>(78);
    if (n < 1 || n > kMaxItems)
        return false;
    // With n = 3, the items end at 82 + 408 = 490 and the checksum occupies 490 .. 493.
    const std::uint64_t crcAt = kHeaderSize + kItemSize * static_cast<std::uint64_t>(n);
    if (size < crcAt + kCrcSize || Crc32(s.first(crcAt)) != Reader(s, crcAt).Get<std::uint32_t>(0))
        return false;

    image.Date = header.Text(0);
    image.Label = header.Text(20);
    image.Method = {header.Get<std::int32_t>(68), header.Get<std::int32_t>(72)};
    image.FullPort = {header.Flag(76), header.Flag(77)};
    image.Items = n;
    const std::int32_t mode = header.Get<std::int32_t>(64);
    // Grid mode keeps only the header's sweep fields. Every other setting takes its default, with
    // one default segment.
    if (mode == kSweepCalGrid) {
        image.Settings = DefaultRangeParam();
        image.Segments = {DefaultSegment()};
        image.Settings.NPoints = header.Get<std::int32_t>(60);
        image.Settings.SweepMode = mode;
        image.Settings.CommonIFBW = header.Get<std::int32_t>(56);
        image.Settings.MinFrequency = header.Get<double>(40);
        image.Settings.MaxFrequency = header.Get<double>(48);
    } else {
        const std::uint64_t extAt = crcAt + kCrcSize;
        if (size < extAt + kExtensionSize)
            return false;
        const Reader ext(s, extAt);
        const std::int64_t k = ext.Get<std::int32_t>(212);
        if (k < 0 || k > kMaxSegments)
            return false;
        const std::uint64_t segmentsAt = extAt + kExtensionSize;
        const std::uint64_t crc2At = segmentsAt + kSegmentSize * static_cast<std::uint64_t>(k);
        if (size < crc2At + kCrcSize || Crc32(s.first(crc2At)) != Reader(s, crc2At).Get<std::uint32_t>(0))
            return false;
        image.Settings = ReadParamImage(Reader(s, extAt + 4));
        std::int64_t total = 0;
        for (std::int64_t i = 0; i < k; ++i) {
            const Reader r(s, segmentsAt + kSegmentSize * static_cast<std::uint64_t>(i));
            Segment seg;
            seg.Start = r.Get<double>(0);
            seg.Stop = r.Get<double>(8);
            seg.Points = r.Get<std::int32_t>(16);
            seg.IFBW = r.Get<std::int32_t>(20);
            seg.Delay = r.Get<double>(24);
            seg.Power = r.Get<double>(32);
            // Each segment needs at least one point, and the 64-bit running total may not exceed
            // kMaxPoints.
            if (seg.Points < 1)
                return false;
            total += seg.Points;
            if (total > kMaxPoints)
                return false;
            image.Segments.push_back(seg);
        }
    }
    // Both layouts must yield a point count within kMinPoints .. kMaxPoints.
    return image.Settings.NPoints >= kMinPoints && image.Settings.NPoints <= kMaxPoints;
}

} // namespace

// Segments are written only when terms exist. A grid-mode stream stops right after the first
// checksum.
void TCalibr::SaveToStream(std::vector<std::uint8_t>& stream) const {
    const std::size_t n = Terms != nullptr ? static_cast<std::size_t>(Terms->GetCount()) : 0;
    const bool extended = Settings.SweepMode != kSweepCalGrid;
    const std::size_t k = n > 0 ? Segments.size() : 0;
    const std::size_t crcAt = kHeaderSize + kItemSize * n;
    const std::size_t extAt = crcAt + kCrcSize;
    const std::size_t crc2At = extAt + kExtensionSize + kSegmentSize * k;
    // assign zero-fills the stream, which is what the text fields' NULs and the padding gaps rely
    // on.
    stream.assign(extended ? crc2At + kCrcSize : extAt, 0);

    Writer header(stream, 0);
    header.PutText(0, FormatDateTime(CalDate));
    header.PutText(20, KitLabel);
    header.Put<double>(40, Settings.MinFrequency);
    header.Put<double>(48, Settings.MaxFrequency);
    header.Put<std::int32_t>(56, Settings.CommonIFBW);
    header.Put<std::int32_t>(60, Settings.NPoints);
    header.Put<std::int32_t>(64, Settings.SweepMode);
    header.Put<std::int32_t>(68, Method[0]);
    header.Put<std::int32_t>(72, Method[1]);
    header.Put<std::uint8_t>(76, FullPort[0]);
    header.Put<std::uint8_t>(77, FullPort[1]);
    header.Put<std::int32_t>(78, static_cast<std::int32_t>(n));

    for (std::size_t i = 0; i < n; ++i) {
        const TCalPoint& p = *Terms->GetCalPoint(static_cast<std::int32_t>(i));
        Writer item(stream, kHeaderSize + kItemSize * i);
        item.Put<double>(0, p.Frequency);
        for (std::size_t c = 0; c < 2; ++c) {
            PutComplex(item, 8 + 16 * c, p.ReflectionTracking[c]);
            PutComplex(item, 40 + 16 * c, p.Directivity[c]);
            PutComplex(item, 72 + 16 * c, p.SourceMatch[c]);
            PutComplex(item, 104 + 16 * c, p.TransmissionTracking[c]);
        }
    }
    // The first checksum covers the header and all items. Grid-mode readers check only this one.
    Writer(stream, crcAt).Put<std::uint32_t>(0, Crc32(std::span(stream).first(crcAt)));
    if (!extended)
        return;

    Writer ext(stream, extAt);
    ext.Put<std::int32_t>(0, 1);
    Writer image(stream, extAt + 4);
    // Without terms the image stays zero: NPoints 0 and no meaningful settings.
    if (n > 0)
        WriteParamImage(image, Settings);
    // The segment count sits in the extension's last 4 bytes, after the version and the 208-byte
    // settings image.
    ext.Put<std::int32_t>(212, static_cast<std::int32_t>(k));
    for (std::size_t i = 0; i < k; ++i) {
        const Segment& seg = Segments[i];
        Writer w(stream, extAt + kExtensionSize + kSegmentSize * i);
        w.Put<double>(0, seg.Start);
        w.Put<double>(8, seg.Stop);
        w.Put<std::int32_t>(16, seg.Points);
        w.Put<std::int32_t>(20, seg.IFBW);
        w.Put<double>(24, seg.Delay);
        w.Put<double>(32, seg.Power);
    }
    // The second checksum covers the whole stream before it, including the first checksum.
    Writer(stream, crc2At).Put<std::uint32_t>(0, Crc32(std::span(stream).first(crc2At)));
}

// Parses into a throwaway image, so checking a stream never changes the set.
bool TCalibr::IsSoundStream(std::span<const std::uint8_t> stream) {
    StreamImage image;
    return !stream.empty() && ParseStream(stream, image);
}

// Returns false only when parsing fails, leaving the set untouched. A stream that parses but does
// not fit the rebuilt grid still returns true, with no terms and no method.
bool TCalibr::LoadFromStream(std::span<const std::uint8_t> stream) {
    StreamImage image;
    if (stream.empty() || !ParseStream(stream, image))
        return false;

    // The set keeps the date it was calibrated on across saves and restarts.
    CalDate = ParseDateTime(image.Date).value_or(NowDateTime());
    KitLabel = image.Label;
    Method = image.Method;
    FullPort = image.FullPort;
    Settings = image.Settings;
    Segments = image.Segments;

    // The term range is rebuilt from the stream's settings and segments. The temporary sweep is
    // freed at the end of the block.
    FreeTerms();
    {
        const Owned<TRange> sweep(TRange::CreateFromParam(nullptr, Settings, Segments));
        Terms = Create<TCalRange>(nullptr, *sweep);
    }
    // Another instrument's limits rebuild other frequencies: a set that corrects nothing shows no method.
    const auto refuse = [this] {
        FreeTerms();
        Method = {};
        return true;
    };
    // On this instrument the settings may rebuild a grid with a different point count.
    if (Terms->GetCount() != image.Items)
        return refuse();
    for (std::int32_t i = 0; i < Terms->GetCount(); ++i) {
        const Reader item(stream, kHeaderSize + kItemSize * static_cast<std::size_t>(i));
        TCalPoint& p = *Terms->GetCalPoint(i);
        // Frequencies must agree within 1e-4 MHz: 1000.00005 against 1000.0 passes. The negated
        // test also refuses a NaN frequency.
        if (!(std::fabs(item.Get<double>(0) - p.Frequency) <= kSameFrequency))
            return refuse();
        for (std::size_t c = 0; c < 2; ++c) {
            p.ReflectionTracking[c] = GetComplex(item, 8 + 16 * c);
            p.Directivity[c] = GetComplex(item, 40 + 16 * c);
            p.SourceMatch[c] = GetComplex(item, 72 + 16 * c);
            p.TransmissionTracking[c] = GetComplex(item, 104 + 16 * c);
        }
    }
    return true;
}

} // namespace zorvat
