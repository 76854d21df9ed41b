// The USB backend over libusb-1.0: the maker's instruments (matched by vendor ID) in bus and port order
// as instances 0..7, bulk pipes on the interface's bulk endpoints, vendor requests as control transfers,
// abort as cancel of the pending transfer, device changes by hotplug or a 1 s poll.
#pragma once

#include "instrument/usb/UsbDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct libusb_context;

namespace zorvat {

// Registry value (key "\Software\zorvat") holding the maker's USB vendor ID in hexadecimal.
inline constexpr const char* kUsbVendorIdValue = "UsbVendorId";

// "1209", "0x1209", " 0X1209 ": one to four hexadecimal digits; anything else gives nothing.
std::optional<std::uint16_t> ParseUsbVendorId(std::string_view text);
// The configured vendor ID: the current user's registry value, else the local machine's.
std::optional<std::uint16_t> ReadUsbVendorIdSetting();

// Where a matching device sits; instance numbers follow this order.
struct UsbLocation {
    std::uint8_t Bus = 0;
    std::vector<std::uint8_t> Ports;
    UsbIdentity Identity;

    bool operator==(const UsbLocation&) const = default;
    auto operator<=>(const UsbLocation& o) const {
        if (Bus != o.Bus)
            return Bus <=> o.Bus;
        return Ports <=> o.Ports;
    }
};

class LibUsbBackend : public UsbBackend {
public:
    // Without a vendor ID no instrument is matched; ConfigurationProblem says so.
    explicit LibUsbBackend(std::optional<std::uint16_t> makerVendorId);
    ~LibUsbBackend() override;
    LibUsbBackend(const LibUsbBackend&) = delete;
    LibUsbBackend& operator=(const LibUsbBackend&) = delete;

    std::unique_ptr<UsbDevice> Open(int instance) override;
    std::optional<UsbOpenFailure> LastOpenFailure() const override { return LastFailure; }
    void SetDeviceChangeHandler(std::function<void()> handler) override;
    std::string ConfigurationProblem() const override;

    // The matching devices, in instance order.
    std::vector<UsbLocation> Enumerate();
    // Runs the device change handler; called by the backend's own threads.
    void NotifyDeviceChange();

private:
    void EventLoop();

    std::optional<std::uint16_t> VendorId;
    libusb_context* Context = nullptr;
    std::string InitError;
    std::optional<UsbOpenFailure> LastFailure; // of the last Open; UI thread only
    int HotplugHandle = 0;
    std::mutex HandlerMutex; // held while the handler runs and while it is replaced
    std::function<void()> Handler;
    std::atomic<bool> Stopping{false};
    std::thread EventThread;
};

} // namespace zorvat
