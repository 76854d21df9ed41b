#include "instrument/ScannerThreads.h"

#include "platform/Diagnostics.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zorvat {

namespace {

constexpr int kRetryDelayMs = 100;
constexpr auto kStopPollInterval = std::chrono::milliseconds(10);
constexpr std::string_view kArea = "usb";

} // namespace

TransportModel MakeTransportModel(const TDevice& device, std::optional<std::uint16_t> makerVendorId) {
    const ModelRecord& row = device.Record();
    const auto vendor = [&](std::uint16_t tableVendor) -> std::uint16_t {
        if (tableVendor != kMakerVendorId)
            return tableVendor;
        return makerVendorId.value_or(0); // no device reports vendor 0
    };
    TransportModel m;
    m.ModelIndex = device.ModelIndex;
    m.Boot = {vendor(row.BootVendorId), row.BootProductId, row.BootRelease};
    m.Running = {vendor(row.RunVendorId), row.RunProductId, row.RunRelease};
    m.DspFirmwareName = device.DspFirmwareName;
    m.EzFirmwareName = device.EzFirmwareName;
    return m;
}

// ---- TCustomThread ----

bool TCustomThread::SleepUnlessStopped(std::stop_token st, int ms) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, st, std::chrono::milliseconds(ms), [] { return false; });
    return !st.stop_requested();
}

void TCustomThread::StopAndJoin(const std::function<void()>& wake) {
    if (!Thread.joinable())
        return;
    Thread.request_stop();
    // One abort may miss a transfer that is about to start; repeat until the thread has left.
    while (!Finished.load()) {
        wake();
        std::this_thread::sleep_for(kStopPollInterval);
    }
    Thread.join();
}

// ---- TInThread ----

TInThread::TInThread(UsbDevice& device, std::function<void(TransportFault)> fault,
                     std::function<void()> dataWaiting)
    : TCustomThread(device, std::move(fault)), DataWaiting(std::move(dataWaiting)) {
    Partial.reserve(kCmdRecordSize);
    Start();
}

TInThread::~TInThread() {
    StopAndJoin([this] { Device.AbortPipe(UsbPipe::BulkIn); });
}

std::uint16_t TInThread::BeginFlush() {
    std::lock_guard lock(Lock);
    ++ResyncCounter; // wraps from 65535 to 0
    Flushing = true;
    Replies.clear();
    // A reply cut short before the resync is never completed: keeping it would frame every later reply
    // from its middle.
    Partial.clear();
    FlushedBytes = 0;
    return ResyncCounter;
}

bool TInThread::SeekEcho(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& after) {
    Partial.insert(Partial.end(), bytes.begin(), bytes.end());
    const std::array<std::uint8_t, 4> echo = {
        static_cast<std::uint8_t>(cmd::Resync & 0xFF), static_cast<std::uint8_t>(cmd::Resync >> 8),
        static_cast<std::uint8_t>(ResyncCounter & 0xFF), static_cast<std::uint8_t>(ResyncCounter >> 8)};
    const auto at = std::search(Partial.begin(), Partial.end(), echo.begin(), echo.end());
    if (at == Partial.end() || Partial.end() - at < static_cast<std::ptrdiff_t>(kCmdRecordSize)) {
        // Keep only what may still begin the echo.
        const auto keep = at != Partial.end()
                              ? Partial.end() - at
                              : std::min<std::ptrdiff_t>(std::ssize(Partial), kCmdRecordSize - 1);
        FlushedBytes += Partial.size() - static_cast<std::size_t>(keep);
        Partial.erase(Partial.begin(), Partial.end() - keep);
        return false;
    }
    FlushedBytes += static_cast<std::size_t>(at - Partial.begin());
    Diag(kArea, DiagLevel::Info,
         "Resynchronised at token " + std::to_string(ResyncCounter) + ", " + std::to_string(FlushedBytes) +
             " stale bytes dropped");
    FlushedBytes = 0;
    Flushing = false;
    // The echo itself is not queued; what follows it is framed from the echo on.
    after.assign(at + static_cast<std::ptrdiff_t>(kCmdRecordSize), Partial.end());
    Partial.clear();
    return true;
}

