/*
 * Tests for the USB emulator that stands in for the instrument in demo mode, and for its helpers.
 * They cover the switch from boot to running identity after a firmware download, the one-time
 * device-change announcement, how a point record's synthesizer words become a frequency, the
 * response table that is read from text and interpolated, the noisy replies built from that table,
 * the pacing sleeps owed for the bandwidth and delay, and the IF bandwidth code. Bulk exchanges go
 * through Exchange, which writes on one thread and reads on another, so the emulator's lock-step
 * behaviour is exercised.
 */
#include "instrument/usb/Emulator.h"

#include "instrument/DeviceDM.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <numbers>
#include <random>
#include <thread>

namespace zorvat {
namespace {

using namespace std::chrono_literals;

// Boot and running identities differ only in the release, which is how the tests tell whether
// firmware counts as loaded.
constexpr UsbIdentity kBoot{0x1B1F, 0x0018, 0x0100};
constexpr UsbIdentity kRunning{0x1B1F, 0x0018, 0x0101};
const PresetWords kNoPresets{};

// Records what the emulator sleeps, from the writer thread.
struct SleepLog : Sleeper {
    // The emulator calls Sleep from its writer thread while the test reads the log, so both sides
    // take the mutex.
    std::mutex Mutex;
    std::vector<std::uint32_t> Sleeps;

    void Sleep(std::uint32_t ms) override {
        std::lock_guard lock(Mutex);
        Sleeps.push_back(ms);
    }
    std::vector<std::uint32_t> Get() {
        std::lock_guard lock(Mutex);
        return Sleeps;
    }
};

// A reproducible source with the same 0 to 32767 range the emulator's noise expects; equal seeds
// give equal replies.
TEmulator::RandomFunction SeededRandom(unsigned seed) {
    return [engine = std::mt19937(seed), dist = std::uniform_int_distribution<int>(0, 32767)]() mutable {
        return dist(engine);
    };
}

// Leaves the table empty by default, in which case the emulator loads the built-in one on first
// open.
TEmulator::Options MakeOptions(int modelIndex, SleepLog* sleeps = nullptr,
                               std::optional<TEmulationTable> table = std::nullopt) {
    TEmulator::Options o;
    o.ModelIndex = modelIndex;
    o.BootIdentity = kBoot;
    o.RunningIdentity = kRunning;
    // A single static log shared by every test that passes no log; nothing ever reads it.
    static SleepLog quiet; // nothing really sleeps in these tests
    o.Sleep = sleeps ? sleeps : &quiet;
    o.Random = SeededRandom(1);
    o.AnnounceDelay = 10ms;
    o.Table = std::move(table);
    return o;
}

// The same PLL setting is passed for both synthesizers of the point, and no presets are set.
TCmdRequest Kt3Point(std::uint16_t code, const PllSetting& signal) {
    return MakePointRecordKT3(code, MakePointParam(signal, signal), kNoPresets, kNoPresets);
}

TCmdRequest Kt90Point(std::uint16_t code, const PllSetting& signal, std::uint8_t band) {
    return MakePointRecordKT90(code, MakePointParam(signal, signal), kNoPresets, kNoPresets, band);
}

// Joins the records' bytes back to back, the way the transport sends a batch in one bulk write.
std::vector<std::uint8_t> Bytes(const std::vector<TCmdRequest>& records) {
    std::vector<std::uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.Bytes.begin(), r.Bytes.end());
    return out;
}

// Writes the records on a writer thread and reads one reply per record here, as the transport does.
// Bounded: a lock-step fault fails the test and is woken by aborts instead of hanging it.
std::vector<TCmdReply> Exchange(UsbDevice& device, const std::vector<TCmdRequest>& records) {
    // The byte vector must outlive both tasks, since the writer lambda captures it by reference.
    const std::vector<std::uint8_t> bytes = Bytes(records);
    // The writer and reader run at once because the emulator replies to records one by one as they
    // are written; doing the write first on this thread could block.
    auto writer = std::async(std::launch::async, [&] { return device.BulkWrite(bytes); });
    auto reader = std::async(std::launch::async, [&] {
        std::vector<TCmdReply> replies;
        std::array<std::uint8_t, 32768> buffer{};
        while (replies.size() < records.size()) {
            const auto n = device.BulkRead(buffer);
            // A failed or aborted read, or one that is not exactly one record long, ends the loop,
            // so the caller gets fewer replies than records and its size check fails.
            if (!n || *n != kCmdRecordSize)
                break;
            TCmdReply reply;
            std::copy_n(buffer.begin(), kCmdRecordSize, reply.Bytes.begin());
            replies.push_back(reply);
        }
        return replies;
    });
    // One deadline covers both tasks, so a stuck exchange fails after 20 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    if (writer.wait_until(deadline) != std::future_status::ready ||
        reader.wait_until(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "writer and reader did not finish";
        // Keeps aborting the read pipe until both tasks return, so they never outlive the
        // references they captured.
        while (writer.wait_for(1ms) != std::future_status::ready ||
               reader.wait_for(1ms) != std::future_status::ready)
            device.AbortPipe(UsbPipe::BulkIn);
    }
    EXPECT_TRUE(writer.get());
    return reader.get();
}

std::string Num(double x) {
    std::array<char, 32> buf{};
    // to_chars with no precision gives the shortest text that reads back to the same double, so
    // the table parses exactly the phase that was passed.
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), x).ptr;
    return std::string(buf.data(), end);
}

