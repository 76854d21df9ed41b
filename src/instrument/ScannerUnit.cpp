// The scanner's connection to the instrument, its sweep state machine and standby.
#include "instrument/ScannerUnit.h"

#include "instrument/DeviceDM.h"
#include "instrument/usb/LibUsbBackend.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/Diagnostics.h"
#include "platform/Dispatcher.h"

#include <algorithm>

namespace zorvat {

namespace {

// The area tag that every diagnostic note written from this file is filed under.
constexpr std::string_view kArea = "scanner";

// The calibrator used when none is set. Every correction leaves both values untouched, adjusting
// is never busy and ReadEeprom does nothing, so the scanner can call Calibrator without a null
// check.
class TNoCalibration final : public IScannerCalibrator {
public:
    void ApplySystemCorrection(int, TComplex&, TComplex&, int, double) override {}
    void ApplyUserCorrection(int, TComplex&, TComplex&, int, double) override {}
    void ApplyResponseCorrection(int, TComplex&, TComplex&, int, TComplex&, int, double) override {}
    bool IsAdjustBusy() const override { return false; }
    void ReadEeprom() override {}
};

// The transport threads behind the scanner's link interface.
class TThreadsLink final : public IScannerLink {
public:
    // Each transport event is forwarded to the link event of the same role. The lambdas look that
    // event up when they fire, so a handler the scanner sets later, such as DataHandler after
    // connecting, takes effect without rewiring.
    TThreadsLink(UsbBackend& backend, TransportModel model, Dispatcher& dispatcher)
        : Threads(backend, std::move(model), dispatcher) {
        Threads.OnConnected = [this](TScannerThreads&) { Fire(OnConnected); };
        Threads.OnDisconnected = [this](TScannerThreads&) { Fire(OnDisconnected); };
        Threads.OnNotice = [this](TScannerThreads&) { Fire(OnNotice); };
        Threads.SetDataHandler([this](TScannerThreads&) { Fire(DataHandler); });
        // The sender is dropped: the link interface's OnAttachError takes only the message, and an
        // unset handler swallows it.
        Threads.OnAttachError = [this](TScannerThreads&, const std::string& message) {
            if (OnAttachError)
                OnAttachError(message);
        };
    }

    void Attach() override { Threads.Attach(); }
    void Disconnect() override { Threads.Disconnect(); }
    bool IsConnected() const override { return Threads.IsConnected(); }
    void Send(const TOutBlock& block) override { Threads.Send(block); }
    bool TakeReplies(TInQueue& into) override { return Threads.TakeReplies(into); }
    void Resync() override { Threads.Resync(); }
    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data) override {
        return Threads.VendorWrite(request, value, index, data);
    }
    std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                          std::span<std::uint8_t> buffer) override {
        return Threads.VendorRead(request, value, index, buffer);
    }

private:
    // Calls only an event that is set, so an event the scanner has not hooked yet, or has cleared
    // on disconnect, is skipped.
    static void Fire(const Event& e) {
        if (e)
            e();
    }

    // The link owns the transport, so destroying the link destroys it.
    TScannerThreads Threads;
};

std::unique_ptr<IScannerLink> MakeDefaultLink() {
    UsbBackend* backend = GetUsbBackend();
    // Without a USB backend or a device row there is no link, and Connect gives up quietly.
    if (backend == nullptr || Device == nullptr)
        return nullptr;
    // The emulator shows the identities of the model table as they stand.
    const std::optional<std::uint16_t> vendor =
        Device->Emulated ? std::optional<std::uint16_t>(kMakerVendorId) : ReadUsbVendorIdSetting();
    // An emulated device gets kMakerVendorId. A real one gets the configured vendor setting, and
    // without one models 1 to 4 match no device.
    return MakeThreadsLink(*backend, MakeTransportModel(*Device, vendor), GetDispatcher());
}

// Only these two models are asked for standby, read their EEPROM on connecting and rebuild the
// scan list then.
bool IsSynthesizerModel() {
    return Device != nullptr && (Device->ModelIndex == kModelKT3 || Device->ModelIndex == kModelKT90);
}

bool IsEmulated() {
    return Device != nullptr && Device->Emulated;
}

} // namespace

// A single function-local instance, shared by every scanner that has no calibrator of its own.
IScannerCalibrator& NoCalibration() {
    static TNoCalibration none;
    return none;
}

