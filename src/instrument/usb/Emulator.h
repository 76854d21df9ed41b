// The instrument of demo mode: a USB backend whose device answers the command records from a built-in
// response table (resource "Emulation"), paced in real time by IF bandwidth and settling delay.
#pragma once

#include "instrument/CmdRecords.h"
#include "instrument/DeviceDM.h"
#include "instrument/usb/UsbDevice.h"
#include "platform/AutoResetEvent.h"
#include "platform/Dispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace zorvat {

class TResourceFile;

// One row of the response table: frequency in MHz, levels in dB, phases in radians.
struct EmulationRow {
    double Frequency = 0;
    double LevelA = 0;
    double LevelB = 0;
    double PhaseA = 0;
    double PhaseB = 0;
};

struct EmulatedResponse {
    double LevelA = 0;
    double LevelB = 0;
    double PhaseA = 0;
    double PhaseB = 0;
};

// The measured device the emulator answers with: rows by ascending frequency.
class TEmulationTable {
public:
    // Every line that holds exactly five numbers (decimal point or comma) becomes a row; rows whose
    // frequency does not rise above the previous row's are left out, so lookups always find an interval.
    static TEmulationTable FromText(std::string_view text);
    // The table compiled into the program; empty when the resource is missing.
    static TEmulationTable FromResource();

    void AddLine(std::string_view line);
    bool Empty() const { return Rows.empty(); }
    std::size_t Size() const { return Rows.size(); }
    const std::vector<EmulationRow>& GetRows() const { return Rows; }

    // Levels linear in frequency, phases along the shorter way round (result in -pi .. pi); below the
    // first row and above the last the end rows' values.
    EmulatedResponse Lookup(double frequency) const;

private:
    static TEmulationTable FromLines(TResourceFile& file);

    std::vector<EmulationRow> Rows;
};

// Frequency in MHz that the signal synthesizer words of a point record produce (32 MHz reference). A
// reference divider of 0 reads as 750 MHz, and so does every record for models other than KT3 and KT90.
double EmulatedPointFrequency(const TCmdRequest& record, int modelIndex);

// Bandwidth in Hz of a timing record's IF bandwidth code: mantissa (low byte) x 10^exponent, the
// exponent (high byte) a signed byte because bandwidths of 1 to 9 Hz are sent with exponent -1.
// Truncated toward zero and saturated to the int range.
std::int32_t DecodeIfbwCode(std::uint16_t code);

// Divisor of the noise amplitude for an IF bandwidth: narrower bandwidths give quieter replies.
double NoiseDivisor(std::int32_t ifbw);

// Every instance opens the one emulated instrument, which shows its boot identity until a DSP firmware
// download, then its running one; one device-change notice follows the first open by AnnounceDelay.
// Writing and reading go in lock step, one record at a time: BulkWrite waits until the previous record's
// reply was read, BulkRead waits for the next record and gives exactly one 32-byte reply. The writer sleeps
// (through the sleeper) as the instrument would take to measure. AbortPipe wakes both waits and switches
// pacing off until a resync record passes; a read it wakes before a new record arrived gives 0 bytes.
// Vendor requests succeed and move nothing.
class TEmulator : public UsbBackend {
public:
    // A uniform pseudo-random integer 0 .. 32767.
    using RandomFunction = std::function<int()>;

    struct Options {
        int ModelIndex = kModelKT90;
        UsbIdentity BootIdentity;
        UsbIdentity RunningIdentity;
        Sleeper* Sleep = nullptr; // paces the writer thread; default: the process-wide sleeper
        RandomFunction Random;    // default: seeded from the system's entropy
        // Time from the first open to the device-change notice that makes the program attach again.
        std::chrono::milliseconds AnnounceDelay{1000};
        // Used in place of the built-in table (tests); may be empty.
        std::optional<TEmulationTable> Table;
    };

    explicit TEmulator(Options options);
    ~TEmulator() override;
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    // Instances 0..7 all lead to the one emulated instrument.
    std::unique_ptr<UsbDevice> Open(int instance) override;
    void SetDeviceChangeHandler(std::function<void()> handler) override;

    bool IsStarted() const { return Started.load(); }
    bool IsFirmwareLoaded() const { return FirmwareLoaded.load(); }
    std::int32_t GetEmulatedIfbw() const { return EmulatedIfbw.load(); }
    // Loaded by the first Open.
    const TEmulationTable& GetTable() const { return Table; }

    // The device's operations; every device that Open gives calls these.
    UsbIdentity Identity() const;
    void MarkFirmwareLoaded() { FirmwareLoaded.store(true); }
    bool WriteRecords(std::span<const std::uint8_t> bytes);
    std::optional<std::size_t> ReadReply(std::span<std::uint8_t> buffer);
    void Abort();

private:
    void Start();
    void Announce(std::stop_token stop);
    void PaceRecord(const TCmdRequest& record);
    TCmdReply BuildReply(const TCmdRequest& request);
    double Noise();

    Options Config;
    TEmulationTable Table;
    bool TableLoaded = false; // under StartMutex

    std::mutex StartMutex;
    std::atomic<bool> Started{false};
    std::atomic<bool> FirmwareLoaded{false};
    std::jthread Announcer;
    std::mutex AnnounceMutex;
    std::condition_variable_any AnnounceWake;

    std::mutex HandlerMutex; // held while the handler runs, so replacing it waits for that call
    std::function<void()> DeviceChangeHandler;

    AutoResetEvent WriteAllowed{true};
    AutoResetEvent ReplyReady{false};
    std::mutex RecordMutex;
    TCmdRequest LastRecord;
    std::uint64_t RecordsWritten = 0; // under RecordMutex
    std::uint64_t RecordsAnswered = 0;

    // Writer thread only, but for EmulatedIfbw, which the reader reads for the noise.
    std::atomic<std::int32_t> EmulatedIfbw{10000};
    std::int32_t EmulatedDelay = 0;
    double TimeDebt = 0;
    std::atomic<bool> AbortFlag{false};
};

// The emulator's options for the model the device module drives.
TEmulator::Options EmulatorOptionsFor(const TDevice& device);

} // namespace zorvat