// Columns are frequency, level A, level B, phase A, phase B: rows at 100 and 200 MHz, A at -10 and
// -20 dB, B at -20 and -40 dB, and phase B at 0 and 1.
TEmulationTable TwoRowTable(double phase1, double phase2) {
    return TEmulationTable::FromText("100 -10 -20 " + Num(phase1) + " 0\n200 -20 -40 " + Num(phase2) +
                                     " 1\n");
}

// ---- Identity and device change ----

TEST(Emulator, ShowsBootIdentityUntilFirmwareThenRunning) {
    // Model index 4 together with the boot and running identities defined above.
    TEmulator emulator(MakeOptions(4));
    EXPECT_FALSE(emulator.IsStarted());
    auto first = emulator.Open(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(emulator.IsStarted());
    EXPECT_TRUE(first->IsAlive());
    EXPECT_EQ(first->ReadIdentity(), kBoot);

    // After a firmware download the next open, even of another instance, must show the running
    // identity.
    first->DownloadDspFirmware("DSPFirmwareLV90");
    first.reset();
    auto second = emulator.Open(3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ReadIdentity(), kRunning);

    // Instance numbers run from 0 to one below kUsbInstanceCount; outside that range open returns
    // null.
    EXPECT_EQ(emulator.Open(-1), nullptr);
    EXPECT_EQ(emulator.Open(kUsbInstanceCount), nullptr);
}

TEST(Emulator, EitherFirmwareDownloadMarksItLoadedWithoutFiles) {
    // Each of the two download kinds is tried on a fresh emulator, so neither can lean on the
    // other having run.
    const std::function<void(UsbDevice&)> downloads[] = {
        [](UsbDevice& d) { d.DownloadDspFirmware("DSPFirmwareLV90"); },
        [](UsbDevice& d) { d.Download8051Firmware("EZFirmware1031"); },
    };
    for (const auto& download : downloads) {
        TEmulator emulator(MakeOptions(4));
        auto device = emulator.Open(0);
        ASSERT_NE(device, nullptr);
        download(*device); // no firmware file anywhere: demo mode needs none
        EXPECT_TRUE(emulator.IsFirmwareLoaded());
        EXPECT_EQ(device->ReadIdentity(), kRunning);
    }
}

TEST(Emulator, TakesModelAndIdentitiesFromTheDeviceModule) {
    // Models 3 and 4 are the ones the emulator is built for, and their boot and running identities
    // must differ, or a firmware download could not be seen.
    for (int model : {3, 4}) {
        const TDevice device(model);
        const TEmulator::Options o = EmulatorOptionsFor(device);
        EXPECT_EQ(o.ModelIndex, model);
        EXPECT_EQ(o.BootIdentity, (UsbIdentity{device.GetBootVendorId(), device.GetBootProductId(),
                                               device.GetBootRelease()}));
        EXPECT_EQ(o.RunningIdentity,
                  (UsbIdentity{device.GetRunVendorId(), device.GetRunProductId(), device.GetRunRelease()}));
        EXPECT_NE(o.BootIdentity, o.RunningIdentity);
    }
}

TEST(Emulator, AnnouncesOnceAfterTheFirstOpen) {
    TEmulator emulator(MakeOptions(4));
    std::promise<void> announced;
    std::atomic<int> calls{0};
    // Counts every call but fulfils the promise only on the first, since a second set_value on the
    // same promise would throw.
    emulator.SetDeviceChangeHandler([&] {
        if (calls.fetch_add(1) == 0)
            announced.set_value();
    });
    auto device = emulator.Open(0);
    // A second open of the same instance must not bring a second announcement.
    auto again = emulator.Open(0);
    ASSERT_EQ(announced.get_future().wait_for(10s), std::future_status::ready);
    // Leaves time for a late second announcement to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), 1);
}

TEST(Emulator, StopsItsPendingAnnouncementWhenDestroyed) {
    auto options = MakeOptions(4);
    // An hour-long delay makes the announcement still pending when the emulator goes out of scope.
    options.AnnounceDelay = 1h;
    const auto start = std::chrono::steady_clock::now();
    {
        TEmulator emulator(std::move(options));
        emulator.SetDeviceChangeHandler([] { ADD_FAILURE() << "announced after destruction"; });
        emulator.Open(0);
    }
    // If the destructor waited out the delay instead of stopping it, this bound would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Emulator, VendorRequestsSucceedAndMoveNothing) {
    TEmulator emulator(MakeOptions(4));
    auto device = emulator.Open(0);
    std::array<std::uint8_t, 4> buffer{1, 2, 3, 4};
    // Vendor requests report success, while an IN request reads zero bytes and leaves the buffer
    // as it was.
    EXPECT_TRUE(device->VendorOut(usbreq::Resync, 7, 0, {}));
    EXPECT_EQ(device->VendorIn(usbreq::ReadMemory, 0, 0, buffer), std::optional<std::size_t>(0));
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

// ---- Frequency of a point record ----

TEST(EmulatorFrequency, DecodesTheSignalSynthesizerWords) {
    // One unit of the 24-bit fraction, which is made of the high fraction word shifted left 8 bits
    // plus the low byte.
    const double tick = 1.0 / (1 << 24);
    struct Case {
        const char* name;
        TCmdRequest record;
        int model;
        double mhz;
    };
    // The row with both fraction parts spells out the arithmetic: 4 times 32 times the integer
    // plus the fraction, divided by 4. For example 31 with 16384 gives 31.25, times 128 is 4000,
    // divided by 4 is 1000 MHz.
    const Case cases[] = {
        {"KT3 85 MHz, prescaler 2", Kt3Point(0, MakePllSetting(1, 42, 5, 2, 32768, 0, 0)), 3, 85},
        {"KT3 1000 MHz", Kt3Point(1, MakePllSetting(1, 31, 2, 4, 16384, 0, 0)), 3, 1000},
        {"KT3 1234.567 MHz, both fraction parts", Kt3Point(2, MakePllSetting(1, 38, 2, 4, 38025, 55, 0)), 3,
         4 * 32 * (38 + (38025 * 256 + 55) * tick) / 4},
        {"KT3 5400 MHz", Kt3Point(3, MakePllSetting(1, 42, 0, 4, 12288, 0, 0)), 3, 5400},
        {"reference divider 2", Kt3Point(4, MakePllSetting(2, 42, 0, 4, 12288, 0, 0)), 3, 2700},
        {"reference divider 0", Kt3Point(5, MakePllSetting(0, 31, 2, 4, 16384, 0, 0)), 3, 750},
        {"KT90 fundamental", Kt90Point(6, MakePllSetting(1, 37, 0, 4, 32768, 0, 46), 46), 4, 4800},
        {"KT90 attenuated fundamental", Kt90Point(7, MakePllSetting(1, 37, 0, 4, 32768, 0, 46), 45), 4, 4800},
        {"KT90 doubled", Kt90Point(8, MakePllSetting(1, 37, 0, 4, 32768, 0, 50), 50), 4, 9600},
        {"KT90 doubled 4800.5", Kt90Point(9, MakePllSetting(1, 37, 1, 4, 33024, 0, 50), 50), 4, 4800.5},
        {"KT90 tripled", Kt90Point(10, MakePllSetting(1, 37, 0, 4, 32768, 0, 28), 28), 4, 14400},
        {"KT3 ignores a band byte", Kt90Point(11, MakePllSetting(1, 37, 0, 4, 32768, 0, 50), 50), 3, 4800},
        {"other models", Kt3Point(12, MakePllSetting(1, 31, 2, 4, 16384, 0, 0)), 2, 750},
    };
    // The 1e-9 MHz tolerance allows only floating-point rounding.
    for (const Case& c : cases)
        EXPECT_NEAR(EmulatedPointFrequency(c.record, c.model), c.mhz, 1e-9) << c.name;
}

// ---- Response table ----

TEST(EmulationTable, ReadsFiveNumberLinesWithEitherDecimalSeparator) {
    // Only lines with exactly five numbers whose frequency rises above the previous row are kept.
    // Comma decimals, CRLF endings and tabs are accepted, while the repeated 2.5, the lower 2.0
    // and the row with inf are all dropped.
    const auto table =
        TEmulationTable::FromText("    0,3000      0,0193   -112,1219      0,0026     -0,7528\r\n"
                                  "header line\r\n"
                                  "1 2 3 4\n"
                                  "1 2 3 4 5 6\n"
                                  "\n"
                                  "2.5\t-1.5 -2e1 0.5 -0.25\n"
                                  "2.5 9 9 9 9\n" // not above the previous frequency
                                  "2.0 9 9 9 9\n"
                                  "3 inf 0 0 0\n");
    // That leaves two rows, the comma-decimal one at 0.3 MHz and the tab-separated one at 2.5 MHz.
    ASSERT_EQ(table.Size(), 2u);
    const auto& rows = table.GetRows();
    EXPECT_DOUBLE_EQ(rows[0].Frequency, 0.3);
    EXPECT_DOUBLE_EQ(rows[0].LevelB, -112.1219);
    EXPECT_DOUBLE_EQ(rows[0].PhaseB, -0.7528);
    EXPECT_DOUBLE_EQ(rows[1].Frequency, 2.5);
    EXPECT_DOUBLE_EQ(rows[1].LevelB, -20);
}

TEST(EmulationTable, InterpolatesLevelsAndPhasesTheShortWay) {
    struct Case {
        const char* name;
        double phase1, phase2, f, levelA, phaseA;
    };
    const double pi = std::numbers::pi;
    // Outside the table the nearest end row is held. Levels are interpolated linearly: 125 MHz, a
    // quarter of the way from 100 to 200, gives -12.5 dB. Phases go the short way round, so 3.1 to
    // -3.1 passes through pi, and inputs many turns apart are first reduced, giving 0.1 and 0.3
    // and a midpoint of 0.2.
    const Case cases[] = {
        {"below the first row", 0.5, 1.0, 50, -10, 0.5},
        {"at the first row", 0.5, 1.0, 100, -10, 0.5},
        {"between", 0.5, 1.0, 125, -12.5, 0.625},
        {"at the last row", 0.5, 1.0, 200, -20, 1.0},
        {"above the last row", 0.5, 1.0, 1e6, -20, 1.0},
        {"across pi, not through 0", 3.1, -3.1, 150, -15, pi},
        {"across pi, a quarter of the way", 3.1, -3.1, 125, -12.5, 3.1 + 0.25 * (2 * pi - 6.2)},
        {"unwrapped phases many turns apart", 0.1 - 200 * pi, 0.3 + 400 * pi, 150, -15, 0.2},
    };
    for (const Case& c : cases) {
        // A fresh table is built for each case from that case's two phases.
        const EmulatedResponse r = TwoRowTable(c.phase1, c.phase2).Lookup(c.f);
        EXPECT_NEAR(r.LevelA, c.levelA, 1e-12) << c.name;
        // pi and -pi are the same phase.
        EXPECT_NEAR(std::remainder(r.PhaseA - c.phaseA, 2 * pi), 0, 1e-9) << c.name;
        EXPECT_LE(std::abs(r.PhaseA), pi) << c.name;
    }
}

TEST(EmulationTable, DegenerateTablesAnswerWithoutFailing) {
    // An empty table answers 0 dB, and a single row answers its own level at every frequency.
    EXPECT_EQ(TEmulationTable().Lookup(100).LevelA, 0);
    const auto single = TEmulationTable::FromText("100 -3 -4 1 2\n");
    for (double f : {50.0, 100.0, 150.0})
        EXPECT_EQ(single.Lookup(f).LevelA, -3) << f;
}

TEST(EmulationTable, BuiltInTableSpansTheKT90Range) {
    const auto table = TEmulationTable::FromResource();
    // At least 1000 rows running from 0.3 to 14000 MHz, with every level A between -40 and 0 dB.
    ASSERT_GE(table.Size(), 1000u);
    EXPECT_DOUBLE_EQ(table.GetRows().front().Frequency, 0.3);
    EXPECT_DOUBLE_EQ(table.GetRows().back().Frequency, 14000);
    for (const auto& row : table.GetRows()) {
        ASSERT_LT(row.LevelA, 0) << row.Frequency; // a passive device
        ASSERT_GT(row.LevelA, -40) << row.Frequency;
    }
}

// ---- Replies ----

TEST(EmulatorReplies, AnswerEachRecordWithItsCode) {
    // Model 4 with the two-row table. The records here are resync, temperature, settings and init,
    // and none of them is a point.
    TEmulator emulator(MakeOptions(4, nullptr, TwoRowTable(0, 0)));
    auto device = emulator.Open(0);
    TCmdRequest temperature;
    temperature.SetCode(cmd::Temperature);
    const std::vector<TCmdRequest> records = {MakeResyncRecord(0xBEEF), temperature,
                                              MakeSettingsRecord(kNoPresets, kNoPresets, true, true),
                                              MakeInitRecord()};
    const auto replies = Exchange(*device, records);
    ASSERT_EQ(replies.size(), records.size());
    EXPECT_EQ(replies[0].GetCode(), cmd::Resync);
    EXPECT_EQ(ReplyResyncToken(replies[0]), 0xBEEF);
    // The emulator reports a fixed 45 degrees; the settings and init replies carry only their
    // codes.
    EXPECT_EQ(ReplyTemperature(replies[1]), 45.0);
    for (std::size_t k = 2; k < replies.size(); ++k) {
        TCmdReply codeOnly;
        codeOnly.SetCode(records[k].GetCode());
        EXPECT_EQ(replies[k], codeOnly) << k;
    }
}

TEST(EmulatorReplies, PointValuesFollowTheTableWithNoiseOfTheBandwidth) {
    // A random source stuck at 0 gives the largest noise, +0.0025 / D.
    struct Case {
        int model;
        std::uint16_t ifbwCode;
        double divisor;
    };
    // The divisor belongs to the bandwidth the timing record selects, and the model decides which
    // table is used.
    const Case cases[] = {{4, IfbwCode(10000), 80},
                          {4, IfbwCode(10), 18546},
                          {3, IfbwCode(30000), 24},
                          {3, IfbwCode(3000), 124}};
    // 300 MHz lies halfway between the rows at 200 and 400 MHz, so level A is -15 dB and phase A
    // is 1.0.
    const PllSetting at300 = MakePllSetting(1, 37, 4, 4, 32768, 0, 46); // 4 x 32 x 37.5 / 16 = 300 MHz
    for (const Case& c : cases) {
        const auto table = TEmulationTable::FromText("200 -10 -20 0.5 0\n400 -20 -40 1.5 1\n");
        auto options = MakeOptions(c.model, nullptr, table);
        options.Random = [] { return 0; };
        TEmulator emulator(std::move(options));
        auto device = emulator.Open(0);
        const auto replies =
            Exchange(*device, {MakeTimingRecord(0, c.ifbwCode, false), Kt90Point(5, at300, 46)});
        ASSERT_EQ(replies.size(), 2u);
        const ReceiverPair p = ReplyReceivers(replies[1]);
        // -15 dB is an amplitude of 10^(-15/20), about 0.178, and with the random source at 0 the
        // noise is at its largest, 0.0025 divided by the case's divisor.
        const double a = std::pow(10.0, 0.05 * -15), noise = 0.0025 / c.divisor;
        EXPECT_EQ(replies[1].GetCode(), 5);
        EXPECT_FLOAT_EQ(p.ARe, static_cast<float>(a * std::cos(1.0) + noise)) << c.ifbwCode;
        EXPECT_FLOAT_EQ(p.AIm, static_cast<float>(a * std::sin(1.0) + noise)) << c.ifbwCode;
        // The reference receiver reads exactly 1 + 0i, so the A/R ratio equals A itself.
        EXPECT_EQ(p.RRe, 1.0f);
        EXPECT_EQ(p.RIm, 0.0f);
    }
}

TEST(EmulatorReplies, OtherModelsAnswerWithReceiverBAndRFurtherOn) {
    auto options = MakeOptions(2, nullptr, TwoRowTable(0.5, 0.5));
    options.Random = [] { return 0; };
    TEmulator emulator(std::move(options));
    auto device = emulator.Open(0);
    const auto replies = Exchange(*device, {Kt3Point(0, MakePllSetting(1, 31, 2, 4, 16384, 0, 0))});
    ASSERT_EQ(replies.size(), 1u);
    const TCmdReply& r = replies[0];
    // At 750 MHz, past the last row at 200 MHz, B is -40 dB with phase B 1, an amplitude of 0.01;
    // 80 is the divisor for the default bandwidth.
    const double noise = 0.0025 / 80, b = std::pow(10.0, 0.05 * -40); // 750 MHz: the last row
    EXPECT_FLOAT_EQ(r.GetF32(10), static_cast<float>(b * std::cos(1.0) + noise));
    EXPECT_FLOAT_EQ(r.GetF32(14), static_cast<float>(b * std::sin(1.0) + noise));
    // Receiver B's real and imaginary parts sit at offsets 10 and 14, and R's at 18 and 22.
    EXPECT_EQ(r.GetF32(18), 1.0f);
    EXPECT_EQ(r.GetF32(22), 0.0f);
}

TEST(EmulatorReplies, NoiseIsReproducibleFromTheSeed) {
    const auto run = [](unsigned seed) {
        auto options = MakeOptions(4, nullptr, TwoRowTable(0.5, 1.0));
        options.Random = SeededRandom(seed);
        TEmulator emulator(std::move(options));
        auto device = emulator.Open(0);
        std::vector<TCmdRequest> points;
        for (std::uint16_t k = 0; k < 20; ++k)
            points.push_back(Kt3Point(k, MakePllSetting(1, 31, 2, 4, 16384, 0, 0)));
        return Exchange(*device, points);
    };
    // The same seed must give identical replies byte for byte, and a different seed different
    // ones.
    const auto first = run(7), again = run(7), other = run(8);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // At the default bandwidth the noise stays within 0.0025/80, and the extra 1e-6 allows for
    // float rounding. Past the last row A is -20 dB with phase 1.
    const double bound = 0.0025 / 80 + 1e-6, a = std::pow(10.0, 0.05 * -20);
    for (const auto& reply : first)
        EXPECT_NEAR(ReplyReceivers(reply).ARe, a * std::cos(1.0), bound);
}

TEST(EmulatorReplies, WithoutATablePointsCarryTheCodeAlone) {
    // An empty text and a text with no five-number line both give an empty table.
    for (const char* text : {"", "no numbers here\n1 2 3\n"}) {
        TEmulator emulator(MakeOptions(4, nullptr, TEmulationTable::FromText(text)));
        auto device = emulator.Open(0);
        const auto replies = Exchange(*device, {Kt3Point(9, MakePllSetting(1, 31, 2, 4, 16384, 0, 0))});
        TCmdReply codeOnly;
        codeOnly.SetCode(9);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], codeOnly) << text;
    }
}

