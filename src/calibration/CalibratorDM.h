// The calibrator: the user and the two system calibration sets, the standards they were computed from,
// the marks of the next calibration sweep, the correction switches and the corrections that every
// measured point passes through. One instance, reached through the global CalibratorModule.
#pragma once

#include "calibration/CalibrTermCache.h"
#include "calibration/ECal.h"
#include "instrument/ScannerUnit.h"
#include "model/Complex.h"
#include "model/FStorage.h"
#include "model/Range.h"
#include "platform/Dispatcher.h"
#include "platform/Liveness.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class TCalRange;

// Standard indexes of the calibrator (a kit orders its standards Short, Open, Load, Thru).
inline constexpr int kCalThru = 0;
inline constexpr int kCalShort = 1;
inline constexpr int kCalOpen = 2;
inline constexpr int kCalLoad = 3;
inline constexpr int kCalStandardCount = 4;
inline constexpr int kCalChannelCount = 2;

// Method codes per channel.
inline constexpr std::int32_t kMethodNone = 0;
inline constexpr std::int32_t kMethodRT = 1;
inline constexpr std::int32_t kMethodRO = 2;
inline constexpr std::int32_t kMethodRS = 3;
inline constexpr std::int32_t kMethodF1 = 4;
inline constexpr std::int32_t kMethodOP = 5;

// Results of a calibration sweep.
inline constexpr int kCalSweepCompleted = 1;
inline constexpr int kCalSweepCancelled = 2;
inline constexpr int kCalSweepAborted = 3;

// Outcome of an EEPROM transfer, handed to the caller that asked for it.
enum class TEepromStatus {
    Done,          // the image was written and verified, or read and taken
    NotStarted,    // demo mode, no instrument, a model without an EEPROM image
    Busy,          // another transfer runs
    TooLarge,      // the image does not fit the EEPROM window: nothing written
    VerifyFailed,  // a block read back differs (or could not be written): the stored image is broken
    HeaderRefused, // no valid header: the instrument holds no system calibration
    ReadFailed,    // the instrument moved fewer bytes than asked
    CrcFailed,     // the image does not match its checksum
    Abandoned,     // the module was destroyed or a new read replaced this one
};
using TEepromDoneFn = std::function<void(TEepromStatus)>;

// The EEPROM image: a header at kEepromBase, both system streams and the CRC-32 of everything before it.
inline constexpr std::uint32_t kEepromBase = 4096;
inline constexpr std::uint32_t kEepromHeaderSize = 53;
inline constexpr std::uint32_t kEepromFirstStream = kEepromBase + kEepromHeaderSize;
inline constexpr std::uint32_t kEepromLimit = 0x40000;
inline constexpr std::uint32_t kEepromBlock = 4096;
inline constexpr std::uint8_t kEepromMarker = 0x55;

// Factory files of the KT3's system calibration, in the program's folder.
inline constexpr const char* kFactoryFileHigh = "FLuvekKT3.dat";
inline constexpr const char* kFactoryFileLow = "FLPLuvekKT3.dat";

// IF bandwidths of the fine adjustment sweeps, widest first (Hz).
inline constexpr std::array<std::int32_t, 8> kAdjustIfbwLadder = {30000, 10000, 3000, 1000, 300, 100, 30, 10};
inline constexpr std::int32_t kAdjustCoarseIfbw = 30000;

// Below this magnitude a divisor of a correction counts as zero.
inline constexpr double kCorrectionThreshold = 1e-18;

// Date and time as days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;
TDateTime NowDateTime();
// "YYYY-MM-DD hh:mm:ss"; 19 characters for any date of years 0 .. 9999.
std::string FormatDateTime(TDateTime t);
// The inverse of FormatDateTime for years 1 .. 9999; nothing for any other text or an impossible date.
std::optional<TDateTime> ParseDateTime(std::string_view text);

// A stored standard: the points and values of the sweep it was measured in. It is never swept, so a
// rebuild of all ranges leaves its values alone.
class TStandardRange : public TRange {
public:
    // Settings and points (frequencies, powers, bandwidths, setups) of the source; values as built.
    TStandardRange(TObject* owner, const TRange& source);
    void Rebuild() override {}
    // Same number of points at the same frequencies (1e-4 MHz).
    bool SamePoints(const TRange& other) const;
    // The set's pointer to this copy: cleared when the scanner frees its children first.
    void SetHolder(TStandardRange** holder) { Holder = holder; }
    void BeforeDestruction() override;

private:
    TStandardRange** Holder = nullptr; // not owned
};

