// The USB link to one instrument and the source of instruments. Three kinds implement it: the libusb
// backend (LibUsbBackend), the emulator of demo mode and the fakes of the tests.
//
// What every implementation promises (the transport and the firmware loader rely on nothing else):
//
// Instances. UsbBackend::Open(n), n = 0..7, opens the n-th matching device in a stable order (libusb:
//   bus number, then port path). No device at n, or one that cannot be opened: nullptr. Opening claims
//   nothing system-wide; the caller's instance lock ("TavroRunningMutex-" + n) does that.
//
// Threads. One UsbDevice is used by three threads at once: the reader calls only BulkRead, the writer
//   only BulkWrite, the UI thread everything else (identity, vendor requests, AbortPipe). Every member
//   may be called from any thread; two calls on the same pipe are never made at the same time.
//
// Transfers. BulkRead blocks until at least one byte has arrived, the pipe is aborted or the device
//   fails, and gives the number of bytes read (any count up to the buffer size, not necessarily a
//   multiple of the 32-byte record). BulkWrite writes all bytes or fails. A vendor request is one
//   control transfer of type vendor to the device; VendorIn gives the number of bytes that came back.
//
// Abort. AbortPipe(pipe) makes the transfer pending on that pipe return promptly, as a failure (or with
//   what had arrived before). It may also make the next transfer on that pipe return early: the emulator
//   wakes its waits that way. It never blocks for long and never fails. A thread that must leave a loop is
//   aborted repeatedly until it has left (the transport does so); one abort is not a barrier.
//
// Failure. false / nullopt means this transfer did not complete; the device may still work, so the caller
//   may retry (the transport retries once after 100 ms). A device that has gone fails every call from then
//   on and is reported in no other way: on connection loss the owner, not the device, disconnects.
//
// Device change. The backend calls the handler given to SetDeviceChangeHandler from a thread of its own
//   (never from inside a UsbDevice call) when a matching device may have arrived or left (libusb: hotplug,
//   else a 1 s poll of the device list; the emulator: once, 1 s after its first open). Calls may be
//   spurious. The handler must not block: it posts to the UI thread. Setting another (or an empty) handler
//   returns only after a running call of the old one has ended, so its owner may be destroyed afterwards.
//   That one handler belongs to the backend's fan-out: the instrument link and the calibration unit link
//   both listen through SubscribeDeviceChange, and the hook is installed only while someone listens.
//
// Lifetime. A UsbDevice is destroyed on the UI thread after every thread using it has stopped; the
//   backend outlives every device it opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace zorvat {

class Dispatcher;

enum class UsbPipe { BulkIn = 0, BulkOut = 1 };

// Vendor ID, product ID and device release of the device descriptor.
struct UsbIdentity {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::uint16_t Release = 0;

    bool operator==(const UsbIdentity&) const = default;
};

// Vendor requests of the instrument.
namespace usbreq {
inline constexpr std::uint8_t ReadMemory = 3;  // device to host; value = address 15..0, index = 31..16
inline constexpr std::uint8_t WriteMemory = 5; // host to device; same addressing
inline constexpr std::uint8_t Resync = 6;      // host to device; value = resynchronisation token
inline constexpr std::uint8_t DspChunk = 8;    // host to device; value = offset, index = length, <= 1024
inline constexpr std::uint8_t DspStart = 10;   // host to device; starts a built-in DSP image
inline constexpr std::uint8_t Standby = 18;    // device to host; value 0 query, 1 enter, 2 leave; 1 byte
// Answered by the EZ-USB chip itself, even with the 8051 held in reset: host to device, value = RAM address.
inline constexpr std::uint8_t AnchorLoad = 0xA0;
} // namespace usbreq

// The 8051's reset control register in the EZ-USB chip's RAM: 1 holds the 8051 in reset, 0 releases it.
inline constexpr std::uint16_t k8051ResetRegister = 0xE600;

// The DSP or 8051 firmware could not be loaded: nothing or only part of it was sent. The message is for
// the user.
class EFirmwareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// None of the files the firmware is read from is there: nothing was sent. Worth saying once only, since
// every device change would find the same.
class EFirmwareMissing : public EFirmwareError {
public:
    using EFirmwareError::EFirmwareError;
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // The descriptor's identity, or nothing when the device does not answer.
    virtual std::optional<UsbIdentity> ReadIdentity() = 0;
    // The device answers on its control pipe.
    virtual bool IsAlive() = 0;

    virtual std::optional<std::size_t> BulkRead(std::span<std::uint8_t> buffer) = 0;
    virtual bool BulkWrite(std::span<const std::uint8_t> bytes) = 0;
    virtual void AbortPipe(UsbPipe pipe) = 0;