std::unique_ptr<IScannerLink> MakeThreadsLink(UsbBackend& backend, TransportModel model,
                                              Dispatcher& dispatcher) {
    return std::make_unique<TThreadsLink>(backend, std::move(model), dispatcher);
}

ScannerPtr MakeScanner(TObject* owner) {
    // ScannerPtr holds a ScannerControl, so the deleter casts back to TScanner before Free.
    return ScannerPtr(Create<TScanner>(owner), [](ScannerControl* s) { Free(static_cast<TScanner*>(s)); });
}

TScanner* GetScanner() {
    // Null when there is no scanner module or its scanner is not a TScanner.
    return ScannerModule != nullptr ? dynamic_cast<TScanner*>(ScannerModule->GetScanner()) : nullptr;
}

// ---- Life ----

TScanner::TScanner(TObject* owner) : TFContainer(owner), Calibrator(&NoCalibration()) {
    // One-record blocks that are reused for every send. Record 0 is rewritten just before each
    // Send.
    InitBlock = MakeOutBlock(1);
    ArmBlock = MakeOutBlock(1);
    ReferenceBlock = MakeOutBlock(1);
    // Room for as many replies as one transfer can carry, kMaxTransferBytes / kCmdRecordSize.
    ReplyCopy.reserve(kMaxTransferBytes / kCmdRecordSize);
}

TScanner::~TScanner() = default;

// The order matters. Disconnect fires DeviceDisconnected while the link is whole; ending Life then
// makes every pause still queued by AfterPause see its connection dead and do nothing; the scan
// list goes before the container frees its children.
void TScanner::BeforeDestruction() {
    Disconnect();
    Life.End();
    ScanList.clear();
    TFContainer::BeforeDestruction();
}

void TScanner::Remove(TFObject* child) {
    TFContainer::Remove(child);
    // A freed range must not stay in the scan list: its block would be sent and its replies stored into
    // freed points.
    const auto stale = [child](const TScanItem& item) { return item.Range == child; };
    // A child that is not in the scan list needs nothing more.
    if (std::none_of(ScanList.begin(), ScanList.end(), stale))
        return;
    if (State != kStateIdle)
        StopSweep();
    // The generation is bumped even when idle, so a skip loop that is running sees its sweep as
    // gone.
    ++SweepGeneration;
    ScanList.erase(std::remove_if(ScanList.begin(), ScanList.end(), stale), ScanList.end());
    std::erase(EmptyRanges, child);
    // CurrentItem is set back to 0 when erasing left it pointing past the shortened list.
    if (!CurrentItemValid())
        CurrentItem = 0;
}

void TScanner::SetCalibrator(IScannerCalibrator* calibrator) {
    // Null restores the no-op calibrator, so Calibrator never holds null.
    Calibrator = calibrator != nullptr ? calibrator : &NoCalibration();
}

// ---- Connection ----

void TScanner::Connect() {
    // The link is made once and kept. A later Connect only attaches again, reusing the hooks set
    // here.
    if (!Link) {
        Link = MakeLink ? MakeLink() : MakeDefaultLink();
        if (!Link)
            return;
        // OnDisconnected and DataHandler are hooked later, in DeviceConnected and ConnectFinish,
        // not here.
        Link->OnConnected = [this] { DeviceConnected(); };
        Link->OnNotice = [this] { DeviceNotice(); };
        Link->OnAttachError = [this](const std::string& message) {
            if (OnLinkError)
                OnLinkError(this, message);
        };
    }
    Link->Attach();
}

void TScanner::Disconnect() {
    if (Link) {
        Link->Disconnect(); // fires DeviceDisconnected while the link is still whole
        Link.reset();
    }
    // Cleared even when there was no link, so Send and the sweep calls do nothing afterwards.
    Connected = false;
}

void TScanner::DeviceNotice() {
    if (OnNotice)
        OnNotice(this);
}

void TScanner::DeviceConnected() {
    // Hooked only now, so a disconnect notice can reach the scanner only for a connection it has
    // seen start.
    Link->OnDisconnected = [this] { DeviceDisconnected(); };
    Connected = true;
    // A new generation makes pauses still queued from an earlier connection drop their steps.
    Life.NewGeneration();
    Resync();
    // Connected is checked again after Resync and ReadEeprom, so no later step runs once the
    // connection has ended.
    if (!Connected)
        return;
    if (IsSynthesizerModel()) {
        Calibrator->ReadEeprom();
        if (!Connected)
            return;
        RebuildScanList();
    }
    // The instrument needs time after its start before it takes standby and init requests.
    AfterPause(kConnectSettleMs, [](TScanner& s) { s.ConnectAfterSettle(); });
}