// ComputeErrorTerms refuses standards whose measurements cannot determine the terms; the message names
// them. The set is left exactly as it was, so the correction in force stays.
class ECalibrationRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- One calibration set (CalibratorDM.cpp, CalibrSweep.cpp, CalibrTerms.cpp, CalibrStream.cpp) ----
class TCalibr {
public:
    using StandardTable = std::array<std::array<TStandardRange*, kCalChannelCount>, kCalStandardCount>;
    using MarkTable = std::array<std::array<bool, kCalChannelCount>, kCalStandardCount>;
    using TimeTable = std::array<std::array<TDateTime, kCalChannelCount>, kCalStandardCount>;

    TCalibr();
    ~TCalibr();
    TCalibr(const TCalibr&) = delete;
    TCalibr& operator=(const TCalibr&) = delete;

    // Owned; null: the set has no calibration.
    TCalRange* Terms = nullptr;
    // Counts the terms freed, so that values interpolated from earlier terms are never taken for theirs.
    std::uint64_t TermsRevision = 0;
    TDateTime CalDate = 0;
    // Owned; their owner in the object tree is the scanner (when there is one).
    StandardTable Standards{};
    TimeTable MeasureTimes{};
    RangeParam Settings;
    TSegmentList Segments;
    std::string KitLabel;
    std::array<std::int32_t, kCalChannelCount> Method{};
    std::array<std::int32_t, kCalChannelCount> RequestedMethod{};
    std::int32_t LastChannel = 0;
    std::array<bool, kCalChannelCount> FullPort{};
    MarkTable NewMarks{};
    MarkTable HasData{};

    // ---- The set (CalibratorDM.cpp) ----
    bool HasCalibration() const { return Terms != nullptr; }
    // Frees the terms and the standards, clears the marks and methods; settings, label, dates stay.
    void Clear();
    bool HasStandard(int s, int c) const;
    const TStandardRange* GetStandard(int s, int c) const;
    bool IsNewlyMeasured(int s, int c) const;
    void SetNewMark(int s, int c, bool v);
    void ClearNewMarks();
    bool IsFullPort(int c) const;
    void SelectMethod(int c, std::int32_t code);
    std::string MethodName(int c) const;
    static std::string MethodCodeName(std::int32_t code);

    // ---- Measuring (CalibrSweep.cpp) ----
    // Keeps the measured values of the swept range as standard s on channel c.
    void StoreStandard(int s, int c, TDateTime t, const TRange& range);

    // ---- Error terms (CalibrTerms.cpp) ----
    // a: reflection channel, c: transmission channel (negative: absent); m: requested method, any code
    // outside 0..5 keeps the methods and only recomputes. Throws ECalibrationRefused, changing nothing,
    // when two standards that a method solving for several terms uses cannot be told apart at a point.
    void ComputeErrorTerms(int a, int c, std::int32_t m);
    // Per-point terms at f (MHz) from the measured values and the selected kit's standards. ComputeErrorTerms
    // reads each standard's model once per point for its check that the standards differ, so it solves with
    // those values directly rather than through the four single-method ones.
    static TComplex RespOpenTerm(const TComplex& mo, double f);  // kept for the interface; unused
    static TComplex RespShortTerm(const TComplex& ms, double f); // kept for the interface; unused
    static TComplex RespThruTerm(const TComplex& mt, double f);
    // kept for the interface; unused
    static void OpenLoadTerms(const TComplex& ml, const TComplex& mo, double f, TComplex& ed, TComplex& er);
    // kept for the interface; unused
    static void ShortLoadTerms(const TComplex& ml, const TComplex& ms, double f, TComplex& ed, TComplex& er);
    static void OnePortTerms(const TComplex& ml, const TComplex& mo, const TComplex& ms, double f,
                             TComplex& er, TComplex& ed, TComplex& es);
    static TComplex OnePathThruTerm(const TComplex& es, const TComplex& ed, const TComplex& er,
                                    const TComplex& m21, const TComplex& m11, double f);

