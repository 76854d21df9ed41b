/*
 * Emulates the instrument as a USB backend. Every device that Open returns forwards its calls to
 * the one TEmulator. A write stores each 32-byte record as LastRecord, sleeps as long as a
 * measurement would take, and signals ReplyReady. A read waits for that signal and builds the
 * reply from LastRecord: it decodes the synthesizer frequency, looks that frequency up in the
 * response table and adds noise scaled to the IF bandwidth. The read then sets WriteAllowed so the
 * next record may go. Start loads the table when none was given and starts the thread that sends
 * the single device-change notice.
 */
#include "instrument/usb/Emulator.h"

#include "instrument/ResourceFile.h"
#include "model/NumericUtils.h"
#include "platform/Diagnostics.h"
#include "platform/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace zorvat {

namespace {

// This is the reference frequency from which EmulatedPointFrequency derives the PFD frequency.
constexpr double kReferenceMHz = 32.0;
constexpr double kUnknownFrequencyMHz = 750.0;
// Debt below this is carried over: sleeping in small slices would make pacing as coarse as the timer.
constexpr double kSleepThresholdMs = 16.0;

// Only these two models have their synthesizer words decoded and their timing records paced, and
// their replies carry a single measured channel.
bool IsLvModel(int modelIndex) {
    return modelIndex == kModelKT3 || modelIndex == kModelKT90;
}

// Into -pi .. pi; fmod-based so that no table value, however large, makes it loop.
double WrapPhase(double x) {
    // Example: 4 wraps to 4 - 2pi, about -2.283, and -7 has an fmod of about -0.717, which already
    // lies in range.
    constexpr double twoPi = 2 * std::numbers::pi;
    double r = std::fmod(x, twoPi);
    if (r > std::numbers::pi)
        r -= twoPi;
    else if (r < -std::numbers::pi)
        r += twoPi;
    return r;
}

// The device holds only a reference, so the emulator must outlive every device it hands out.
class TEmulatedDevice : public UsbDevice {
public:
    explicit TEmulatedDevice(TEmulator& emulator) : Emulator(emulator) {}

