// Calibration streams: the byte layout, a full-size round trip, and streams that must change nothing.
#include "calibration/CalibratorTestSupport.h"

#include "platform/FileUtil.h"

#include <zlib.h>

#include <cstring>

namespace zorvat::test {
namespace {

// Copies sizeof(T) bytes at offset into a value in the host's byte order; memcpy works at any
// alignment. Nothing checks bounds, so offset plus the size must lie inside the stream.
template <class T> T Read(const std::vector<std::uint8_t>& s, std::size_t offset) {
    T v;
    std::memcpy(&v, s.data() + offset, sizeof v);
    return v;
}

// Overwrites sizeof(T) bytes at offset in place and never grows the vector, so the offset must
// already lie inside the stream.
template <class T> void Write(std::vector<std::uint8_t>& s, std::size_t offset, T v) {
    std::memcpy(s.data() + offset, &v, sizeof v);
}

// zlib CRC-32 seeded with 0 over the first length bytes; the tests compare it with the checksum
// stored right after the bytes it covers.
std::uint32_t Crc(const std::vector<std::uint8_t>& s, std::size_t length) {
    return static_cast<std::uint32_t>(::crc32(0L, s.data(), static_cast<uInt>(length)));
}

// Writes both checksums again after a deliberate change, so that only the change itself is tested.
void Reseal(std::vector<std::uint8_t>& s) {
    // The item count at 78 fixes where the first checksum sits: 82 bytes of header and 136 per
    // item, so n = 3 puts it at 490.
    const std::size_t n = static_cast<std::size_t>(Read<std::int32_t>(s, 78));
    const std::size_t crcAt = 82 + 136 * n;
    Write<std::uint32_t>(s, crcAt, Crc(s, crcAt));
    // A calibration-grid stream ends with the first checksum and has no extension, so there is no
    // second checksum to write.
    if (Read<std::int32_t>(s, 64) == kSweepCalGrid)
        return;
    // A forged segment count moves the second checksum out of the stream: then it stays as it was.
    const std::int64_t k = Read<std::int32_t>(s, crcAt + 4 + 212);
    // The segment count lies 212 bytes into the extension that follows the first checksum, and the
    // segments start at 216 with 40 bytes each, so n = 3 and k = 2 give 490 + 4 + 216 + 80 = 790.
    // The count is widened to 64 bits so that a negative or huge k gives an offset the check below
    // rejects instead of wrapping.
    const std::int64_t crc2At = static_cast<std::int64_t>(crcAt) + 4 + 216 + 40 * k;
    if (k >= 0 && crc2At + 4 <= static_cast<std::int64_t>(s.size()))
        Write<std::uint32_t>(s, static_cast<std::size_t>(crc2At), Crc(s, static_cast<std::size_t>(crc2At)));
}

// Fixture for the stream tests: builds sets from a sweep and compares their terms point by point.
class CalibrStreamTest : public CalibratorFixture {
protected:
    // A set with terms on a sweep; every term differs so that a misplaced field shows.
    void MakeSet(TCalibr& set, const TRange& sweep, std::uint64_t seed = 7) {
        // A fixed seed keeps the terms, and with them the bytes of a saved stream, the same from
        // run to run; tests pass another seed to get a second set that differs.
        std::mt19937_64 rng(seed);
        set.Terms = Create<TCalRange>(nullptr, sweep);
        // Copies the sweep's settings and segments into the set; these are what the stream's
        // extension stores.
        sweep.GetParam(set.Settings, set.Segments);
        for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
            TCalPoint& p = *set.Terms->GetCalPoint(i);
            // Each term has a separate complex value for each of the two channels.
            for (int c = 0; c < 2; ++c) {
                p.SetReflectionTracking(c, RandomComplex(rng, 0.5, 1));
                p.SetDirectivity(c, RandomComplex(rng, 0, 0.1));
                p.SetSourceMatch(c, RandomComplex(rng, 0, 0.1));
                p.SetTransmissionTracking(c, RandomComplex(rng, 0.5, 1));
            }
        }
        set.Method = {kMethodOP, kMethodOP};
        set.FullPort = {true, false};
        set.KitLabel = "Agilent 85032F -F-";
        set.CalDate = 46000.5;
    }