    // ---- Calibration stream (CalibrStream.cpp; the file wrappers in CalibratorDM.cpp) ----
    void SaveToStream(std::vector<std::uint8_t>& stream) const;
    // False when the stream was refused and nothing changed; true when it was taken (the set may then
    // still have no calibration, when its frequencies do not match the rebuilt sweep).
    bool LoadFromStream(std::span<const std::uint8_t> stream);
    // Whether LoadFromStream would take the stream: its counts, sizes and checksums hold. Changes nothing.
    static bool IsSoundStream(std::span<const std::uint8_t> stream);
    // A missing or unreadable file changes nothing (false).
    bool LoadFromFile(const std::string& path);
    // Through a temporary file; EFileError on failure.
    void SaveToFile(const std::string& path) const;

private:
    friend class TCalibratorModule;
    void DropStandard(int s, int c);
    void DropAllStandards();
    void FreeTerms();
    // Method settlement and the per-channel computations (CalibrTerms.cpp). The settlement only detaches
    // the standards it drops (pointer null, no data): ComputeErrorTerms frees them once the terms are
    // computed, or puts them back when it refuses the calibration.
    void SettleMethods(int a, int c, std::int32_t m);
    void DetachStandard(int s, int c);
    // Into Terms; why the terms cannot be computed, empty when they were.
    std::string ComputeReflectionTerms(int a);
    void ComputeTransmissionTerms(int a, int c);
    bool StandardsMatch(std::initializer_list<std::pair<int, int>> standards) const;
    bool IsF1Possible(int a) const;
    bool IsRoPossible(int a, int s) const;
};

// The wait window of a calibration sweep. The user interface shows it as a modal dialog titled as
// given; the core runs the sweep meanwhile and never waits in the window.
class ICalSweepWindow {
public:
    virtual ~ICalSweepWindow() = default;
    // Shows the window. `cancel` (Cancel button, Escape, Ctrl+Break) ends the sweep with result 2; it
    // stays callable until Close and does nothing after it.
    virtual void Open(const std::string& title, std::function<void()> cancel) = 0;
    // The sweep ended: 1 completed, 2 cancelled, 3 aborted (disconnection, or a range that did not reach
    // its last point).
    virtual void Close(int result) = 0;
};

// ---- The calibrator module (CalibratorDM.cpp, CalibrSweep.cpp, CalibrCorrection.cpp, CalibrEeprom.cpp,
//      CalibrAdjust.cpp) ----
class TCalibratorModule : public TObject, public IScannerCalibrator, public IRangeCalibrator {
public:
    using TNotifyEvent = std::function<void(TObject* sender)>;

    // Start-up creates it after the calibration kits module and the scanner module, then runs
    // DataModuleCreate. Becomes the global CalibratorModule while none is set.
    TCalibratorModule();
    ~TCalibratorModule() override;
    TCalibratorModule(const TCalibratorModule&) = delete;
    TCalibratorModule& operator=(const TCalibratorModule&) = delete;

    // Creates the sets and the calibration unit link, reads "CalKitNumber", installs itself as the
    // scanner's and the ranges' calibrator.
    void DataModuleCreate();
    // Withdraws from the scanner and the ranges, frees the sets' terms and standards and the calibration
    // unit link (disconnecting it without a change event).
    void DataModuleDestroy();
    // Start-up, after DataModuleCreate: the calibration unit link hears the backend's device changes on
    // `ui`. With searchNow it also looks once for a unit as soon as `ui` runs, so that one plugged in
    // before start is found. The emulator holds no unit and times its one device change from its first
    // open, which must be the instrument link's: demo mode does not search now.
    void ListenForECal(UsbBackend& backend, Dispatcher& ui, bool searchNow = true);
    // The calibration unit link; null outside DataModuleCreate .. DataModuleDestroy. Its connection
    // changes fire OnChange with the module as sender.
    TECal* GetECal() const { return ECal.get(); }

    std::uint32_t SerialNumber = 0;
    double Temperature = 0;
    std::string CalDateText;
    std::unique_ptr<TCalibr> UserCal;
    std::unique_ptr<TCalibr> SystemCalHigh;
    std::unique_ptr<TCalibr> SystemCalLow;
    bool MeasureForSystem = false;
    std::array<std::array<bool, kCalChannelCount>, kCalStandardCount> StandardMarks{};
    bool SystemCorrectionOff = false;
    bool UserCorrectionOff = false;
    bool AdjustBusy = false;
    bool EepromBusy = false;
    std::int32_t Progress = 0;
    std::int32_t EepromOperation = 0;
    std::int32_t CalVersion = 2;
    TNotifyEvent OnChange;
    TNotifyEvent OnEepromDone;