    std::optional<UsbIdentity> ReadIdentity() override { return Emulator.Identity(); }
    bool IsAlive() override { return true; }
    std::optional<std::size_t> BulkRead(std::span<std::uint8_t> buffer) override {
        return Emulator.ReadReply(buffer);
    }
    bool BulkWrite(std::span<const std::uint8_t> bytes) override { return Emulator.WriteRecords(bytes); }
    void AbortPipe(UsbPipe) override { Emulator.Abort(); }
    // Memory, standby and the other vendor requests succeed and move nothing.
    bool VendorOut(std::uint8_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override {
        return true;
    }
    std::optional<std::size_t> VendorIn(std::uint8_t, std::uint16_t, std::uint16_t,
                                        std::span<std::uint8_t>) override {
        return 0;
    }
    // The file contents are ignored. Either download switches Identity to the running identity.
    void DownloadDspFirmware(const std::string&) override { Emulator.MarkFirmwareLoaded(); }
    void Download8051Firmware(const std::string&) override { Emulator.MarkFirmwareLoaded(); }

private:
    TEmulator& Emulator;
};

} // namespace

// ---- Response table ----

TEmulationTable TEmulationTable::FromLines(TResourceFile& file) {
    TEmulationTable table;
    std::string line;
    std::size_t skipped = 0;
    // Reading stops when ReadLine returns 0 or less.
    while (file.ReadLine(line) > 0) {
        const std::size_t rows = table.Rows.size();
        table.AddLine(line);
        // A line counts as skipped only when AddLine added no row and the line is not blank, so
        // empty lines go unreported.
        if (table.Rows.size() == rows && !TrimBlanks(line).empty())
            ++skipped;
    }
    if (skipped != 0) {
        Diag("files", DiagLevel::Debug,
             "Emulation table: " + std::to_string(skipped) +
                 " line(s) skipped (not five numbers, or a frequency that does not rise)");
    }
    return table;
}

TEmulationTable TEmulationTable::FromText(std::string_view text) {
    TResourceFile file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return FromLines(file);
}

TEmulationTable TEmulationTable::FromResource() {
    TResourceFile file("Emulation");
    return FromLines(file);
}

void TEmulationTable::AddLine(std::string_view line) {
    std::vector<double> v;
    ParseDoubleList(line, v);
    if (v.size() != 5)
        return;
    // A frequency equal to the previous row's is rejected as well. This keeps every interval in
    // Lookup wider than zero, so the division there is never by zero.
    if (!Rows.empty() && !(v[0] > Rows.back().Frequency))
        return;
    Rows.push_back({v[0], v[1], v[2], v[3], v[4]});
}

EmulatedResponse TEmulationTable::Lookup(double f) const {
    if (Rows.empty())
        return {};
    const auto endValues = [](const EmulationRow& r) {
        return EmulatedResponse{r.LevelA, r.LevelB, r.PhaseA, r.PhaseB};
    };
    // A NaN frequency fails the comparison and also takes the first row's values.
    if (Rows.size() == 1 || !(f > Rows.front().Frequency))
        return endValues(Rows.front());
    if (f > Rows.back().Frequency)
        return endValues(Rows.back());

    // The first row at or above f, from row 1 on.
    const auto above = std::lower_bound(Rows.begin() + 1, Rows.end() - 1, f,
                                        [](const EmulationRow& r, double x) { return r.Frequency < x; });
    // The search runs from row 1 to the row before the last. Because f lies above the first row
    // and at or below the last, above - 1 is always a valid row. When no searched row reaches f,
    // above is the last row.
    const EmulationRow& hi = *above;
    const EmulationRow& lo = *(above - 1);
    // Example: with rows at 100 and 200 MHz and LevelA of 0 and -10 dB, f = 150 gives t = 0.5 and
    // LevelA = -5.
    const double t = (f - lo.Frequency) / (hi.Frequency - lo.Frequency);
    // The difference is wrapped before scaling. From 3.0 to -3.0 the step becomes about 0.283
    // rather than -6, so t = 0.25 gives about 3.071 instead of 1.5.
    const auto phase = [t](double from, double to) { return WrapPhase(from + t * WrapPhase(to - from)); };
    return {lo.LevelA + (hi.LevelA - lo.LevelA) * t, lo.LevelB + (hi.LevelB - lo.LevelB) * t,
            phase(lo.PhaseA, hi.PhaseA), phase(lo.PhaseB, hi.PhaseB)};
}

// ---- Record decoding ----

double EmulatedPointFrequency(const TCmdRequest& record, int modelIndex) {
    const auto& r = record.Bytes;
    if (!IsLvModel(modelIndex))
        return kUnknownFrequencyMHz;
    // The divider is taken from bits 4 to 6 of byte 5. The integer part is the top bit of byte 6
    // joined with byte 7 shifted left, giving 0 to 511.
    const int refDivider = (r[5] >> 4) & 7;
    if (refDivider == 0)
        return kUnknownFrequencyMHz;
    const int nInt = (r[6] >> 7) | (r[7] << 1);
    // Bytes 9 and 8 form the upper 16 bits of a 24-bit fraction and byte 11 the lower 8, so
    // dividing by 2^24 gives 0 to just under 1.
    const std::uint32_t fraction = (static_cast<std::uint32_t>(r[8] | (r[9] << 8)) << 8) + r[11];
    const int prescaler = 1 << ((r[6] >> 2) & 3);
    const int outDivExp = (r[6] >> 4) & 7;
    // Example: divider 1, nInt 100, fraction 0, prescaler 1 and output exponent 2 give 100 x 32 /
    // 4 = 800 MHz.
    double f = prescaler * (nInt + fraction / 16777216.0) * (kReferenceMHz / refDivider) / (1 << outDivExp);
    if (modelIndex == kModelKT90) {
        // Byte 22 is compared with the band codes 50 and 28 of the synthesizer's signal path. Any
        // other value leaves the frequency unmultiplied.
        if (r[22] == 50)
            f *= 2;
        else if (r[22] == 28)
            f *= 3;
    }
    return f;
}

std::int32_t DecodeIfbwCode(std::uint16_t code) {
    // Examples: 0x031E gives 30 x 10^3 = 30000, and 0xFF1E gives exponent -1 and 30 / 10 = 3. A
    // mantissa of 0 gives 0.
    const int exponent = static_cast<std::int8_t>(code >> 8);
    const double mantissa = code & 0xFF;
    constexpr double maxInt = std::numeric_limits<std::int32_t>::max();
    double b = mantissa;
    // Multiplying stops once b passes the int maximum, and the return then saturates.
    for (int k = 0; k < exponent && b <= maxInt; ++k)
        b *= 10;
    for (int k = 0; k > exponent; --k)
        b /= 10; // division keeps 30 x 10^-1 at exactly 3
    return b >= maxInt ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(b);
}

double NoiseDivisor(std::int32_t ifbw) {
    switch (ifbw) {
    case 10:
        return 18546;
    case 30:
        return 5564;
    case 100:
        return 1236;
    case 300:
        return 432;
    case 1000:
        return 186;
    case 10000:
        return 80;
    case 30000:
        return 24;
    default:
        // Every bandwidth not listed, 0 and 3000 among them, gets 124.
        return 124;
    }
}

// ---- Emulator ----

TEmulator::Options EmulatorOptionsFor(const TDevice& device) {
    // The sleeper, random source, announce delay and table keep their defaults.
    TEmulator::Options o;
    o.ModelIndex = device.ModelIndex;
    o.BootIdentity = {device.GetBootVendorId(), device.GetBootProductId(), device.GetBootRelease()};
    o.RunningIdentity = {device.GetRunVendorId(), device.GetRunProductId(), device.GetRunRelease()};
    return o;
}

TEmulator::TEmulator(Options options) : Config(std::move(options)) {
    if (!Config.Random) {
        // Engine and distribution are captured by value in a mutable lambda, so their state
        // carries over from one call to the next.
        Config.Random = [engine = std::minstd_rand(std::random_device{}()),
                         dist = std::uniform_int_distribution<int>(0, 32767)]() mutable {
            return dist(engine);
        };
    }
    if (Config.Table) {
        // The table is moved out and the option reset, so Config keeps no second copy. TableLoaded
        // stops Start from replacing it with the resource, even when the given table is empty.
        Table = std::move(*Config.Table);
        Config.Table.reset();
        TableLoaded = true;
    }
}

TEmulator::~TEmulator() {
    // The thread is stopped and joined here because the members it uses, the condition variable
    // and the handler, are destroyed before the jthread member would join it.
    Announcer.request_stop();
    if (Announcer.joinable())
        Announcer.join();
}

std::unique_ptr<UsbDevice> TEmulator::Open(int instance) {
    // An instance out of range returns null and starts nothing.
    if (instance < 0 || instance >= kUsbInstanceCount)
        return nullptr;
    Start();
    return std::make_unique<TEmulatedDevice>(*this);
}

void TEmulator::Start() {
    // The flag is checked under the mutex, so concurrent first opens start exactly one announcer
    // thread.
    std::lock_guard lock(StartMutex);
    if (Started.load())
        return;
    if (!TableLoaded) {
        Table = TEmulationTable::FromResource();
        TableLoaded = true;
    }
    Announcer = std::jthread([this](std::stop_token stop) { Announce(stop); });
    Started.store(true);
}

void TEmulator::Announce(std::stop_token stop) {
    {
        std::unique_lock lock(AnnounceMutex);
        // The predicate is always false, so only the delay running out or a stop request ends the
        // wait. Spurious wake-ups simply wait again.
        AnnounceWake.wait_for(lock, stop, Config.AnnounceDelay, [] { return false; });
        if (stop.stop_requested())
            return;
    }
    std::lock_guard lock(HandlerMutex);
    if (DeviceChangeHandler)
        DeviceChangeHandler();
}

void TEmulator::SetDeviceChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(HandlerMutex);
    DeviceChangeHandler = std::move(handler);
}