    // Serializes into a fresh vector, so one save can be compared byte for byte with another.
    static std::vector<std::uint8_t> Save(const TCalibr& set) {
        std::vector<std::uint8_t> s;
        set.SaveToStream(s);
        return s;
    }

    // Counts are asserted equal first so the loop never indexes past the shorter set; values are
    // compared exactly, since a round trip must keep every bit of each double.
    static void ExpectSameTerms(const TCalibr& a, const TCalibr& b) {
        ASSERT_TRUE(a.HasCalibration());
        ASSERT_TRUE(b.HasCalibration());
        ASSERT_EQ(a.Terms->GetCount(), b.Terms->GetCount());
        for (std::int32_t i = 0; i < a.Terms->GetCount(); ++i) {
            const TCalPoint& p = *a.Terms->GetCalPoint(i);
            const TCalPoint& q = *b.Terms->GetCalPoint(i);
            ASSERT_EQ(p.Frequency, q.Frequency) << i;
            ASSERT_EQ(p.ReflectionTracking, q.ReflectionTracking) << i;
            ASSERT_EQ(p.Directivity, q.Directivity) << i;
            ASSERT_EQ(p.SourceMatch, q.SourceMatch) << i;
            ASSERT_EQ(p.TransmissionTracking, q.TransmissionTracking) << i;
        }
    }
};

TEST_F(CalibrStreamTest, ByteLayoutOfASmallSegmentSet) {
    auto sweep = MakeLinear(100, 300, 3);
    RangeParam p = sweep->GetParam();
    p.SweepMode = kSweepSegment;
    // The two segments give 2 + 1 = 3 points: two from 100 to 200 and one at 250.
    sweep->SetParam(true, p, {Segment{100, 200, 2, 1000, 0.5, -10}, Segment{250, 250, 1, 1000, 0, -10}});
    ASSERT_EQ(sweep->GetPointCount(), 3);
    TCalibr set;
    MakeSet(set, *sweep);
    set.KitLabel = "A kit label of thirty chars..";
    const auto s = Save(set);

    const std::size_t n = 3, k = 2;
    // 302 is 82 bytes of header, 4 for the first checksum and 216 for the head of the extension;
    // then 136 per item, 40 per segment and 4 for the second checksum, here 302 + 408 + 80 + 4 =
    // 794.
    ASSERT_EQ(s.size(), 302 + 136 * n + 40 * k + 4);
    const TCalPoint& p1 = *set.Terms->GetCalPoint(1);
    struct Field {
        std::size_t Offset;
        double Value;
        const char* What;
    };
    // Each item starts with its frequency, then ER, ED, ES and ET, each as two complex doubles,
    // one per channel: 8 + 4 * 2 * 16 = 136 bytes. The extension's settings image starts 4 bytes
    // in, after the version, and each 40-byte segment holds start, stop, points, IF bandwidth and
    // delay at 0, 8, 16, 20 and 24.
    const Field doubles[] = {
        {40, 100, "start"},
        {48, 300, "stop"},
        {82 + 136, 200, "frequency of item 1"},
        {82 + 136 + 8, p1.ReflectionTracking[0].real(), "ER channel 0"},
        {82 + 136 + 24 + 8, p1.ReflectionTracking[1].imag(), "ER channel 1, imaginary"},
        {82 + 136 + 40, p1.Directivity[0].real(), "ED channel 0"},
        {82 + 136 + 88, p1.SourceMatch[1].real(), "ES channel 1"},
        {82 + 136 + 120 + 8, p1.TransmissionTracking[1].imag(), "ET channel 1, imaginary"},
        {86 + 136 * n + 4 + 16, 100, "extension: start"},
        {86 + 136 * n + 216 + 40 + 8, 250, "segment 1 stop"},
        {86 + 136 * n + 216 + 24, 0.5, "segment 0 delay"},
    };
    for (const Field& f : doubles)
        EXPECT_EQ(Read<double>(s, f.Offset), f.Value) << f.What << " at " << f.Offset;
    struct IntField {
        std::size_t Offset;
        std::int64_t Value;
        const char* What;
    };
    const IntField ints[] = {
        {64, kSweepSegment, "sweep mode"},
        {68, kMethodOP, "method 0"},
        {72, kMethodOP, "method 1"},
        {78, 3, "item count"},
        {86 + 136 * n, 1, "extension version"},
        {86 + 136 * n + 4 + 4, kSweepSegment, "extension: sweep mode"},
        {86 + 136 * n + 212, 2, "segment count"},
        {86 + 136 * n + 216 + 16, 2, "segment 0 points"},
        {86 + 136 * n + 216 + 20, 1000, "segment 0 IF bandwidth"},
    };
    for (const IntField& f : ints)
        EXPECT_EQ(Read<std::int32_t>(s, f.Offset), f.Value) << f.What << " at " << f.Offset;
    // The two port flags are single bytes at 76 and 77, written as 1 and 0 from FullPort {true,
    // false}.
    EXPECT_EQ(s[76], 1);
    EXPECT_EQ(s[77], 0);
    // The date as text, the label cut to 19 bytes; both NUL-terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data())), FormatDateTime(46000.5));
    EXPECT_EQ(FormatDateTime(46000.5), "2025-12-09 12:00:00");
    // The 29-character label keeps 19 characters and a NUL, which fills the slot from 20 up to the
    // start frequency at 40.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data() + 20)), "A kit label of thir");
    // The file-name slots of the settings image are zero.
    for (std::size_t off : {180u, 184u, 192u, 196u})
        EXPECT_EQ(Read<std::uint32_t>(s, 86 + 136 * n + 4 + off), 0u) << off;
    // The first checksum covers header and items; the second everything before it, the first included.
    EXPECT_EQ(Read<std::uint32_t>(s, 82 + 136 * n), Crc(s, 82 + 136 * n));
    // The second checksum covers every byte before the last four, so the first checksum is part of
    // what it checks.
    EXPECT_EQ(Read<std::uint32_t>(s, s.size() - 4), Crc(s, s.size() - 4));

    // Reading back gives the cut label, not the one the set was given, and no measured standards.
    TCalibr back;
    ASSERT_TRUE(back.LoadFromStream(s));
    ExpectSameTerms(set, back);
    EXPECT_EQ(back.KitLabel, "A kit label of thir");
    EXPECT_EQ(back.Method, set.Method);
    EXPECT_EQ(back.FullPort, set.FullPort);
    EXPECT_EQ(back.Segments.size(), 2u);
    EXPECT_EQ(back.Settings.SweepMode, kSweepSegment);
    EXPECT_FALSE(back.HasStandard(kCalShort, 0));
}

// In calibration-grid mode the stream stops after the first checksum: 86 + 136 n bytes, with no
// extension and no second checksum.
TEST_F(CalibrStreamTest, CalibrationGridSetHasNoExtension) {
    auto sweep = MakeLinear(100, 300, 3);
    RangeParam p = sweep->GetParam();
    p.SweepMode = kSweepCalGrid;
    // 848 grid points are asked for; the test takes the item count from the terms instead of
    // assuming it and only needs more than two.
    p.NPoints = 848;
    sweep->SetParam(true, p, sweep->GetSegments());
    TCalibr set;
    MakeSet(set, *sweep);
    const auto s = Save(set);
    const std::size_t n = static_cast<std::size_t>(set.Terms->GetCount());
    ASSERT_GT(n, 2u);
    EXPECT_EQ(s.size(), 86 + 136 * n);
    TCalibr back;
    ASSERT_TRUE(back.LoadFromStream(s));
    ExpectSameTerms(set, back);
    EXPECT_EQ(back.Settings.SweepMode, kSweepCalGrid);
}

TEST_F(CalibrStreamTest, RoundTripOfTheLargestSet) {
    auto sweep = MakeLinear(85, 14000, kMaxPoints);
    TCalibr set;
    MakeSet(set, *sweep, 99);
    const auto s = Save(set);
    // The linear sweep stores one segment, so the expected size uses k = 1: 40 bytes of segment
    // plus the 4-byte second checksum.
    EXPECT_EQ(s.size(), 302 + 136 * static_cast<std::size_t>(kMaxPoints) + 40 + 4);
    TCalibr back;
    ASSERT_TRUE(back.LoadFromStream(s));
    ExpectSameTerms(set, back);
    // Saving the loaded set again gives the same length, so nothing was lost or added on the way
    // back.
    EXPECT_EQ(Save(back).size(), s.size());
}

TEST_F(CalibrStreamTest, ReadingKeepsTheCalibrationDateSoASecondSaveIsTheSameBytes) {
    auto segmented = MakeLinear(100, 300, 3);
    RangeParam p = segmented->GetParam();
    p.SweepMode = kSweepSegment;
    segmented->SetParam(true, p, {Segment{100, 200, 2, 1000, 0.5, -10}, Segment{250, 250, 1, 1000, 0, -10}});
    auto grid = MakeLinear(100, 300, 3);
    p = grid->GetParam();
    p.SweepMode = kSweepCalGrid;
    p.NPoints = 848;
    grid->SetParam(true, p, grid->GetSegments());
    for (const TRange* sweep : {segmented.get(), grid.get()}) {
        TCalibr set;
        MakeSet(set, *sweep);
        set.CalDate = 45123.4567; // a time of day that is no whole second
        // The saved text holds the date to the whole second, so the loaded date can differ from
        // CalDate yet must format the same and save to the same bytes, checksums included.
        const auto first = Save(set);
        TCalibr back;
        ASSERT_TRUE(back.LoadFromStream(first));
        EXPECT_EQ(FormatDateTime(back.CalDate), FormatDateTime(set.CalDate));
        EXPECT_EQ(Save(back), first) << "sweep mode " << sweep->GetParam().SweepMode;
    }

    // A date text that does not read as one dates the set now.
    auto sweep = MakeLinear(100, 300, 5);
    TCalibr set;
    MakeSet(set, *sweep);
    // An empty text, another format and a day that does not exist; each goes into the zeroed
    // 20-byte date slot and the stream is resealed, so only the date text is wrong.
    for (const char* text : {"", "09.12.2025 12:00", "2025-02-29 12:00:00"}) {
        auto s = Save(set);
        std::fill_n(s.begin(), 20, std::uint8_t{0});
        std::memcpy(s.data(), text, std::strlen(text));
        Reseal(s);
        TCalibr back;
        // Taken before the load, so a date set during the load lies between this and the
        // NowDateTime after it.
        const TDateTime before = NowDateTime();
        ASSERT_TRUE(back.LoadFromStream(s)) << text;
        EXPECT_GE(back.CalDate, before) << text;
        EXPECT_LE(back.CalDate, NowDateTime()) << text;
    }
}

// ParseDateTime gives days as a double: the whole part counts days from the zero case and the
// fraction is the time of day, so one second adds 1/86400; earlier days come out negative.
TEST(CalibrationDateText, ReadsWhatIsWrittenAndRefusesImpossibleDates) {
    struct Case {
        const char* Text;
        TDateTime Date;
    };
    const Case cases[] = {
        {"2025-12-09 12:00:00", 46000.5},
        {"1899-12-30 00:00:00", 0.0},
        {"1970-01-01 00:00:01", 25569.0 + 1.0 / 86400},
        {"0001-01-01 00:00:00", -693593.0},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseDateTime(c.Text);
        ASSERT_TRUE(parsed.has_value()) << c.Text;
        EXPECT_NEAR(*parsed, c.Date, 1e-9) << c.Text;
    }
    // Leap days that exist and the last day of the largest four-digit year must format back to the
    // same text.
    for (const char* text : {"2024-02-29 23:59:59", "9999-12-31 00:00:00", "2000-02-29 00:00:00"}) {
        const auto parsed = ParseDateTime(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(FormatDateTime(*parsed), text);
    }
    // Refused: leap days in years without one, month 13, day 31 of a 30-day month, hour 24, minute
    // 60, year zero, text without seconds, a T separator, a sign in the year, and the empty
    // string.
    for (const char* text :
         {"2023-02-29 00:00:00", "1900-02-29 00:00:00", "2025-13-01 00:00:00", "2025-04-31 00:00:00",
          "2025-12-09 24:00:00", "2025-12-09 12:60:00", "0000-01-01 00:00:00", "2025-12-09 12:00",
          "2025-12-09T12:00:00", "+025-12-09 12:00:00", ""})
        EXPECT_FALSE(ParseDateTime(text).has_value()) << text;
}

// A set without terms saves an item count of 0; loading that, or an empty vector, fails and leaves
// the target's saved bytes as they were.
TEST_F(CalibrStreamTest, ASetWithoutTermsWritesNoItemsAndReadingItChangesNothing) {
    TCalibr empty;
    const auto s = Save(empty);
    EXPECT_EQ(Read<std::int32_t>(s, 78), 0);
    auto sweep = MakeLinear(100, 300, 5);
    TCalibr target;
    MakeSet(target, *sweep);
    const auto before = Save(target);
    EXPECT_FALSE(target.LoadFromStream(s));
    EXPECT_FALSE(target.LoadFromStream({}));
    EXPECT_EQ(Save(target), before);
}

// A source of 2 + 2 segment points gives a 4-item stream; the target has another sweep and its own
// label, so any partial load shows in its saved bytes or its label.
TEST_F(CalibrStreamTest, DamagedStreamsChangeNothing) {
    auto sweep = MakeLinear(100, 300, 3);
    RangeParam p = sweep->GetParam();
    p.SweepMode = kSweepSegment;
    sweep->SetParam(true, p, {Segment{100, 150, 2, 1000, 0, -10}, Segment{200, 300, 2, 1000, 0, -10}});
    TCalibr source;
    MakeSet(source, *sweep, 3);
    const auto good = Save(source);

    auto other = MakeLinear(500, 900, 4);
    TCalibr target;
    MakeSet(target, *other, 11);
    target.KitLabel = "kept";
    const auto before = Save(target);
    const auto unchanged = [&](const std::vector<std::uint8_t>& s, const std::string& what) {
        EXPECT_FALSE(target.LoadFromStream(s)) << what;
        EXPECT_EQ(Save(target), before) << what;
        EXPECT_EQ(target.KitLabel, "kept") << what;
    };

    // Cuts in steps of 7 bytes fall inside the header, the items, the extension and both
    // checksums, starting from an empty stream.
    for (std::size_t len = 0; len < good.size(); len += 7)
        unchanged(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)),
                  "truncated to " + std::to_string(len));
    // One flipped bit in each byte with the checksums left as they were, so every one of these
    // must be refused.
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto s = good;
        s[i] ^= 0x10;
        unchanged(s, "bit flipped at " + std::to_string(i));
    }

    // Counts beyond the limits, with valid checksums.
    struct Forged {
        const char* What;
        std::function<void(std::vector<std::uint8_t>&)> Change;
    };
    // Where the extension begins for 4 items: 86 + 136 * 4 = 630.
    const std::size_t ext = 86 + 136 * 4;
    const Forged forged[] = {
        {"item count 16002", [](auto& s) { Write<std::int32_t>(s, 78, kMaxPoints + 1); }},
        {"negative item count", [](auto& s) { Write<std::int32_t>(s, 78, -1); }},
        {"huge item count", [](auto& s) { Write<std::int32_t>(s, 78, 0x7fffffff); }},
        {"segment count 16002", [&](auto& s) { Write<std::int32_t>(s, ext + 212, kMaxPoints + 1); }},
        {"negative segment count", [&](auto& s) { Write<std::int32_t>(s, ext + 212, -5); }},
        {"a segment of no points", [&](auto& s) { Write<std::int32_t>(s, ext + 216 + 16, 0); }},
        {"segments of more than 16001 points",
         [&](auto& s) {
             // 16000 points in segment 0 plus 2 in segment 1, whose points field lies at 216 + 40
             // + 16, exceed the 16001 named by the case.
             Write<std::int32_t>(s, ext + 216 + 16, 16000);
             Write<std::int32_t>(s, ext + 216 + 56, 2);
         }},
        {"NPoints 1", [&](auto& s) { Write<std::int32_t>(s, ext + 4, 1); }},
        {"NPoints 16002", [&](auto& s) { Write<std::int32_t>(s, ext + 4, kMaxPoints + 1); }},
    };
    for (const Forged& f : forged) {
        auto s = good;
        f.Change(s);
        // Reseal only while the item count is still the source's 4; after a forged item count the
        // offsets Reseal computes no longer fit the stream, so those cases keep their old
        // checksums.
        if (Read<std::int32_t>(s, 78) == 4)
            Reseal(s);
        unchanged(s, f.What);
    }
    // Oversized: garbage after a valid stream is ignored, as in a file with slack.
    auto longer = good;
    // Unlike the truncations above, this load must succeed even with 1000 extra bytes of 0xAB.
    longer.resize(good.size() + 1000, 0xAB);
    EXPECT_TRUE(target.LoadFromStream(longer));
}