    // ---- Sets, marks and switches (CalibratorDM.cpp) ----
    TCalibr& UserCalibration() { return *UserCal; }
    // The low-power set while a KT3 or KT90 sweeps with the 20 dB attenuator, else the high one.
    TCalibr& SystemCalibration();
    bool IsStandardAllowed(int s, int c) const;
    // ECodedError "Invalid argument in method Calibrate" when marking a standard the channel cannot take.
    void MarkStandard(int s, int c, bool on);
    void ClearStandardMarks();
    bool IsStandardMarked(int s, int c) const;
    void SaveCalKitNumber() const;
    void ClearUserCalibration();
    void ClearSystemCalibration();
    void Preset();
    void SetSystemCorrectionOff(bool b);
    void SetUserCorrectionOff(bool b);
    void SetSerialNumber(std::int64_t n);
    void SetCalVersion(std::int32_t v);
    bool IsSystemCalMissing() const;
    std::string UserMethodName(int c) const;

    // ---- Measuring standards (CalibrSweep.cpp) ----
    // Marks s0 on channel 0 and s1 on channel 1 (where allowed) and sweeps them. The sweep runs on
    // after the call returns; `done` gets its result once the ranges are back. False (and nothing
    // happens) while another calibration sweep runs.
    bool MeasureStandard(int s0, int s1, bool forSystem, std::function<void(int result)> done = {});
    bool IsCalibrationSweepRunning() const { return Sweep != nullptr; }
    // The wait window of calibration sweeps; null runs them without one. Not owned.
    void SetSweepWindow(ICalSweepWindow* window) { SweepWindow = window; }
    // Where the active channel's range comes from; empty: the main window's active view.
    std::function<TRange*()> ActiveRangeSource;
    // Settings of the calibration sweep, from the active range or, for the system calibration, fixed.
    double CalSweepStart(const TRange& active) const;
    double CalSweepStop(const TRange& active) const;
    std::int32_t CalSweepPoints(const TRange& active) const;
    std::int32_t CalSweepIFBW(const TRange& active) const;
    std::int32_t CalSweepMode(const TRange& active) const;
    double CalSweepPower(const TRange& active) const;
    double CalSweepPowerSlope(const TRange& active) const;

    // ---- Corrections (CalibrCorrection.cpp) ----
    void ApplySystemCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) override;
    void ApplyUserCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) override;
    void ApplyResponseCorrection(int a, TComplex& va, TComplex& vr, int b, TComplex& vb, int c,
                                 double f) override;

    // ---- System calibration in the instrument's EEPROM (CalibrEeprom.cpp) ----
    // Both transfers move one 4096-byte block per dispatcher turn (all at once without a dispatcher);
    // EepromBusy, EepromOperation and Progress follow them through OnChange, and the main window refuses
    // input meanwhile. `done` gets the outcome once the transfer has ended (at once when it never
    // started).
    void ReadEeprom() override { ReadEeprom(nullptr); }
    void ReadEeprom(TEepromDoneFn done);
    void WriteEeprom(TEepromDoneFn done = nullptr);
    // KT3 only: the system sets from the factory files in the program's folder.
    void LoadFactoryFiles();
    // Outcome of the last transfer that started.
    TEepromStatus LastEepromStatus = TEepromStatus::NotStarted;
    // Texts for the user (message boxes); without a handler they go to the diagnostics.
    std::function<void(TObject* sender, const std::string& message)> OnMessage;

    // ---- Frequency offset adjustment (CalibrAdjust.cpp) ----
    bool IsAdjustBusy() const override { return AdjustBusy; }
    // Measures the receiver's frequency error of the active range's adjust port and stores it there.
    // The sweeps run on after the call returns; `done` gets true once a value was stored.
    void FrequencyOffsetAdjust() override { FrequencyOffsetAdjust(nullptr); }
    void FrequencyOffsetAdjust(std::function<void(bool stored)> done);