void TScanner::ConnectAfterSettle() {
    // An instrument found in standby is first taken out of it; init is sent only after the leave
    // pause, through SetStandby's `then`.
    if (QueryStandby())
        SetStandby(false, [this] { SendInitCommand(); });
    else
        SendInitCommand();
}

void TScanner::SendInitCommand() {
    // The emulator takes no init record, so the connection finishes at once, without the command
    // pause.
    if (IsEmulated()) {
        ConnectFinish();
        return;
    }
    InitBlock[0] = MakeInitRecord();
    Send(InitBlock);
    AfterPause(kCommandPauseMs, [](TScanner& s) { s.ConnectFinish(); });
}

void TScanner::ConnectFinish() {
    if (!Connected)
        return;
    // HandleReplies is hooked only after the settle and init pauses, and only while still
    // connected.
    Link->DataHandler = [this] { HandleReplies(); };
    if (OnConnected)
        OnConnected(this);
}

// Clears the link hooks so later notices do nothing, and bumps the sweep generation. It sets idle
// without a Resync, since there is no instrument left to resynchronise.
void TScanner::DeviceDisconnected() {
    if (Link) {
        Link->OnDisconnected = nullptr;
        Link->DataHandler = nullptr;
    }
    Connected = false;
    ++SweepGeneration;
    // No sweep runs without an instrument; the next start begins from idle.
    SetState(kStateIdle);
    if (OnDisconnected)
        OnDisconnected(this);
}

void TScanner::AfterPause(std::uint32_t ms, std::function<void(TScanner&)> step) {
    // The step runs only if the scanner's Life has not ended and the connection it was queued
    // under is still the current one. A step from an earlier connection is dropped with a debug
    // note.
    GetDispatcher().PostDelayed(ms, [this, connection = Life.WatchConnection(), step = std::move(step)] {
        if (!connection.Lives())
            return;
        if (Connected && connection.Current())
            step(*this);
        else
            Diag(kArea, DiagLevel::Debug, "A pause of an earlier connection ended; its step is dropped");
    });
}

void TScanner::Send(const TOutBlock& block) {
    // Dropped silently when not connected.
    if (Connected && Link)
        Link->Send(block);
}

void TScanner::Resync() {
    if (Connected && Link) {
        Diag(kArea, DiagLevel::Debug, "Resynchronising the link");
        Link->Resync();
    }
}

bool TScanner::Attenuator20dB() const {
    // False when there is no scanner module.
    return ScannerModule != nullptr && ScannerModule->Attenuator20dB;
}

// ---- Sweep control ----

void TScanner::SetState(int state) {
    // No event for a state that does not change. The event gets the previous state, while State
    // already holds the new one.
    if (state == State)
        return;
    const int previous = State;
    State = state;
    if (OnStatusChange)
        OnStatusChange(this, previous);
}

bool TScanner::IsItemEmpty(int n) const {
    // Bounds-checked: an index outside the list is not empty, it is false.
    return n >= 0 && n < ScanListCount(ScanList) && ScanList[static_cast<std::size_t>(n)].Requests.empty();
}

bool TScanner::HasNoPoints(const TRange& range) const {
    // Only the first item for the range counts; a range that is not in the list gives false.
    for (int n = 0; n < ScanListCount(ScanList); ++n)
        if (ScanList[static_cast<std::size_t>(n)].Range == &range)
            return IsItemEmpty(n);
    return false;
}

void TScanner::SkipEmptyItem(TScanItem& item, std::uint64_t generation) {
    if (item.Range == nullptr)
        return;
    TRange& range = *item.Range;
    Diag(kArea, DiagLevel::Info, "A range with nothing to send is skipped");
    // Swept with no points: the sweep-complete bookkeeping runs once, whatever the averaging says, so
    // that an empty range can never hold the scan.
    range.CompleteSweep(0);
    // A power-sensor sweep whose point fell outside the range starts over at point 0, as at its end.
    if (SweepStillCurrent(generation) && range.GetPowerSensorSweep() && range.GetPowerSensorPoint() != 0) {
        range.SetPowerSensorPoint(0);
        // The rebuilt requests are not sent in this pass, because the caller's loop moves on to
        // the next item. They go with the next start of this item.
        BuildItemRequests(item);
    }
}