TEST(EmulatorReplies, LoadsTheBuiltInTableOnFirstOpen) {
    auto options = MakeOptions(4);
    TEmulator emulator(std::move(options));
    // The table stays empty until the first open loads the built-in one.
    EXPECT_TRUE(emulator.GetTable().Empty());
    auto device = emulator.Open(0);
    EXPECT_EQ(emulator.GetTable().Size(), TEmulationTable::FromResource().Size());
}

TEST(EmulatorReplies, ShortBuffersAndPartialRecords) {
    TEmulator emulator(MakeOptions(4, nullptr, TwoRowTable(0, 0)));
    auto device = emulator.Open(0);
    // A buffer one byte shorter than a record cannot take a reply, so the read fails rather than
    // truncating.
    std::array<std::uint8_t, 31> small{};
    EXPECT_EQ(device->BulkRead(small), std::nullopt);
    // A tail shorter than a record is not answered: one record in, one reply out.
    std::vector<std::uint8_t> bytes = Bytes({MakeResyncRecord(3)});
    // Adds 10 stray bytes after the resync record; they are not a whole record, so no reply is
    // produced for them.
    bytes.resize(bytes.size() + 10, 0xAB);
    EXPECT_TRUE(device->BulkWrite(bytes));
    std::array<std::uint8_t, 64> buffer{};
    EXPECT_EQ(device->BulkRead(buffer), std::optional<std::size_t>(32));
    // The resync token 3 shows up at byte 2 of the single 32-byte reply.
    EXPECT_EQ(buffer[2], 3);
}

