// The sweep engine: the ranges of the channels, their prebuilt command blocks (the scan list), the
// connection to the instrument, the sweep state machine and the handling of the replies that come back.
// Everything here runs on the UI thread; the transport's worker threads reach it only through posts.
#pragma once

#include "instrument/CmdRecords.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerThreads.h"
#include "model/Complex.h"
#include "model/FStorage.h"
#include "platform/Liveness.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvat {

class TRange;

// ---- Scan list (ScannerUnitBuild.cpp) ----

// One enabled range and its complete command block.
struct TScanItem {
    TRange* Range = nullptr; // not owned
    TOutBlock Requests;
};

using TScanList = std::vector<TScanItem>;

inline int ScanListCount(const TScanList& list) {
    return static_cast<int>(list.size());
}
// No range check.
inline TScanItem& ScanListItem(TScanList& list, int i) {
    return list[static_cast<std::size_t>(i)];
}

// n records, all bytes zero.
TOutBlock MakeOutBlock(std::size_t n);
void OutBlockPushBack(TOutBlock& block, const TCmdRequest& record);

// x to the nearest integer, halves away from zero, after limiting x to the 32-bit signed range; NaN gives 0.
std::int32_t RoundToIntSaturated(double x);

// Largest settling delay a timing record can carry, in units of 5 us.
inline constexpr std::uint16_t kMaxDelayUnits = 0xFFFF;

// What the instrument was last told by the blocks built so far; a block repeats a settings or timing
// record only where its content changes (and always at point 0).
struct TSettingsCache {
    std::array<std::uint32_t, 7> RfWords{};
    std::array<std::uint32_t, 7> LoWords{};
    std::uint32_t SignalOn = 1;
    std::uint32_t HeterodyneOn = 1;
    std::uint16_t IfbwCode = 0;
    std::uint16_t Delay = 0;
};

// ---- What the scanner needs of its neighbours (ScannerUnit.cpp) ----

// The link to the instrument: the transport threads in the program, a scripted link in tests. Events are
// fired on the UI thread; DataHandler when replies are waiting.
class IScannerLink {
public:
    using Event = std::function<void()>;

    virtual ~IScannerLink() = default;

    // Finds and claims an instrument; fires OnNotice when one shows up and OnConnected once it runs.
    virtual void Attach() = 0;
    // Fires OnDisconnected (when connected) and releases the instrument.
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual void Send(const TOutBlock& block) = 0;
    // Appends every waiting reply to `into` and empties the queue; false when none was waiting.
    virtual bool TakeReplies(TInQueue& into) = 0;
    // No reply to a record sent before this reaches TakeReplies afterwards.
    virtual void Resync() = 0;
    virtual bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             std::span<const std::uint8_t> data) = 0;
    virtual std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value,
                                                  std::uint16_t index, std::span<std::uint8_t> buffer) = 0;

    Event OnConnected;
    Event OnDisconnected;
    Event OnNotice;
    Event DataHandler;
    // Why an instrument that was found cannot be used, or why none can be found; for the user.
    std::function<void(const std::string& message)> OnAttachError;
};

// The transport threads over a USB backend, as the scanner's link.
std::unique_ptr<IScannerLink> MakeThreadsLink(UsbBackend& backend, TransportModel model,
                                              Dispatcher& dispatcher);

// What the scanner needs of the calibrator module. The corrections change their arguments in place;
// NoCalibration() applies none of them.
class IScannerCalibrator {
public:
    virtual ~IScannerCalibrator() = default;
    // The ratios A/R and B/R with the system calibration (slot indexes of A and B; f in MHz).
    virtual void ApplySystemCorrection(int slotA, TComplex& ratioA, TComplex& ratioB, int slotB,
                                       double f) = 0;
    // The same with the user calibration.
    virtual void ApplyUserCorrection(int slotA, TComplex& ratioA, TComplex& ratioB, int slotB, double f) = 0;
    // Receiver magnitudes divided by the user calibration's response terms.
    virtual void ApplyResponseCorrection(int slotA, TComplex& magA, TComplex& magR, int slotR, TComplex& magB,
                                         int slotB, double f) = 0;
    // A frequency offset adjustment is running: every range end is reported at once.
    virtual bool IsAdjustBusy() const = 0;
    // Reads the system calibration from the instrument's EEPROM (at connection).
    virtual void ReadEeprom() = 0;
};

IScannerCalibrator& NoCalibration();

// ---- The scanner (ScannerUnit.cpp, ScannerUnitBuild.cpp, ScannerUnitReplies.cpp) ----

class TScanner : public TFContainer, public ScannerControl {
public:
    using TNotifyEvent = std::function<void(TObject* sender)>;
    using TStatusEvent = std::function<void(TObject* sender, int previous)>;
    using LinkFactory = std::function<std::unique_ptr<IScannerLink>()>;

    static constexpr int kStateIdle = 0;
    static constexpr int kStateArmed = 1;
    static constexpr int kStateSweeping = 2;