// Returns the first index at or after n that has requests, or the list's count when none is left,
// or nothing when the sweep changed while skipping. For example, with items empty, empty, 3
// requests and n = 0, it returns 2, and CurrentItem was 1 during the last skip.
std::optional<int> TScanner::SkipEmptyItems(int n) {
    const std::uint64_t generation = SweepGeneration;
    for (; n < ScanListCount(ScanList); ++n) {
        TScanItem& item = ScanListItem(ScanList, n);
        if (!item.Requests.empty())
            return n;
        CurrentItem = n;
        SkipEmptyItem(item, generation);
        if (!SweepStillCurrent(generation))
            return std::nullopt;
    }
    return n;
}

void TScanner::StartItem(int n) {
    if (!Connected)
        return;
    // An index past the end wraps to item 0 unless the list is empty. For example, with 3 items, n
    // = 3 starts item 0.
    if (n < 0 || n >= ScanListCount(ScanList)) {
        if (ScanList.empty()) {
            StopSweep();
            return;
        }
        n = 0;
    }
    if (Standby && IsSynthesizerModel()) {
        StopSweep(); // an instrument in (or going into) standby takes no block
        return;
    }
    // A new generation for this start, so the skip loop can tell whether something stopped it.
    ++SweepGeneration;
    const std::optional<int> item = SkipEmptyItems(n);
    if (!item)
        return;
    if (*item < ScanListCount(ScanList)) {
        CurrentItem = *item;
        Send(ScanListItem(ScanList, *item).Requests);
        SetState(kStateSweeping);
        return;
    }
    const bool anyToSend =
        std::any_of(ScanList.begin(), ScanList.end(), [](const TScanItem& i) { return !i.Requests.empty(); });
    if (!anyToSend) {
        // Nothing to sweep at all: no sweeping state, and no sweep end that a continuous sweep would
        // answer with the next start at once.
        StopSweep();
        return;
    }
    // The items left had nothing to send: the sweep ends here, as at the last item's end.
    State = kStateIdle;
    if (OnSweepEnd)
        OnSweepEnd(this);
}

// Always starts from item 0. The arm record is sent before the item's requests, and the state is
// armed, not sweeping.
void TScanner::StartTriggered() {
    if (!Connected)
        return;
    if (ScanList.empty() || (Standby && IsSynthesizerModel())) {
        StopSweep();
        return;
    }
    ++SweepGeneration;
    const std::optional<int> item = SkipEmptyItems(0);
    if (!item)
        return;
    if (*item >= ScanListCount(ScanList)) {
        StopSweep(); // nothing to send: not armed
        return;
    }
    ArmBlock[0] = MakeArmRecord();
    Send(ArmBlock);
    CurrentItem = *item;
    Send(ScanListItem(ScanList, *item).Requests);
    SetState(kStateArmed);
}

void TScanner::StopSweep() {
    // An armed instrument holds item 0 queued: it is resynchronised too, so a later trigger runs nothing.
    if (Connected && State != kStateIdle) {
        ++SweepGeneration;
        Resync();
    }
    SetState(kStateIdle);
}

void TScanner::Abort() {
    // Unlike StopSweep, Abort resynchronises even from idle.
    if (Connected) {
        ++SweepGeneration;
        Resync();
    }
    SetState(kStateIdle);
}

void TScanner::SetReferenceSource(bool external) {
    if (!Connected)
        return;
    ReferenceBlock[0] = MakeReferenceRecord(external);
    Send(ReferenceBlock);
}

int TScanner::RestartAveraging() {
    // Resets the average count of every child that is a TRange and returns how many there were.
    // Other children are skipped.
    int ranges = 0;
    for (std::int32_t k = 0; k < GetCount(); ++k) {
        if (auto* range = dynamic_cast<TRange*>(GetItem(k))) {
            range->SetAverageCount(0);
            ++ranges;
        }
    }
    return ranges;
}

// ---- Standby ----