// ---- Pacing ----

TEST(EmulatorPacing, SleepsWhenTheDebtPassesSixteenMilliseconds) {
    struct Case {
        const char* name;
        std::vector<TCmdRequest> head; // then `points` point records
        int points;
        std::vector<std::uint32_t> sleeps;
    };
    const auto timing = [](std::uint16_t delay, std::int32_t ifbw) {
        return MakeTimingRecord(delay, IfbwCode(ifbw), false);
    };
    // The sleeps in each case are the debt's whole milliseconds less one, after which the debt
    // starts again from zero. At 2 ms per record the debt reaches 18 ms at the ninth record and 17
    // ms are slept, so 21 records give two sleeps. At 10 Hz each of the 4 records owes 100 ms and
    // sleeps 99.
    const Case cases[] = {
        // 0.1 ms per record: past 16 ms at record 161, then 15 ms asleep; 1000 records sleep 90 ms.
        {"10 kHz, no delay", {}, 1000, {15, 15, 15, 15, 15, 15}},
        // 1 ms of bandwidth and 200 x 5 us of delay per record, the timing record included.
        {"1 kHz with 1 ms delay", {timing(200, 1000)}, 20, {17, 17}},
        {"10 Hz", {timing(0, 10)}, 3, {99, 99, 99, 99}},
        // 1 Hz is sent with exponent -1 and must pace at one second per record.
        {"1 Hz", {timing(0, 1)}, 1, {999, 999}},
        {"a repeated bandwidth keeps the debt", {timing(0, 10000)}, 160, {15}},
    };
    for (const Case& c : cases) {
        SleepLog log;
        TEmulator emulator(MakeOptions(4, &log, TwoRowTable(0, 0)));
        auto device = emulator.Open(0);
        std::vector<TCmdRequest> records = c.head;
        for (int k = 0; k < c.points; ++k)
            records.push_back(
                Kt3Point(static_cast<std::uint16_t>(k), MakePllSetting(1, 31, 2, 4, 16384, 0, 0)));
        EXPECT_EQ(Exchange(*device, records).size(), records.size()) << c.name;
        EXPECT_EQ(log.Get(), c.sleeps) << c.name;
    }
}