    // What ProcessReply makes of a reply.
    static constexpr int kReplyEnd = -1;  // the end of the range
    static constexpr int kReplyNone = 0;  // nothing for the sweep (temperature, echoes)
    static constexpr int kReplyPoint = 1; // a point
    // The scan-state code a power-sensor step sends its range: rebuild the item for the next point and
    // start it again (the channel view does both).
    static constexpr std::int32_t kScanStateRestartItem = 1;

    // Pauses of the connect steps and of the standby switch (ms).
    static constexpr std::uint32_t kConnectSettleMs = 3000;
    static constexpr std::uint32_t kCommandPauseMs = 500;

    explicit TScanner(TObject* owner);
    ~TScanner() override;

    void BeforeDestruction() override;
    void Remove(TFObject* child) override;

    // Where the link comes from; the default makes the transport threads over the process's USB backend
    // (the emulator in demo mode). Set before the first Connect.
    void SetLinkFactory(LinkFactory factory) { MakeLink = std::move(factory); }
    // The calibrator module; null restores NoCalibration().
    void SetCalibrator(IScannerCalibrator* calibrator);

    // ---- Connection (ScannerUnit.cpp) ----
    void Connect();
    void Disconnect() override;
    bool IsConnected() const override { return Connected; }

    // ---- Scan list (ScannerUnitBuild.cpp) ----
    void RebuildScanList() override;
    void BuildItemRequests(TScanItem& item);
    void RebuildAllRanges();
    const TScanList& GetScanList() const { return ScanList; }
    TScanList& GetScanList() { return ScanList; }
    int GetScanItemCount() const override { return ScanListCount(ScanList); }
    int GetCurrentItem() const { return CurrentItem; }
    void SetRfOff(bool on) { RfOff = on; }
    bool GetRfOff() const { return RfOff; }
    // Item n has nothing to send: its range has no points (all of them refused, e.g. as gaps of the
    // synthesizer's bands), its power-sensor point lies outside them, or the model has no command builder.
    // A sweep skips such an item as if it had swept it.
    bool IsItemEmpty(int n) const;
    // The range is in the scan list and has nothing to send: the status shows its channel as having no
    // points. OnStatusChange fires when a rebuild changes which ranges these are.
    bool HasNoPoints(const TRange& range) const;

    // ---- Sweep control (ScannerUnit.cpp) ----
    int GetState() const override { return State; }
    void SetState(int state) override;
    // Sends item n and goes sweeping; an index outside the list starts item 0, an empty list stops.
    // Items with nothing to send are skipped as if swept (their sweep-complete bookkeeping runs once);
    // when nothing is left to send the sweep ends there, and a list with nothing to send at all stops
    // without sweeping. Refused (stopped) in standby.
    void StartItem(int n) override;
    // Arms the instrument for its trigger input with item 0 (the first item with something to send)
    // queued behind.
    void StartTriggered() override;
    // Resynchronises when a sweep is under way or armed; idle afterwards.
    void StopSweep() override;
    // Resynchronises whatever the state; idle afterwards.
    void Abort() override;
    void SetReferenceSource(bool external) override;
    int RestartAveraging() override;

    // ---- Standby (ScannerUnit.cpp) ----
    bool IsStandby() const override { return Standby; }
    bool QueryStandby();
    // Entering standby counts at once (flag, status event and the refusal to start); leaving it counts
    // after the instrument's pause. `then` runs after the pause, unless the scanner was disconnected or
    // freed meanwhile.
    void SetStandby(bool on, std::function<void()> then = {});

    // ---- Instrument memory (EEPROM) (ScannerUnit.cpp) ----
    // Bytes read (0 when not connected or the request failed); length at most 4096.
    std::size_t ReadDeviceMemory(std::uint32_t address, std::size_t length, std::uint8_t* buffer);
    bool WriteDeviceMemory(std::uint32_t address, std::size_t length, const std::uint8_t* data);

    // ---- Replies (ScannerUnitReplies.cpp) ----
    // A power-sensor step waits for the meter's reading through the dispatcher; the rest of its batch
    // (the data batch event, the next point or the range's end) follows when the reading is in.
    void HandleReplies();
    // kReplyNone, kReplyPoint or kReplyEnd.
    int ProcessReply(const TCmdReply& reply);
    double GetTemperature() const { return Connected ? Temperature : 0.0; }
    bool GetOverload() const { return Overload; }
    int GetLastCode() const { return LastCode; }
    // The loudest reading of the pass under way (dB, -100 when none is louder).
    double GetMaxLevelA() const;
    double GetMaxLevelR() const;
    double GetPrevMaxLevelA() const { return PrevMaxLevelA; }
    double GetPrevMaxLevelR() const { return PrevMaxLevelR; }

