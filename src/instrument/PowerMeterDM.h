// The external power sensor: an R&S NRP-Z USB sensor through its driver library or an R&S NRVS meter on
// GPIB through VISA, behind connect, disconnect, zero and measure. Both libraries are loaded on first use,
// so the program runs without them until a sensor is used.
//
// Waiting: a measurement (up to 7 s) and a zeroing (up to 10 s) never block the UI thread. Both continue
// on the dispatcher, timed with GetClock(), and report through a callback; a disconnect during the wait
// ends them (the liveness generation counts connections and zeroings).
#pragma once

#include "model/FStorage.h"
#include "model/Range.h"
#include "platform/Liveness.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvat {

// The range's power meter as well (IRangePowerMeter).
class TPowerMeter : public TObject, public IRangePowerMeter {
public:
    static constexpr int kSensorNrpz = 0;
    static constexpr int kSensorNrvs = 1;

    static constexpr int kStateNotReady = 0;
    static constexpr int kStateReady = 1;
    static constexpr int kStateZeroing = 2;

    // Becomes the global PowerMeter while none is set.
    TPowerMeter();
    // Closes what is still open.
    ~TPowerMeter() override;
    TPowerMeter(const TPowerMeter&) = delete;
    TPowerMeter& operator=(const TPowerMeter&) = delete;

    // Ignored unless not ready; clamped (type 0..1, board 0..7, address 0..31); OnChange on a change.
    void SetSensorType(int t);
    void SetGpibBoard(int b);
    void SetGpibAddress(int a);
    // "R&&S NRP-Z" or "R&&S NRVS" (the doubled ampersand is the caption escape), else empty.
    std::string GetSensorName() const;

    // Opens the selected sensor; true at once when ready. Fails while zeroing.
    bool Connect() override;
    void Disconnect() override;
    std::int32_t GetState() const override { return State; }
    // Connects, zeroes and disconnects. done(ok) runs later on the dispatcher, never inside this call,
    // and not at all once the meter is destroyed. A failure leaves StatusText "Error".
    void Zero(std::function<void(bool ok)> done);
    // Reads the power at fMHz in W. done(ok, watts) runs later on the dispatcher, never inside this call,
    // and not at all once the meter is destroyed. A failure of the sensor closes it (state not ready); a
    // disconnect or a zeroing during the wait makes the reading fail and leaves the sensor to them. One
    // reading at a time.
    void Measure(double fMHz, std::function<void(bool ok, double watts)> done);
    // The same in dBm of the reading's magnitude; readings below 1e-20 W count as 1e-20 W (-170 dBm).
    void MeasureDbm(double fMHz, std::function<void(bool ok, double dBm)> done) override;

    int SensorType = kSensorNrpz;
    int GpibBoard = 0;
    int GpibAddress = 7;
    int State = kStateNotReady;
    std::string StatusText;
    std::uint32_t ResourceManager = 0;
    std::uint32_t InstrumentHandle = 0;
    std::function<void(TObject* sender)> OnChange;

    // Loaded with dlopen on first use; a name without '/' is searched the usual way.
    std::string VisaLibraryName = "libvisa.so";
    std::string NrpzLibraryName = "librsnrpz.so";
    // Why the last connect, measurement or zeroing failed; empty after a success.
    std::string LastError;
    // A sensor library cannot be loaded (missing, or without the functions): told once per reason, for
    // the user; LastError and the status text say it at every failed connect.
    std::function<void(TObject* sender, const std::string& message)> OnLibraryError;

    struct VisaApi;
    struct NrpzApi;

private:
    using Reading = std::function<void(bool ok, double watts)>;

    void Change();
    void SetSetting(int& field, int value, int lo, int hi);
    VisaApi& Visa();
    NrpzApi& Nrpz();
    // Tells a library load failure once per reason.
    void ReportLibraryError(const std::string& message);

    bool ConnectNrvs();
    void DisconnectNrvs();
    // then(ok, watts) runs on the dispatcher; a session that is no longer current fails.
    void MeasureNrvs(double hz, const LiveToken& session, Reading then);
    bool WriteNrvs(const std::string& command);
    bool ReadNrvs(std::string& reply);
    void ZeroNrvs(const LiveToken& session, std::function<void(bool)> done);

    bool ConnectNrpz();
    void DisconnectNrpz();
    void MeasureNrpz(double hz, const LiveToken& session, Reading then);
    void PollNrpzMeasurement(const LiveToken& session, std::uint32_t start, Reading then);
    void PollNrpzZeroing(const LiveToken& session, std::uint32_t start, std::function<void(bool)> done);

    void CloseSensor();
    void EndMeasure(bool ok, double watts, const LiveToken& session, const Reading& done);
    void FinishZero(bool ok, const std::function<void(bool)>& done);
    // Runs fn on the dispatcher while this meter lives.
    void Later(std::uint32_t ms, std::function<void()> fn);

    std::unique_ptr<VisaApi> visa_;
    std::unique_ptr<NrpzApi> nrpz_;
    std::string lastLibraryError_;
    // Its generation counts sessions of the sensor: a disconnect, a failed reading or a new zeroing makes
    // a running reading or zeroing stale.
    Liveness life_;
};

// The global power meter; nullptr until the start-up creates it.
extern TPowerMeter* PowerMeter;

} // namespace zorvat
