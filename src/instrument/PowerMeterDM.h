// The external power sensor: an R&S NRP-Z USB sensor through its driver library or an R&S NRVS meter on
// GPIB through VISA, behind connect, disconnect, zero and measure. Both libraries are loaded on first use,
// so the program runs without them until a sensor is used.
//
// Waiting: a measurement is needed at once by its caller (the range's power-sensor step), so it polls
// the sensor synchronously, bounded by its time-out, sleeping through GetSleeper() and timing with
// GetClock(); nothing else runs meanwhile. Zeroing takes seconds and nobody needs its result at once, so
// it continues on the dispatcher and reports through a callback; a disconnect during zeroing ends it.
#pragma once

#include "model/FStorage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvat {

class TPowerMeter : public TObject {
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
    bool Connect();
    void Disconnect();
    // Connects, zeroes and disconnects. done(ok) runs later on the dispatcher, never inside this call,
    // and not at all once the meter is destroyed. A failure leaves StatusText "Error".
    void Zero(std::function<void(bool ok)> done);
    // Reads the power at fMHz in W. A failure closes the sensor (state not ready).
    bool Measure(double fMHz, double& watts);
    // The same in dBm of the reading's magnitude; readings below 1e-20 W count as 1e-20 W (-170 dBm).
    bool MeasureDbm(double fMHz, double& dBm);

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

    struct VisaApi;
    struct NrpzApi;

private:
    void Change();
    void SetSetting(int& field, int value, int lo, int hi);
    void Wait(std::uint32_t ms);
    VisaApi& Visa();
    NrpzApi& Nrpz();

    bool ConnectNrvs();
    void DisconnectNrvs();
    bool MeasureNrvs(double hz, double& watts);
    bool WriteNrvs(const std::string& command);
    bool ReadNrvs(std::string& reply);
    bool ZeroNrvsSteps();

    bool ConnectNrpz();
    void DisconnectNrpz();
    bool MeasureNrpz(double hz, double& watts);
    void PollNrpzZeroing(std::uint64_t session, std::uint32_t start, std::function<void(bool)> done);

    void CloseSensor();
    void FinishZero(bool ok, const std::function<void(bool)>& done);
    // Runs fn on the dispatcher while this meter lives.
    void Later(std::uint32_t ms, std::function<void()> fn);

    std::unique_ptr<VisaApi> visa_;
    std::unique_ptr<NrpzApi> nrpz_;
    // A disconnect or a new zeroing makes a running zeroing stale.
    std::uint64_t zeroSession_ = 0;
    std::shared_ptr<TPowerMeter*> alive_;
};

// The global power meter; nullptr until the start-up creates it.
extern TPowerMeter* PowerMeter;

} // namespace zorvat