    virtual bool VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::span<const std::uint8_t> data) = 0;
    virtual std::optional<std::size_t> VendorIn(std::uint8_t request, std::uint16_t value,
                                                std::uint16_t index, std::span<std::uint8_t> buffer) = 0;

    // Why the last vendor request failed, in the USB library's words; empty when not known.
    virtual std::string LastTransferError() const { return {}; }

    // Writes bytes into the 8051's RAM (EZ-USB RAM download). The default sends vendor request 0xA0.
    virtual bool UsbAnchorDownload(std::uint16_t address, std::span<const std::uint8_t> bytes);
    // Writes the reset control register: 1 holds the 8051 in reset, 0 releases it.
    bool Set8051Reset(std::uint8_t value);

    // Loads the DSP of an instrument in its boot identity. The default sends, from the data folder, the
    // user's "blackfin.ldr" or else the file named `resourceName` followed by the start request
    // (FirmwareLoader.h); the emulator only marks itself loaded. Throws EFirmwareMissing when neither
    // file is there, EFirmwareError when nothing or not all of the image was sent.
    virtual void DownloadDspFirmware(const std::string& resourceName);
    // Loads the 8051 of an instrument in its boot identity from the Intel-HEX file named `resourceName`
    // in the data folder (FirmwareLoader.h); the emulator only marks itself loaded. Throws as above.
    virtual void Download8051Firmware(const std::string& resourceName);
};

// Why a device found at an instance could not be opened or its interface claimed.
enum class UsbOpenError { AccessDenied, Busy, NotFound, Other };

struct UsbOpenFailure {
    int Instance = 0;
    UsbOpenError Kind = UsbOpenError::Other;
    // The library's own words, e.g. "Access denied (insufficient permissions)".
    std::string Reason;

    bool operator==(const UsbOpenFailure&) const = default;
};

// The user's message: the instance, the library's reason and, when access was denied, the udev rule file
// of resources/ and what to do with it.
std::string DescribeUsbOpenFailure(const UsbOpenFailure& failure);

// The udev rule that grants the user at the seat access to the instrument (see the file itself).
inline constexpr const char* kUdevRuleFile = "resources/70-zorvat.rules";

class UsbChangeFanOut;

// One listener's share of a backend's device-change notices. Ending it (Reset, destruction, or moving
// another over it) stops its notices: one already posted but not yet run is dropped. End it on the thread
// its notices run on, and no notice runs after that.
class UsbChangeSubscription {
public:
    UsbChangeSubscription() = default;
    ~UsbChangeSubscription() { Reset(); }
    UsbChangeSubscription(UsbChangeSubscription&& other) noexcept;
    UsbChangeSubscription& operator=(UsbChangeSubscription&& other) noexcept;
    UsbChangeSubscription(const UsbChangeSubscription&) = delete;
    UsbChangeSubscription& operator=(const UsbChangeSubscription&) = delete;

    void Reset();
    bool Active() const { return Hub != nullptr; }

private:
    friend class UsbBackend;
    UsbChangeSubscription(std::shared_ptr<UsbChangeFanOut> hub, std::uint64_t id)
        : Hub(std::move(hub)), Id(id) {}

    std::shared_ptr<UsbChangeFanOut> Hub;
    std::uint64_t Id = 0;
};

class UsbBackend {
public:
    UsbBackend();
    virtual ~UsbBackend();
    UsbBackend(const UsbBackend&) = delete;
    UsbBackend& operator=(const UsbBackend&) = delete;

    virtual std::unique_ptr<UsbDevice> Open(int instance) = 0;
    // Why the last Open found a device at its instance but could not open or claim it; nothing after an
    // Open that succeeded or found no device there. Called on the thread that called Open.
    virtual std::optional<UsbOpenFailure> LastOpenFailure() const { return std::nullopt; }
    // Why no instrument can be found whatever is plugged in (e.g. no vendor ID configured); empty when
    // nothing stands in the way.
    virtual std::string ConfigurationProblem() const { return {}; }

    // Every device change is posted to `ui` as a call of `onChange`, until the subscription ends. Any
    // number of listeners; callable from any thread. The subscription must end before the backend goes.
    [[nodiscard]] UsbChangeSubscription SubscribeDeviceChange(Dispatcher& ui, std::function<void()> onChange);
    // Listeners at the moment.
    std::size_t DeviceChangeListeners() const;

protected:
    friend class UsbChangeFanOut;
    // The backend's single hook (see "Device change" above); only the fan-out sets it.
    virtual void SetDeviceChangeHandler(std::function<void()> handler) = 0;

private:
    std::shared_ptr<UsbChangeFanOut> ChangeHub;
};

inline constexpr int kUsbInstanceCount = 8;

// The backend of this run (libusb, or the emulator in demo mode); set by start-up, null before.
UsbBackend* GetUsbBackend();
void SetUsbBackend(UsbBackend* backend);

} // namespace zorvat
