// The transport between the scanner and the instrument: claims one instrument, loads its DSP when it
// shows its boot identity, and runs two worker threads, the writer (queued command records to the
// bulk-out pipe) and the reader (bulk-in replies into a queue). Workers reach the UI thread only through
// posted calls; everything else here runs on the UI thread.
//
// What the scanner can rely on:
// - Events fire on the UI thread only. A worker's notice that arrives after a disconnect (or after a
//   reconnect) is dropped, so OnError / OnDisconnected fire once per connection.
// - DataHandler is called once for any number of replies that arrived since it last ran: it drains the
//   whole queue (TakeReplies, or LockReplies / Replies / ClearRepliesAndUnlock).
// - After Resync, no reply written by the instrument before it saw the token reaches the queue.
// - Disconnect (and destruction) return with both workers joined, even when a read was blocked.
#pragma once

#include "instrument/CmdRecords.h"
#include "instrument/DeviceDM.h"
#include "instrument/usb/UsbDevice.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"
#include "platform/Liveness.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace zorvat {

// What the transport needs to know of the instrument model (the device module's row).
struct TransportModel {
    int ModelIndex = 4;
    UsbIdentity Boot;
    UsbIdentity Running;
    std::string DspFirmwareName;
    std::string EzFirmwareName;
};

// The device module's row, with the maker's vendor ID as configured in place of the table's (models 1 to 4);
// without one those models match no device.
TransportModel MakeTransportModel(const TDevice& device, std::optional<std::uint16_t> makerVendorId);

inline constexpr std::size_t kMaxTransferBytes = 32768;

// Worker notices: which thread failed twice in a row.
enum class TransportFault { Reader = 1, Writer = 3 };

// Common part of the two workers: the thread, its lock and the Finished flag.
class TCustomThread {
public:
    TCustomThread(const TCustomThread&) = delete;
    TCustomThread& operator=(const TCustomThread&) = delete;
    virtual ~TCustomThread() = default;

    bool IsFinished() const { return Finished.load(); } // kept for the interface; unused
    // Waits until the thread has left Execute, repeating `wake` (an abort of its pipe) while it has not;
    // then joins it.
    void StopAndJoin(const std::function<void()>& wake);

    std::mutex Lock;

protected:
    TCustomThread(UsbDevice& device, std::function<void(TransportFault)> fault)
        : Device(device), OnFault(std::move(fault)) {}
    void Start() {
        Thread = std::jthread([this](std::stop_token st) {
            Execute(st);
            Finished.store(true);
        });
    }
    virtual void Execute(std::stop_token st) = 0;
    // Sleeps up to ms, returns early (false) when stop is requested.
    static bool SleepUnlessStopped(std::stop_token st, int ms);

    UsbDevice& Device;
    std::function<void(TransportFault)> OnFault;
    std::atomic<bool> Finished{false};
    std::jthread Thread; // last: destroyed (joined) first
};

class TInThread : public TCustomThread {
public:
    TInThread(UsbDevice& device, std::function<void(TransportFault)> fault,
              std::function<void()> dataWaiting);
    ~TInThread() override;

    // Under Lock: the next token (16-bit wrap), flushing on, queue emptied. Returns the token.
    std::uint16_t BeginFlush();

    // Guarded by Lock.
    TInQueue Replies;
    std::uint16_t ResyncCounter = 0;
    bool Flushing = false;

private:
    void Execute(std::stop_token st) override;
    // Frames the bytes of one read into replies and queues them; under Lock, so that a resync cannot
    // fall between the framing and the flushing filter.
    void Intake(std::span<const std::uint8_t> bytes);
    // While flushing: looks for the echo of the current token at any byte offset, so that neither a reply
    // kept from before the resync nor a framing lost to a short transfer can hide it. True when it came,
    // with the bytes after it in `after` and flushing ended.
    bool SeekEcho(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& after);

    std::function<void()> DataWaiting;
    // A reply cut by the end of a read; the next read completes it. While flushing it holds the tail that
    // may start the echo. Under Lock: the reader frames with it, BeginFlush drops it.
    std::vector<std::uint8_t> Partial;
    std::size_t FlushedBytes = 0; // dropped while flushing; for the resync's diagnostic note
};

class TOutThread : public TCustomThread {
public:
    TOutThread(UsbDevice& device, std::function<void(TransportFault)> fault);
    ~TOutThread() override;

    // Wakes the writer: sets WakeSignalled and notifies WakeCv. Several wakes before the writer looks
    // count once, as an auto-reset event's would.
    void Wake();