TEST(EmulatorPacing, BandwidthChangeStartsTheDebtAfresh) {
    SleepLog log;
    TEmulator emulator(MakeOptions(4, &log, TwoRowTable(0, 0)));
    auto device = emulator.Open(0);
    std::vector<TCmdRequest> records;
    // The init records are counted at the default 10 kHz, 0.1 ms each.
    for (std::uint16_t k = 0; k < 150; ++k) // 15 ms of debt at 10 kHz
        records.push_back(MakeInitRecord());
    // If the 15 ms were kept, the debt would pass 16 ms on this record and the single 19 ms sleep
    // expected below would not come out.
    records.push_back(MakeTimingRecord(0, IfbwCode(100), false)); // 10 ms, the 15 ms forgotten
    records.push_back(MakeInitRecord());                          // 20 ms
    Exchange(*device, records);
    EXPECT_EQ(log.Get(), (std::vector<std::uint32_t>{19}));
    EXPECT_EQ(emulator.GetEmulatedIfbw(), 100);
}

TEST(EmulatorPacing, AbortSuspendsPacingUntilAResyncPasses) {
    SleepLog log;
    TEmulator emulator(MakeOptions(4, &log, TwoRowTable(0, 0)));
    auto device = emulator.Open(0);
    // One record at 10 Hz owes 100 ms, so exactly one sleep of 99 follows.
    Exchange(*device, {MakeTimingRecord(0, IfbwCode(10), false)});
    ASSERT_EQ(log.Get().size(), 1u);

    // The abort wakes a reader that waits; with no new record it reads nothing rather than a stale reply.
    device->AbortPipe(UsbPipe::BulkOut);
    std::array<std::uint8_t, 32> buffer{};
    EXPECT_EQ(device->BulkRead(buffer), std::optional<std::size_t>(0));

    std::vector<TCmdRequest> unpaced(5, MakeInitRecord());
    Exchange(*device, unpaced);
    EXPECT_EQ(log.Get().size(), 1u);

    // The resync is paced again along with the init after it, at the 10 Hz still in force: two
    // more 99 ms sleeps, while the five records before it stayed free.
    Exchange(*device, {MakeResyncRecord(1), MakeInitRecord()});
    EXPECT_EQ(log.Get(), (std::vector<std::uint32_t>{99, 99, 99}));
}