UsbIdentity TEmulator::Identity() const {
    return FirmwareLoaded.load() ? Config.RunningIdentity : Config.BootIdentity;
}

bool TEmulator::WriteRecords(std::span<const std::uint8_t> bytes) {
    // A tail shorter than a record cannot be answered and is left out.
    for (std::size_t pos = 0; pos + kCmdRecordSize <= bytes.size(); pos += kCmdRecordSize) {
        // WriteAllowed starts set, so the first record passes at once. Each later record waits for
        // ReadReply or Abort to set it.
        WriteAllowed.Wait(AutoResetEvent::kInfinite);
        TCmdRequest record;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), kCmdRecordSize, record.Bytes.begin());
        {
            std::lock_guard lock(RecordMutex);
            // Only the newest record is kept, and the reader answers whichever record is stored
            // when it takes the lock.
            LastRecord = record;
            ++RecordsWritten;
        }
        // Pacing comes before ReplyReady is set, so the reader sees the reply only after the
        // measurement time has passed.
        PaceRecord(record);
        ReplyReady.Set();
    }
    return true;
}

void TEmulator::PaceRecord(const TCmdRequest& record) {
    const std::uint16_t code = record.GetCode();
    if (code == cmd::Timing && IsLvModel(Config.ModelIndex)) {
        // A timing record carries the settling delay at offset 2 and the IF bandwidth code at
        // offset 4. A changed bandwidth drops the debt built up under the old one.
        EmulatedDelay = record.GetU16(2);
        const std::int32_t b = DecodeIfbwCode(record.GetU16(4));
        if (b != EmulatedIfbw.load()) {
            EmulatedIfbw.store(b);
            TimeDebt = 0;
        }
    }
    const std::int32_t ifbw = EmulatedIfbw.load();
    // Example: at 100 Hz each record adds 10 ms and a delay of 200 adds 1 ms. The first record
    // leaves 11 ms owed. The second raises it to 22 ms, which sleeps 21 ms and clears the debt.
    TimeDebt += (ifbw >= 1 ? 1000.0 / ifbw : 0.0) + EmulatedDelay * 0.005;
    // The resync clears the abort flag before the check below, so the resync record itself is
    // paced again.
    if (code == cmd::Resync)
        AbortFlag.store(false);
    if (AbortFlag.load())
        TimeDebt = 0;
    if (TimeDebt > kSleepThresholdMs) {
        (Config.Sleep ? *Config.Sleep : GetSleeper())
            .Sleep(static_cast<std::uint32_t>(std::trunc(TimeDebt)) - 1);
        TimeDebt = 0;
    }
}

