// The link to an electronic calibration unit: a separate EZ-USB device (the maker's vendor ID, product
// 0x000C) that switches its port between internal states. TECalBase finds and claims the unit and reads
// its memory; TECal reads the unit's information block and serial number when it connects and puts it
// into its first state. No calibration measures through the unit.
//
// Device changes: once told to Listen, the link hears the USB backend's device changes on the UI thread
// beside the instrument link and runs OnDeviceChange for each. It never searches on its own, not even when
// it is created: the calibrator module asks for the first search at start-up.
#pragma once

#include "instrument/usb/UsbDevice.h"
#include "model/Complex.h"
#include "platform/InstanceClaim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zorvat {

class Dispatcher;

inline constexpr std::uint16_t kECalProductId = 0x000C;
inline constexpr std::uint8_t kECalReadMemory = 2;
inline constexpr std::uint8_t kECalSetState = 5;
inline constexpr std::uint8_t kECalRequest7 = 7;
inline constexpr std::uint32_t kECalPageSize = 4096;
inline constexpr std::int32_t kECalStateCount = 9;
// The information block at unit address 0; its CRC-32 (zlib, little-endian) follows it.
inline constexpr std::size_t kECalInfoSize = 124;
inline constexpr std::size_t kECalSerialOffset = 64;
inline constexpr std::size_t kECalSerialSize = 8;
inline constexpr std::size_t kECalInfoValueOffset = 72;

// The value sent with the state request for a state index (clamped to 0..8).
std::uint16_t ECalStateValue(std::int32_t index);

class TECalBase {
public:
    // backend: where units are looked for; null uses the backend of this run (GetUsbBackend) at each
    // search. Not owned; it outlives the link.
    explicit TECalBase(UsbBackend* backend = nullptr);
    // Disconnects when connected, without firing OnConnectChange.
    ~TECalBase();
    TECalBase(const TECalBase&) = delete;
    TECalBase& operator=(const TECalBase&) = delete;

    bool Connected = false;
    // Fired after the link connects or disconnects on a device change.
    std::function<void()> OnConnectChange;
    // "Ezusb-" + the instance number of the claimed unit; empty when none is claimed.
    std::string DeviceName;

    // The hidden window's stand-in: every device change of `backend` runs OnDeviceChange on `ui`, and
    // searches go to `backend` from now on. Listening again replaces the earlier subscription.
    void Listen(UsbBackend& backend, Dispatcher& ui);
    bool IsListening() const { return DeviceChanges.Active(); }

    // The window procedure's stand-in: WM_DEVICECHANGE (0x0219) with DBT_DEVNODES_CHANGED (7) runs
    // OnDeviceChange; every message is answered with 1.
    std::intptr_t TECalWndProc(std::uint32_t message, std::uintptr_t wParam);
    // Connected: disconnects when the unit no longer answers with its identity. Not connected: searches.
    void OnDeviceChange();
    // Instances 0..7 in turn: claims "TavroRunningMutex-" + n, opens the device and keeps both when it is
    // a unit; otherwise releases them and goes on.
    bool Connect();
    // The open device answers and has the unit's identity (the release is not compared).
    bool CheckIds();
    // Closes the device and releases the claim, each only when held.
    void Disconnect();
    bool IsDeviceOpen() const { return Device != nullptr; }
    bool HoldsClaim() const { return Claim.Held(); }

    // False when not connected; otherwise the request's success.
    bool SetState(std::int32_t index);
    bool SendRequest7();
    // Reads buffer.size() bytes from the unit's memory at address, never across a 4096-byte page in
    // one request; address ends after what was read. False when not connected or a request moves
    // another number of bytes than asked.
    bool ReadMemory(std::uint32_t& address, std::span<std::uint8_t> buffer);
    // ReadMemory of the buffer, then of the 4 bytes after it: true when both succeed and those hold the
    // CRC-32 of the buffer.
    bool ReadBlockWithCrc(std::uint32_t& address, std::span<std::uint8_t> buffer);

private:
    UsbBackend* Backend = nullptr;
    std::unique_ptr<UsbDevice> Device;
    InstanceClaim Claim;
    UsbChangeSubscription DeviceChanges;

    UsbBackend* CurrentBackend() const;
    static bool HasUnitIdentity(UsbDevice& device);
};

class TECal {
public:
    explicit TECal(UsbBackend* backend = nullptr);
    ~TECal();
    TECal(const TECal&) = delete;
    TECal& operator=(const TECal&) = delete;

    TECalBase& GetLink() { return *Link; }

    // Fired after every connection change (the calibrator module fires its own OnChange from it).
    std::function<void()> OnChange;
    // The state put into the unit when it connects (0..8).
    std::int32_t StateIndex = 0;
    // Per state, two lists of values; nothing fills them yet.
    std::array<std::array<std::vector<TComplex>, 2>, kECalStateCount> StateData;
    std::string UnitSerial = "00000000";
    // The 16-bit value at offset 72 of the information block; 0 after a failed read.
    std::int32_t UnitInfoValue = 1;

    // Connected: information read, state set, request 7 sent (failures of each are ignored); then, either
    // way, OnChange.
    void OnUnitChange();
    // Reads the information block and its CRC; on failure the serial stays "00000000" and the value 0.
    bool ReadInfo();

private:
    std::unique_ptr<TECalBase> Link;
};

} // namespace zorvat