TEST(EmulatorPacing, AbortsLeaveNoStaleReplyForTheNextReader) {
    TEmulator emulator(MakeOptions(4, nullptr, TwoRowTable(0, 0)));
    auto device = emulator.Open(0);
    // The reply to point 42 is read here, so the aborts that follow take place with no reply
    // waiting.
    Exchange(*device, {Kt3Point(42, MakePllSetting(1, 31, 2, 4, 16384, 0, 0))});
    // A stop aborts both pipes while nobody reads; a later connection must not see point 42 again.
    device->AbortPipe(UsbPipe::BulkOut);
    device->AbortPipe(UsbPipe::BulkIn);
    std::array<std::uint8_t, 32> buffer{};
    EXPECT_EQ(device->BulkRead(buffer), std::optional<std::size_t>(0));
    // The next exchange must get the reply to its own resync, token 5.
    const auto replies = Exchange(*device, {MakeResyncRecord(5)});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(ReplyResyncToken(replies[0]), 5);
}

// ---- IF bandwidth code ----

TEST(EmulatorIfbw, DecodesSignedExponentsAndSaturates) {
    constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::uint16_t code;
        std::int32_t hz;
    };
    // The high byte is a signed power of ten and the low byte the mantissa. For example 0x011E is
    // 30 × 10 = 300, 0xFF5A is 90 / 10 = 9 and 0xFF0F gives 15 / 10 = 1 after truncation, 0x80FF
    // gives 0, and any result past the int32 maximum, such as 3 × 10^9, saturates.
    const Case cases[] = {
        {0x030A, 10000},      {0x011E, 300},    {0x001E, 30},     {0x0000, 0}, {0xFF0A, 1},
        {0xFF5A, 9},          {0xFF0F, 1},      {0xFE64, 1},      {0x80FF, 0}, {0x7FFF, maxInt},
        {0x0901, 1000000000}, {0x0903, maxInt}, {0x08FF, maxInt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeIfbwCode(c.code), c.hz) << std::hex << c.code;

    // Encoding and then decoding returns each listed bandwidth unchanged, from 1 Hz up to 100 kHz.
    for (std::int32_t hz : {1, 2, 3, 7, 9, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000})
        EXPECT_EQ(DecodeIfbwCode(IfbwCode(hz)), hz) << hz;
}

} // namespace
} // namespace zorvat