TEST_F(CalibrStreamTest, FrequenciesThatDoNotMatchTheRebuiltSweepLeaveNoCalibrationAndNoMethod) {
    auto sweep = MakeLinear(100, 300, 5);
    TCalibr source;
    MakeSet(source, *sweep);
    auto s = Save(source);
    Write<double>(s, 82 + 136 * 2, 200.001); // item 2 moved by 1 kHz
    Reseal(s);
    TCalibr target;
    target.RequestedMethod = {3, 4};
    // The load succeeds and takes the label, but an item frequency that differs from the sweep
    // rebuilt from the settings drops the terms and sets Method to zero, while RequestedMethod
    // keeps the value set here.
    ASSERT_TRUE(target.LoadFromStream(s));
    EXPECT_FALSE(target.HasCalibration());
    EXPECT_EQ(target.Method, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(target.KitLabel, source.KitLabel);
    EXPECT_EQ(target.RequestedMethod, (std::array<std::int32_t, 2>{3, 4}));

    // Another model's limits give other frequencies too.
    auto wide = MakeLinear(100, 13000, 5);
    TCalibr kt90;
    MakeSet(kt90, *wide);
    const auto s90 = Save(kt90);
    // With setup.MaxFrequency lowered to 5400, below the stored stop of 13000, the rebuilt sweep
    // differs from the stored frequencies and the result is the same.
    setup.MaxFrequency = 5400;
    TCalibr onKt3;
    ASSERT_TRUE(onKt3.LoadFromStream(s90));
    EXPECT_FALSE(onKt3.HasCalibration());
    EXPECT_EQ(onKt3.Method[0], kMethodNone);
}

TEST_F(CalibrStreamTest, FilesGoThroughATemporaryFileAndAMissingOneChangesNothing) {
    auto sweep = MakeLinear(100, 300, 5);
    TCalibr set;
    MakeSet(set, *sweep);
    const std::string path = folder / "cal.dat";
    // No ".tmp" file is left once SaveToFile returns.
    set.SaveToFile(path);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    TCalibr back;
    ASSERT_TRUE(back.LoadFromFile(path));
    ExpectSameTerms(set, back);
    // A missing file returns false and leaves the terms loaded just before.
    EXPECT_FALSE(back.LoadFromFile(folder / "missing.dat"));
    ExpectSameTerms(set, back);
    // "cal.dat" is now a file, so a path inside it cannot be created and saving throws EFileError.
    EXPECT_THROW(set.SaveToFile(folder / "cal.dat/inside"), EFileError);
}

} // namespace
} // namespace zorvat::test