void TInThread::Intake(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(Lock);
    std::vector<std::uint8_t> afterEcho;
    if (Flushing) {
        if (!SeekEcho(bytes, afterEcho))
            return;
        bytes = afterEcho;
    }
    if (!Partial.empty()) {
        const std::size_t take = std::min(kCmdRecordSize - Partial.size(), bytes.size());
        Partial.insert(Partial.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (Partial.size() == kCmdRecordSize) {
            AppendReplies(Partial, Replies);
            Partial.clear();
        }
    }
    const std::size_t whole = bytes.size() / kCmdRecordSize * kCmdRecordSize;
    AppendReplies(bytes.first(whole), Replies);
    Partial.insert(Partial.end(), bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
}

void TInThread::Execute(std::stop_token st) {
    std::vector<std::uint8_t> buffer(kMaxTransferBytes);
    while (!st.stop_requested()) {
        auto count = Device.BulkRead(buffer);
        if (st.stop_requested())
            break;
        if (!count) {
            Diag(kArea, DiagLevel::Warning, "Bulk read failed; retrying once");
            if (!SleepUnlessStopped(st, kRetryDelayMs))
                break;
            count = Device.BulkRead(buffer);
            if (st.stop_requested())
                break;
            if (!count) {
                Diag(kArea, DiagLevel::Error, "Bulk read failed twice; the connection ends");
                OnFault(TransportFault::Reader);
                break;
            }
        }
        Intake(std::span<const std::uint8_t>(buffer).first(std::min(*count, buffer.size())));
        bool waiting;
        {
            std::lock_guard lock(Lock);
            waiting = !Replies.empty();
        }
        if (waiting && !st.stop_requested())
            DataWaiting();
    }
}

// ---- TOutThread ----

TOutThread::TOutThread(UsbDevice& device, std::function<void(TransportFault)> fault)
    : TCustomThread(device, std::move(fault)) {
    Start();
}

TOutThread::~TOutThread() {
    StopAndJoin([this] {
        Wake();
        Device.AbortPipe(UsbPipe::BulkOut);
    });
}

void TOutThread::Wake() {
    {
        std::lock_guard lock(Lock);
        WakeSignalled = true;
    }
    WakeCv.notify_one();
}

void TOutThread::Execute(std::stop_token st) {
    bool faultPosted = false;
    while (!st.stop_requested()) {
        {
            std::lock_guard lock(Lock);
            OutBytes.clear();
            for (const auto& r : Requests)
                OutBytes.insert(OutBytes.end(), r.Bytes.begin(), r.Bytes.end());
            Requests.clear();
            BytesPending.store(static_cast<std::int64_t>(OutBytes.size()));
        }
        if (st.stop_requested() || BytesPending.load() < 1) {
            std::unique_lock lock(Lock);
            WakeCv.wait(lock, st, [this] { return WakeSignalled; });
            WakeSignalled = false;
            continue;
        }
        std::size_t written = 0;
        while (!st.stop_requested()) {
            const std::int64_t pending = BytesPending.load();
            const std::size_t chunk = std::min({static_cast<std::size_t>(std::max<std::int64_t>(pending, 0)),
                                                kMaxTransferBytes, OutBytes.size() - written});
            if (chunk == 0)
                break;
            const auto bytes = std::span<const std::uint8_t>(OutBytes).subspan(written, chunk);
            bool ok = Device.BulkWrite(bytes);
            if (!ok)
                Diag(kArea, DiagLevel::Warning, "Bulk write failed; retrying once");
            // A write cut short by a resync (pending zeroed) is not retried: its data is stale.
            if (!ok && SleepUnlessStopped(st, kRetryDelayMs) && BytesPending.load() > 0) {
                ok = Device.BulkWrite(bytes);
                if (!ok) {
                    Diag(kArea, DiagLevel::Error,
                         "Bulk write failed twice; the rest of the block is dropped");
                    if (!faultPosted)
                        OnFault(TransportFault::Writer);
                    faultPosted = true;
                    break; // the rest of the buffer is dropped
                }
            }
            written += chunk;
            if (BytesPending.fetch_sub(static_cast<std::int64_t>(chunk)) - static_cast<std::int64_t>(chunk) <=
                0)
                break;
        }
    }
}

// ---- TScannerThreads ----

TScannerThreads::TScannerThreads(UsbBackend& backend, TransportModel model, Dispatcher& dispatcher)
    : Backend(backend), Model(std::move(model)), UiDispatcher(dispatcher) {
    DeviceChanges = Backend.SubscribeDeviceChange(UiDispatcher, [this, alive = Life.Watch()] {
        if (alive.Lives())
            DeviceChanged();
    });
}

TScannerThreads::~TScannerThreads() {
    DeviceChanges.Reset();
    Disconnect();
    CloseDevice();
}

void TScannerThreads::DeviceChanged() {
    if (!Connected)
        Attach();
}

bool TScannerThreads::MatchDeviceIds(UsbDevice& device) const {
    if (!device.IsAlive())
        return false;
    const auto id = device.ReadIdentity();
    return id && (*id == Model.Boot || *id == Model.Running);
}

bool TScannerThreads::OpenFreeInstance() {
    OpenFailure.reset();
    for (int n = 0; n < kUsbInstanceCount; ++n) {
        InstanceClaim lock(n);
        if (!lock.Held())
            continue; // another copy of the program holds this instance
        auto device = Backend.Open(n);
        if (!device) {
            // The first reason found is kept: the later instances are usually simply empty.
            if (auto failure = Backend.LastOpenFailure(); failure && !OpenFailure) {
                Diag(kArea, DiagLevel::Warning, DescribeUsbOpenFailure(*failure));
                OpenFailure = std::move(failure);
            }
            continue;
        }
        if (MatchDeviceIds(*device)) {
            InstanceMutex = std::move(lock);
            ControlHandle = std::move(device);
            DeviceName = "Ezusb-" + std::to_string(n);
            return true;
        }
    }
    return false;
}

void TScannerThreads::CloseDevice() {
    ControlHandle.reset();
    InstanceMutex.Release();
    DeviceName.clear();
}

void TScannerThreads::ReportAttachError(const std::string& message) {
    if (OnAttachError)
        OnAttachError(*this, message);
}

void TScannerThreads::ReportOnce(const std::string& message) {
    if (message == LastReported)
        return;
    LastReported = message;
    if (!message.empty())
        ReportAttachError(message);
}

TScannerThreads::AttachResult TScannerThreads::Attach() {
    if (Connected)
        return AttachResult::AlreadyConnected;
    if (!OpenFreeInstance()) {
        // Said once, not at every device change. A device that could not be opened says why first:
        // access denied looks like no instrument at all otherwise.
        const std::string problem = Backend.ConfigurationProblem();
        ReportOnce(OpenFailure ? DescribeUsbOpenFailure(*OpenFailure) : problem);
        return AttachResult::NoDevice;
    }
    const auto id = ControlHandle->IsAlive() ? ControlHandle->ReadIdentity() : std::nullopt;
    if (!id) {
        CloseDevice();
        return AttachResult::Unusable;
    }
    if (*id == Model.Boot) {
        if (OnNotice)
            OnNotice(*this);
        std::string missing;
        std::string error;
        try {
            if (Model.ModelIndex == kModelKT3 || Model.ModelIndex == kModelKT90)
                ControlHandle->DownloadDspFirmware(Model.DspFirmwareName);
            else
                ControlHandle->Download8051Firmware(Model.EzFirmwareName);
        } catch (const EFirmwareMissing& e) {
            missing = e.what();
        } catch (const EFirmwareError& e) {
            error = e.what();
        }
        // The instrument re-enumerates with its running identity after a good download; the device
        // change brings us back. After a failed one it keeps its boot identity and the next device change
        // (or connect) starts over.
        CloseDevice();
        if (!missing.empty()) {
            // Every device change would find the same files missing: said once.
            ReportOnce(missing);
            return AttachResult::FirmwareFailed;
        }
        if (!error.empty()) {
            LastReported.clear(); // a missing file found later is news again
            ReportAttachError(error);
            return AttachResult::FirmwareFailed;
        }
        return AttachResult::FirmwareSent;
    }
    if (*id == Model.Running) {
        if (OnNotice)
            OnNotice(*this);
        if (!StartThreads()) {
            CloseDevice();
            return AttachResult::Unusable;
        }
        Connected = true;
        LastReported.clear(); // a later failure is news again
        if (OnConnected)
            OnConnected(*this);
        return AttachResult::Connected;
    }
    CloseDevice();
    return AttachResult::Unusable;
}

void TScannerThreads::PostFault(const LiveToken& connection, TransportFault fault) {
    (void)fault; // both faults end the connection the same way
    UiDispatcher.Post([this, connection] {
        if (!connection.Lives())
            return;
        if (connection.Current() && Connected)
            Fail();
        else
            Diag(kArea, DiagLevel::Debug, "Fault notice of an earlier connection dropped");
    });
}

void TScannerThreads::PostDataWaiting(const LiveToken& connection) {
    // One notice at a time: the handler drains everything that arrived until it runs.
    if (DataNoticePending.exchange(true))
        return;
    UiDispatcher.Post([this, connection] {
        if (!connection.Lives())
            return;
        if (!connection.Current()) {
            Diag(kArea, DiagLevel::Debug, "Data notice of an earlier connection dropped");
            return;
        }
        DataNoticePending.store(false);
        if (Connected && DataHandler)
            DataHandler(*this);
    });
}

bool TScannerThreads::StartThreads() {
    // The workers' notices carry this connection; made here, on the UI thread.
    const LiveToken connection = Life.WatchConnection(Life.NewGeneration());
    DataNoticePending.store(false);
    auto fault = [this, connection](TransportFault f) { PostFault(connection, f); };
    try {
        Reader = std::make_unique<TInThread>(*ControlHandle, fault,
                                             [this, connection] { PostDataWaiting(connection); });
        Writer = std::make_unique<TOutThread>(*ControlHandle, fault);
    } catch (const std::system_error&) {
        StopThreads();
        return false;
    }
    return true;
}

void TScannerThreads::StopThreads() {
    Writer.reset(); // writer first: its destructor stops and joins it
    Reader.reset();
}

void TScannerThreads::Send(const TOutBlock& block) {
    if (!Connected || !Writer)
        return;
    {
        std::lock_guard lock(Writer->Lock);
        Writer->Requests.insert(Writer->Requests.end(), block.begin(), block.end());
    }
    Writer->Wake();
    // A zero sleep after each enqueue, as after each dequeue: on a busy single core the worker gets the
    // block at once instead of at the end of the UI thread's time slice.
    std::this_thread::yield();
}

bool TScannerThreads::LockReplies() {
    if (!Connected || !Reader || ReplyLock.owns_lock())
        return false;
    ReplyLock = std::unique_lock(Reader->Lock);
    if (Reader->Replies.empty()) {
        ReplyLock.unlock();
        return false;
    }
    return true;
}

const TInQueue& TScannerThreads::Replies() const {
    static const TInQueue empty;
    return Reader ? Reader->Replies : empty;
}

void TScannerThreads::ClearRepliesAndUnlock() {
    if (!ReplyLock.owns_lock())
        return;
    Reader->Replies.clear();
    ReplyLock.unlock();
    // Lets the reader, which may have been waiting for the lock with its next batch, queue it now.
    std::this_thread::yield();
}

bool TScannerThreads::TakeReplies(TInQueue& into) {
    if (!LockReplies())
        return false;
    into.insert(into.end(), Reader->Replies.begin(), Reader->Replies.end());
    ClearRepliesAndUnlock();
    return true;
}

void TScannerThreads::Resync() {
    if (!Connected)
        return;
    if (ReplyLock.owns_lock())
        ReplyLock.unlock();
    const std::uint16_t token = Reader->BeginFlush();
    Diag(kArea, DiagLevel::Info, "Resynchronising with token " + std::to_string(token));
    if (!ControlHandle->VendorOut(usbreq::Resync, token, 0, {})) {
        Diag(kArea, DiagLevel::Error, "The resynchronisation request failed; the connection ends");
        Fail();
        return;
    }
    {
        // No yield under the lock: the aborted write returns without it, and the writer takes the new
        // queue only after the lock is released anyway.
        std::lock_guard lock(Writer->Lock);
        Writer->BytesPending.store(0);
        ControlHandle->AbortPipe(UsbPipe::BulkOut);
        Writer->Requests.clear();
        Writer->Requests.push_back(MakeResyncRecord(token));
    }
    Writer->Wake();
    // As after Send: the resync record goes out before the UI thread carries on.
    std::this_thread::yield();
}

bool TScannerThreads::VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                  std::span<const std::uint8_t> data) {
    if (!Connected)
        return false;
    if (ControlHandle->VendorOut(request, value, index, data))
        return true;
    Fail();
    return false;
}

std::optional<std::size_t> TScannerThreads::VendorRead(std::uint8_t request, std::uint16_t value,
                                                       std::uint16_t index, std::span<std::uint8_t> buffer) {
    if (!Connected)
        return std::nullopt;
    if (auto moved = ControlHandle->VendorIn(request, value, index, buffer))
        return moved;
    Fail();
    return std::nullopt;
}

void TScannerThreads::Disconnect() {
    if (!Connected)
        return;
    // Cleared first, so a handler of OnDisconnected that calls back finds us disconnecting.
    Connected = false;
    Life.NewGeneration(); // notices still in flight belong to the old connection
    if (ReplyLock.owns_lock())
        ReplyLock.unlock();
    if (OnDisconnected)
        OnDisconnected(*this);
    StopThreads();
    CloseDevice();
}

void TScannerThreads::Fail() {
    if (!Connected)
        return;
    if (OnError)
        OnError(*this);
    Disconnect();
}

} // namespace zorvat