private:
    // The scanner module's sweeps while one of the calibrator's own runs: its sweep end and the channel
    // ranges that were on.
    struct TBorrowedSweeps {
        // Nothing to give back while false: the sweep ended before it took anything.
        bool Taken = false;
        std::function<void(TObject*, ScannerControl*)> SavedSweepEnd;
        std::vector<TRange*> WereEnabled; // not owned
    };

    // A calibration sweep under way.
    struct TCalSweep {
        std::uint64_t Id = 0;
        TBorrowedSweeps Borrowed;
        TRange* Range = nullptr; // the calibration range, a scanner child
        TCalibr* Set = nullptr;  // not owned
        TimerId Watch = 0;
        bool WindowOpen = false;
        std::function<void(int)> Done;
        // The scanner module's stop slot, taken once the sweep runs.
        bool StopTaken = false;
        std::function<void(TObject*)> SavedStopping;
    };

    // An EEPROM transfer under way.
    struct TEepromTransfer {
        std::uint64_t Id = 0;
        bool Writing = false;
        std::vector<std::uint8_t> Image;  // from address kEepromBase
        std::uint32_t Next = kEepromBase; // address of the next block
        std::uint32_t End = 0;            // exclusive; a read's CRC follows at End
        std::uint32_t FirstAddress = 0, FirstSize = 0, SecondAddress = 0, SecondSize = 0;
        TEepromDoneFn Done;
    };
    // A frequency offset adjustment under way.
    struct TAdjustRun {
        std::uint64_t Id = 0;
        TBorrowedSweeps Borrowed;
        TRange* Active = nullptr; // the channel's range, not owned
        TRange* Range = nullptr;  // the adjust range, a scanner child
        RangeParam Param;
        TSegmentList Segments;
        double Center = 0;  // MHz
        double Value = 0;   // MHz, the error found so far
        int Step = -1;      // -1 the coarse sweep, else the index into the IF bandwidth ladder
        bool Found = false; // the coarse sweep completed: Value is worth storing
        bool WindowOpen = false;
        TimerId Watch = 0;
        std::function<void(bool)> Done;
    };

    void FireChange();
    void ShowMessage(const std::string& text);
    void SetMainEnabled(bool on);
    void BeginEeprom(bool writing, TEepromDoneFn done);
    void RunEepromSteps(std::uint64_t id);
    // One block; false when the transfer has ended.
    bool EepromStep();
    bool ReadStep(TEepromTransfer& t);
    bool WriteStep(TEepromTransfer& t);
    void EndEeprom(TEepromStatus status, bool fireDone);
    void AbandonEeprom();
    void RunAdjustSweep();
    void AdjustSweepEnded(int result);
    void FinishAdjust(bool stored);
    void RunCalibrationSweep();
    void FinishCalibrationSweep(int result);
    // Stops the sweeps, switches every channel range off (keeping which were on) and routes the sweep
    // end to `ended`: completed when `rangeOf` reached its last point on a connected scanner, else
    // aborted. `stillCurrent` answers null once the module or that sweep of its own is gone.
    void BorrowSweeps(TBorrowedSweeps& borrowed, std::function<TCalibratorModule*()> stillCurrent,
                      std::function<const TRange*(const TCalibratorModule&)> rangeOf,
                      void (TCalibratorModule::*ended)(int result));
    // Starts the scan list of a calibration or adjust sweep, also under the bus trigger source.
    void StartOwnSweep();
    // Gives the sweep end back, switches on again the ranges that still live, rebuilds and restarts.
    void ReturnSweeps(TBorrowedSweeps& borrowed);
    TRange* ActiveRange() const;

    // Terms interpolated at the sweeps' frequencies, per correction.
    TTermCache SystemTerms;
    TTermCache UserTerms;
    TTermCache ResponseTerms;
    ICalSweepWindow* SweepWindow = nullptr;
    std::unique_ptr<TCalSweep> Sweep;
    std::uint64_t SweepCount = 0;
    std::unique_ptr<TEepromTransfer> Eeprom;
    std::uint64_t EepromCount = 0;
    std::unique_ptr<TAdjustRun> Adjust;
    std::uint64_t AdjustCount = 0;
    std::unique_ptr<TECal> ECal;
    // Calls handed to the dispatcher, the scanner module and the wait window check it first.
    Liveness Life;
};

// The global calibrator module; nullptr until start-up creates it.
extern TCalibratorModule* CalibratorModule;

} // namespace zorvat