std::optional<std::size_t> TEmulator::ReadReply(std::span<std::uint8_t> buffer) {
    // A buffer that is too small returns at once, without waiting and without taking a record.
    if (buffer.size() < kCmdRecordSize)
        return std::nullopt;
    ReplyReady.Wait(AutoResetEvent::kInfinite);
    TCmdRequest request;
    {
        std::lock_guard lock(RecordMutex);
        // Woken by an abort with no record since the last reply: answering the old record again would
        // hand a stale reply to whoever reads next, so the read ends empty.
        if (RecordsAnswered == RecordsWritten)
            return 0;
        // The record is copied under the lock and the reply is built outside it, so a writer
        // storing the next record is not held up by the table lookup.
        request = LastRecord;
        RecordsAnswered = RecordsWritten;
    }
    const TCmdReply reply = BuildReply(request);
    std::copy(reply.Bytes.begin(), reply.Bytes.end(), buffer.begin());
    WriteAllowed.Set();
    return kCmdRecordSize;
}

TCmdReply TEmulator::BuildReply(const TCmdRequest& request) {
    TCmdReply reply;
    const std::uint16_t code = request.GetCode();
    reply.SetCode(code);
    if (code == cmd::Resync) {
        // A resync echoes its 16-bit value. A temperature reply carries a fixed byte. Codes at or
        // above FirstControl, and every code while the table is empty, get only the echoed code.
        reply.PutU16(2, request.GetU16(2));
    } else if (code == cmd::Temperature) {
        reply.PutU8(2, 45); // 45.0 degrees
    } else if (code < cmd::FirstControl && !Table.Empty()) {
        const EmulatedResponse r = Table.Lookup(EmulatedPointFrequency(request, Config.ModelIndex));
        // The level in dB becomes an amplitude through 10^(L/20). For example, -20 dB gives 0.1,
        // sent as real and imaginary floats at offsets 2 and 6.
        const double a = std::pow(10.0, 0.05 * r.LevelA);
        reply.PutF32(2, static_cast<float>(a * std::cos(r.PhaseA) + Noise()));
        reply.PutF32(6, static_cast<float>(a * std::sin(r.PhaseA) + Noise()));
        if (IsLvModel(Config.ModelIndex)) {
            reply.PutF32(10, 1.0f);
            reply.PutF32(14, 0.0f);
        } else {
            const double b = std::pow(10.0, 0.05 * r.LevelB);
            reply.PutF32(10, static_cast<float>(b * std::cos(r.PhaseB) + Noise()));
            reply.PutF32(14, static_cast<float>(b * std::sin(r.PhaseB) + Noise()));
            // Other models carry a second channel at offsets 10 and 14, and the 1, 0 pair moves to
            // 18 and 22.
            reply.PutF32(18, 1.0f);
            reply.PutF32(22, 0.0f);
        }
    }
    return reply;
}

double TEmulator::Noise() {
    const int r = Config.Random();
    // r from 0 to 32767 maps to -0.5 .. 0.5. At 10000 Hz, whose divisor is 80, the noise stays
    // within about 3.1e-5.
    return (0.5 - r / 32767.0) * 0.005 / NoiseDivisor(EmulatedIfbw.load());
}

void TEmulator::Abort() {
    // The flag is set before both events, so a writer woken here already finds pacing switched
    // off.
    AbortFlag.store(true);
    WriteAllowed.Set();
    ReplyReady.Set();
}

} // namespace zorvat