namespace {
// Vendor request 18: value 0 asks, 1 enters standby, 2 leaves it; one byte back, 1 standby, 0 running.
constexpr std::uint16_t kStandbyQuery = 0;
constexpr std::uint16_t kStandbyEnter = 1;
constexpr std::uint16_t kStandbyLeave = 2;

// The state the instrument reports; nothing unless exactly one byte of 0 or 1 came back.
std::optional<bool> StandbyRequest(IScannerLink& link, std::uint16_t value) {
    // The answer is zeroed first, and it only counts when the read moved exactly one byte.
    std::array<std::uint8_t, 1> answer{};
    const auto moved = link.VendorRead(usbreq::Standby, value, 0, answer);
    // A failed read, a wrong length or a byte above 1, such as 2, gives nothing.
    if (!moved || *moved != 1 || answer[0] > 1)
        return std::nullopt;
    return answer[0] == 1;
}
} // namespace

bool TScanner::QueryStandby() {
    // Non-synthesizer models and a missing connection always report not in standby.
    if (!Connected || !IsSynthesizerModel())
        return false;
    if (IsEmulated())
        return Standby;
    // A failed query keeps the last known Standby. The emulator only ever reports that cached
    // value.
    if (const auto state = StandbyRequest(*Link, kStandbyQuery))
        Standby = *state;
    return Standby;
}

void TScanner::SetStandby(bool on, std::function<void()> then) {
    if (!Connected || !IsSynthesizerModel())
        return;
    if (on)
        StopSweep();
    // The emulator takes the requested state as the result, since no request is sent.
    std::optional<bool> result = on;
    if (!IsEmulated()) {
        result = StandbyRequest(*Link, on ? kStandbyEnter : kStandbyLeave);
        // Connected is checked after the vendor request, so nothing more runs once the connection
        // has ended.
        if (!Connected)
            return;
    }
    // Going into standby counts at once: a start during the pause would send a block to an instrument
    // that is falling asleep. Coming out of it counts only once the instrument has had its time.
    if (on) {
        // A failed request leaves Standby unchanged, but the status event still fires.
        if (result)
            Standby = *result;
        if (OnStatusChange)
            OnStatusChange(this, State);
    }
    // `then` runs only if the pause's step runs, so a disconnect during the pause drops it.
    // ConnectAfterSettle's init is then never sent.
    AfterPause(kCommandPauseMs, [on, result, then = std::move(then)](TScanner& s) {
        if (!on) {
            if (result)
                s.Standby = *result;
            if (s.OnStatusChange)
                s.OnStatusChange(&s, s.State);
        }
        if (then)
            then();
    });
}

// ---- Instrument memory ----

std::size_t TScanner::ReadDeviceMemory(std::uint32_t address, std::size_t length, std::uint8_t* buffer) {
    if (!Connected || buffer == nullptr)
        return 0;
    // At most 4096 bytes per request. The address is split across the request: 0x00123456 becomes
    // value 0x3456 and index 0x0012.
    length = std::min<std::size_t>(length, 4096);
    const auto moved = Link->VendorRead(usbreq::ReadMemory, static_cast<std::uint16_t>(address & 0xFFFF),
                                        static_cast<std::uint16_t>(address >> 16), std::span(buffer, length));
    // A failed read counts as 0 bytes.
    return moved.value_or(0);
}

bool TScanner::WriteDeviceMemory(std::uint32_t address, std::size_t length, const std::uint8_t* data) {
    if (!Connected || data == nullptr)
        return false;
    length = std::min<std::size_t>(length, 4096);
    // Longer data is cut to 4096 bytes, and the result tells only of those.
    return Link->VendorWrite(usbreq::WriteMemory, static_cast<std::uint16_t>(address & 0xFFFF),
                             static_cast<std::uint16_t>(address >> 16), std::span(data, length));
}

void LinkToGlobalScanner(TScannerModuleLink& link) {
    // Each hook looks up the global scanner when it is called, not once here. ScanItemOf gives -1
    // when there is no scanner or the range is not listed, and BuildItem then does nothing without
    // a scanner.
    link.RangeOwner = []() -> TObject* { return GetScanner(); };
    link.ScanItemOf = [](const TRange& range) {
        const TScanner* scanner = GetScanner();
        if (scanner == nullptr)
            return std::int32_t{-1};
        const TScanList& list = scanner->GetScanList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].Range == &range)
                return static_cast<std::int32_t>(i);
        }
        return std::int32_t{-1};
    };
    link.BuildItem = [](std::int32_t item) {
        if (TScanner* scanner = GetScanner())
            scanner->BuildItemRequests(ScanListItem(scanner->GetScanList(), item));
    };
}

} // namespace zorvat