    // ---- Point accessors (range r, point i; no range checks) (ScannerUnitReplies.cpp) ----
    static double GetPointFrequency(const TRange& r, std::int32_t i);
    static TComplex GetPointReceiver(const TRange& r, std::int32_t k, std::int32_t i);
    static TComplex GetPointSParameter(const TRange& r, std::int32_t k, std::int32_t i);
    static TComplex GetPointReference(const TRange& r, std::int32_t i);
    static PointParam GetPointParam(const TRange& r, std::int32_t i); // kept for the interface; unused
    static std::int32_t GetPointIfbw(const TRange& r, std::int32_t i); // kept for the interface; unused

    void HookSweepEnd(std::function<void(TObject* sender)> handler) override {
        OnSweepEnd = std::move(handler);
    }
    void NotifyStatusChange(TObject* sender, int value) override {
        if (OnStatusChange)
            OnStatusChange(sender, value);
    }

    // Events, one subscriber each.
    TStatusEvent OnStatusChange;
    TNotifyEvent OnNotice;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TNotifyEvent OnSweepEnd;
    // The link cannot use the instrument (no DSP firmware, a failed download, no vendor ID configured) or
    // cannot open it (why, from the USB library; when access was denied, the udev rule to install). Said
    // once per reason, not at every device change.
    std::function<void(TObject* sender, const std::string& message)> OnLinkError;
    // The instrument reported every status bit of a range end set: the program beeps (880 Hz, 100 ms).
    TNotifyEvent OnBeep;

private:
    struct BlockSettings;

    void DeviceConnected();
    void DeviceDisconnected();
    void DeviceNotice();
    void ConnectAfterSettle();
    void SendInitCommand();
    void ConnectFinish();
    // Runs step after ms on the dispatcher, if this scanner still lives and the connection is the same.
    void AfterPause(std::uint32_t ms, std::function<void(TScanner&)> step);

    void Send(const TOutBlock& block);
    void Resync();
    bool Attenuator20dB() const;
    bool CurrentItemValid() const { return CurrentItem >= 0 && CurrentItem < ScanListCount(ScanList); }
    // Still connected, and no start, stop, rebuild or disconnect has happened since `generation` was
    // taken: a handler called meanwhile has not taken the sweep over.
    bool SweepStillCurrent(std::uint64_t generation) const {
        return Connected && SweepGeneration == generation;
    }
    // From item n on, the first item with something to send (the list's count when there is none); the
    // empty ones before it are skipped as if swept. Nothing when a handler took the sweep over.
    std::optional<int> SkipEmptyItems(int n);
    void SkipEmptyItem(TScanItem& item, std::uint64_t generation);
    // Fires OnStatusChange when a rebuild changed which ranges have nothing to send.
    void NoteEmptyItems();

    BlockSettings CurrentBlockSettings() const;
    void AppendPointRecords(TOutBlock& block, const BlockSettings& s, const TRange& range, std::int32_t i,
                            bool end);

    int ProcessReplyFor(TRange& range, const TCmdReply& reply);
    // Reads the power sensor for the point just measured, then finishes the batch.
    void PowerSensorStep(TRange& range, std::uint64_t generation, bool ended);
    // The rest of a batch: the data batch event, the power-sensor bookkeeping, the range's end.
    void FinishBatch(TRange& range, std::uint64_t generation, bool sensorSweep, bool ended, int last);
    void TakeTemperature(const TCmdReply& reply);
    void ProcessPoint(TRange& range, std::int32_t i, const TCmdReply& reply);
    void FinishRange(TRange& range);
    void UpdateOverload(bool over);

    // Its generation counts connections, so a pause of an earlier connection does not continue a later one.
    Liveness Life;
    LinkFactory MakeLink;
    std::unique_ptr<IScannerLink> Link;
    IScannerCalibrator* Calibrator;

    bool Connected = false;
    // Counts starts, stops and rebuilds: a reply handler that sees it move knows that a callback took
    // over the sweep.
    std::uint64_t SweepGeneration = 0;

    TScanList ScanList;
    // The ranges whose items had nothing to send at the last rebuild.
    std::vector<const TRange*> EmptyRanges;
    int CurrentItem = 0;
    TSettingsCache Cache;
    bool RfOff = false;
    int State = kStateIdle;
    bool Standby = true;

    // One-record blocks, made once.
    TOutBlock InitBlock;
    TOutBlock ArmBlock;
    TOutBlock ReferenceBlock;

    TInQueue ReplyCopy;
    int LastCode = 0;
    // Squared magnitudes: the logarithm of a level is taken where it is read, never per point.
    double MaxNormA = 0;
    double MaxNormR = 0;
    double PrevMaxLevelA = -100;
    double PrevMaxLevelR = -100;
    bool Overload = false;
    double Temperature = -100;
};

// The scanner module's scanner, made with the module as owner and freed through the object tree.
ScannerPtr MakeScanner(TObject* owner);
// The scanner of the global scanner module; null before start-up made it.
TScanner* GetScanner();

class TScannerModuleLink;
// Points a channel view's link at the global scanner, looked up anew on every call: the scanner owns the
// channel ranges, and a range's scan item and command block are the scanner's (-1 and nothing without one).
void LinkToGlobalScanner(TScannerModuleLink& link);

} // namespace zorvat
