// The scanner module: starts and stops sweeps on the scanner and keeps the sweep-related user settings
// (trigger, reference clock, attenuator, distance units, cable parameters and the cable standards table),
// their automation words, their section of state files and the cable list files.
#pragma once

#include "model/FStorage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;

// What the scanner module needs of the sweep engine. The scanner implements it; every call is made on
// the UI thread. Sending operations do nothing while not connected (the state still changes where said).
class ScannerControl {
public:
    virtual ~ScannerControl() = default;

    virtual bool IsConnected() const = 0;
    // 0 idle, 1 armed (waiting for an external or bus trigger), 2 sweeping.
    virtual int GetState() const = 0;
    // The standby state as last known (no request to the instrument).
    virtual bool IsStandby() const = 0;
    virtual int GetScanItemCount() const = 0;

    // Stores the state and fires the status event when it differs.
    virtual void SetState(int state) = 0;
    // Sends scan item n and goes sweeping.
    virtual void StartItem(int n) = 0;
    // Arms the instrument for its trigger input and queues item 0.
    virtual void StartTriggered() = 0;
    // Resynchronises when sweeping; idle afterwards.
    virtual void StopSweep() = 0;
    // Resynchronises whatever the state; idle afterwards.
    virtual void Abort() = 0;
    virtual void RebuildScanList() = 0;
    // Restarts every range's averaging; returns the number of ranges.
    virtual int RestartAveraging() = 0;
    virtual void SetReferenceSource(bool external) = 0;
    virtual void Disconnect() = 0;

    // The scanner's sweep-end event (one subscriber; an empty function unhooks it).
    virtual void HookSweepEnd(std::function<void(TObject* sender)> handler) = 0;
    // Fires the scanner's status event with the given sender, when hooked.
    virtual void NotifyStatusChange(TObject* sender, int value) = 0;
};

// Frees a scanner the way it was made (a tree object goes through Free).
using ScannerPtr = std::unique_ptr<ScannerControl, std::function<void(ScannerControl*)>>;
// Makes the module's scanner, with the module as its owner.
using ScannerFactory = std::function<ScannerPtr(TObject* owner)>;

// One row of the cable standards table.
struct TCableStd {
    std::string Name; // at most kCableNameLength characters
    double Velocity = 1.0;
    double CableLoss = 0.0; // dB/m
    double Frequency = 1000.0;
};

using TCableStds = std::vector<TCableStd>;

// The name field holds 39 UTF-16 characters.
inline constexpr std::size_t kCableNameLength = 39;
// A cable list file never gives more rows than this.
inline constexpr std::int32_t kMaxCableStds = 1000;

// The name cut to kCableNameLength UTF-16 characters, never inside a character.
std::string LimitCableName(std::string_view name);
// A velocity factor within 0.001..1.0 and a cable loss within 0..1000 dB/m, as the module keeps them.
double ClampVelocity(double v);
double ClampCableLoss(double x);

class TScannerModule : public TObject {
public:
    static constexpr int kTriggerHold = 0;
    static constexpr int kTriggerSingle = 1;
    static constexpr int kTriggerContinuous = 2;
    static constexpr int kSourceInternal = 0;
    static constexpr int kSourceExternal = 1;
    static constexpr int kSourceBus = 2;
    static constexpr int kUnitsTime = 0;
    static constexpr int kUnitsMetric = 1;
    static constexpr int kUnitsFeet = 2;

    // Makes the scanner, hooks its sweep end, sets the defaults and fills the built-in cable standards.
    // Becomes the global ScannerModule while none is set. std::invalid_argument without a scanner.
    explicit TScannerModule(const ScannerFactory& makeScanner);
    // Disconnects the scanner when connected, then frees it.
    ~TScannerModule() override;
    TScannerModule(const TScannerModule&) = delete;
    TScannerModule& operator=(const TScannerModule&) = delete;

    ScannerControl* GetScanner() const { return Scanner.get(); }

    void Preset();