    // Guarded by Lock.
    TOutQueue Requests;
    // Bytes of the current buffer still to write. Only two threads touch it, and only these ways:
    // - the writer stores the size of each buffer it takes (under Lock) and counts each written chunk
    //   off it (without the lock: it never holds the lock while writing to the pipe);
    // - the UI thread stores 0 (under Lock, in Resync) to drop the rest of a block that is being written.
    // The writer reads it again before each chunk and before a retry, so a 0 ends the block after the
    // chunk in flight; a count-down that takes it below 0 after such a store also means nothing is left.
    // It is atomic because those two writes race. Everyone else only reads it (GetBytesPending).
    std::atomic<std::int64_t> BytesPending{0};

private:
    void Execute(std::stop_token st) override;

    std::condition_variable_any WakeCv;
    bool WakeSignalled = false; // guarded by Lock
    std::vector<std::uint8_t> OutBytes;
};

class TScannerThreads {
public:
    using Event = std::function<void(TScannerThreads& sender)>;

    // Worker notices and device changes are posted to `dispatcher` (the UI thread's).
    TScannerThreads(UsbBackend& backend, TransportModel model, Dispatcher& dispatcher);
    ~TScannerThreads();
    TScannerThreads(const TScannerThreads&) = delete;
    TScannerThreads& operator=(const TScannerThreads&) = delete;

    // Fired before a failure disconnect.
    Event OnError;
    Event DataHandler;
    Event OnConnected;
    // An instrument was found (boot or running identity).
    Event OnNotice;
    Event OnDisconnected;
    // Why an instrument that was found cannot be used (DSP or 8051 firmware missing or unreadable, a
    // failed download: a missing file is said once, each failed download once), why one that is there cannot
    // be opened or claimed (the backend's LastOpenFailure: access denied, busy, gone), or why none can be
    // found at all (ConfigurationProblem of the backend). For the user; the reasons for not opening are said
    // once each, not at every device change.
    std::function<void(TScannerThreads& sender, const std::string& message)> OnAttachError;

    enum class AttachResult { AlreadyConnected, NoDevice, Unusable, FirmwareSent, FirmwareFailed, Connected };
    AttachResult Attach();
    // Called on the UI thread when the backend reports a device change.
    void DeviceChanged();

    void Send(const TOutBlock& block);
    bool LockReplies();
    const TInQueue& Replies() const;
    void ClearRepliesAndUnlock();
    // Appends every queued reply to `into` and empties the queue; false when there was none.
    bool TakeReplies(TInQueue& into);

    void Resync();
    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data);
    std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                          std::span<std::uint8_t> buffer);
    void Disconnect();
    void Fail();
    void SetDataHandler(Event handler) { DataHandler = std::move(handler); }

    bool IsConnected() const { return Connected; }
    // "Ezusb-" + the claimed instance; empty when none is held.
    const std::string& GetDeviceName() const { return DeviceName; }
    std::int64_t GetBytesPending() const { return Writer ? Writer->BytesPending.load() : 0; }

private:
    bool OpenFreeInstance();
    bool MatchDeviceIds(UsbDevice& device) const;
    bool StartThreads();
    void StopThreads();
    void CloseDevice();
    void ReportAttachError(const std::string& message);
    // Said once per reason: an open or claim failure, or a configuration problem.
    void ReportOnce(const std::string& message);
    // Worker side: post to the UI thread, tagged with the connection it belongs to.
    void PostFault(const LiveToken& connection, TransportFault fault);
    void PostDataWaiting(const LiveToken& connection);

    UsbBackend& Backend;
    TransportModel Model;
    Dispatcher& UiDispatcher;
    // Its generation counts connections: a worker's notice carries the one it was started for.
    Liveness Life;
    // Device changes, posted to UiDispatcher; ended first when the threads go.
    UsbChangeSubscription DeviceChanges;

    std::string DeviceName;
    InstanceClaim InstanceMutex;
    std::unique_ptr<UsbDevice> ControlHandle;
    bool Connected = false;
    std::atomic<bool> DataNoticePending{false};
    // The last reason told to the user, so that a device change does not repeat it.
    std::string LastReported;
    // Why the last search found an instrument it could not open or claim; empty when none failed so.
    std::optional<UsbOpenFailure> OpenFailure;
    std::unique_ptr<TInThread> Reader;
    std::unique_ptr<TOutThread> Writer;
    std::unique_lock<std::mutex> ReplyLock; // held between LockReplies and ClearRepliesAndUnlock
};

} // namespace zorvat