    // Sweep control.
    void Start(int item);
    void Stop();
    void TriggerBus();
    void Rebuild();
    int RestartAveraging();
    // Relay of the scanner's sweep end.
    void SweepEnded(TObject* sender);
    // For watchers that must tell a sweep that ended from one that was stopped: sweeps started here (an
    // internal start or a bus trigger), sweep ends relayed, and stops (OnStopping's occasions).
    std::uint64_t GetStartCount() const { return Starts; }
    std::uint64_t GetEndCount() const { return Ends; }
    std::uint64_t GetStopCount() const { return Stops; }

    // Setters (values out of range are clamped).
    void SetTriggerMode(int mode);
    void SetTriggerSource(int source);
    void SetReferenceSource(int source);
    void SetAttenuator(bool on);
    void SetDistanceUnits(int units);
    void SetCableLossEnabled(bool on);
    void SetVelocityFactor(double v);
    void SetCableLoss(double x);
    void SetCableStdIndex(std::int32_t i);
    std::int32_t GetCableStdIndex();

    // Cable table access for the cable editor (no range checks).
    TCableStd& CableStdsItem(std::int32_t i) { return CableStds[static_cast<std::size_t>(i)]; }
    std::int32_t CableStdsCount() const { return static_cast<std::int32_t>(CableStds.size()); }
    void CableStdsInsert(std::int32_t i, TCableStd row);
    void CableStdsDelete(std::int32_t i);

    // Automation words: matched by prefix without case, in a fixed order; no match raises the coded
    // error (205 for the trigger source, 224 for the others) and changes nothing.
    std::string GetTriggerSourceText() const;
    void SetTriggerSourceText(std::string_view text);
    std::string GetReferenceSourceText() const;
    void SetReferenceSourceText(std::string_view text);
    std::string GetDistanceUnitsText() const;
    void SetDistanceUnitsText(std::string_view text);
    std::string GetPowerLevelText() const;
    void SetPowerLevelText(std::string_view text);

    // State file section "ScannerModule". Loading stores values clamped to the setters' ranges and runs
    // no setter, event or rebuild; a cable list that cannot be loaded leaves the table as it was.
    void SaveToIni(IniFile& ini);
    void LoadFromIni(const IniFile& ini);

    // Cable list files (".cbl", folder "Cable" of the data folder for names without a folder). Both
    // throw EFileError with the file's path on failure; a failed load leaves table and file name as
    // they were.
    void SaveCableList(const std::string& name);
    void LoadCableList(const std::string& name);
    // The full path that a cable list name stands for.
    static std::string CompleteCableListName(const std::string& name);

    int TriggerMode = kTriggerContinuous;
    int TriggerSource = kSourceInternal;
    int ReferenceSource = kSourceInternal;
    int StartIndex = 0;
    double VelocityFactor = 1.0;
    double CableLoss = 0.0;
    int DistanceUnits = kUnitsMetric;
    bool Attenuator20dB = false;
    bool EnableCableLoss = false;
    TCableStds CableStds;
    std::int32_t CableStdIndex = 0;
    std::string CableListFile;

    // One subscriber each.
    std::function<void(TObject* sender, ScannerControl* scanner)> OnSweepEnd;
    // previous: the value before the change, for the setters that report it.
    std::function<void(TObject* sender, std::optional<int> previous)> OnChange;
    // Something is about to stop the sweeps (Stop, Rebuild, a trigger source change, a start that cannot
    // sweep): the owner of a sweep of its own ends it here, for that sweep will never report its end. The
    // scanner stops after the handler, which may restart sweeps meanwhile.
    std::function<void(TObject* sender)> OnStopping;

private:
    void FillCableStds();
    void FireChange(std::optional<int> previous = std::nullopt);
    // Row 0 mirrors the values entered by hand.
    void CopyToUserRow();
    std::int32_t ClampedCableStdIndex(std::int32_t i) const;
    void StartItem(int item);
    // Counts the stop and tells OnStopping, before the caller stops the scanner.
    void AnnounceStop();

    ScannerPtr Scanner;
    std::uint64_t Starts = 0;
    std::uint64_t Ends = 0;
    std::uint64_t Stops = 0;
};

// The global scanner module; nullptr until the start-up creates it.
extern TScannerModule* ScannerModule;

} // namespace zorvat
