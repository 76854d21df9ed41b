/*
 * Finds an electronic calibration unit among the USB instances, follows its connection as device
 * changes arrive, and reads its memory. TECalBase owns the open device, the per-instance claim and
 * the device-change subscription; Connect tries each instance number, and CheckIds later confirms
 * the unit still answers with its identity. In this file Connected is changed only by
 * OnDeviceChange, which then fires OnConnectChange. TECal hooks that callback so each connection
 * reads the CRC-checked information block, puts the unit into StateIndex's state and sends request
 * 7, then fires OnChange.
 */
#include "calibration/ECal.h"

#include "instrument/DeviceDM.h"
#include "instrument/usb/UsbDevice.h"

#include <zlib.h>

#include <algorithm>

namespace zorvat {

namespace {

constexpr std::uint32_t kWmDeviceChange = 0x0219;
constexpr std::uintptr_t kDbtDevNodesChanged = 7;

constexpr std::array<std::uint16_t, kECalStateCount> kStateValues = {0x0009, 0x0012, 0x0024, 0x0040, 0x000C,
                                                                     0x0021, 0x0080, 0x0900, 0x1200};

// Plain zlib CRC-32 seeded with crc32(0, Z_NULL, 0); ReadBlockWithCrc compares it with the four
// bytes stored after the block.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

} // namespace

std::uint16_t ECalStateValue(std::int32_t index) {
    // Out-of-range indexes are clamped rather than rejected: -3 sends the first table value, 20
    // sends the last (index 8).
    return kStateValues[static_cast<std::size_t>(std::clamp(index, 0, kECalStateCount - 1))];
}

// ---- TECalBase ----

TECalBase::TECalBase(UsbBackend* backend) : Backend(backend) {}

TECalBase::~TECalBase() {
    // The subscription ends before the device is closed; Disconnect is called directly, so
    // OnConnectChange does not fire here.
    DeviceChanges.Reset();
    if (Connected)
        Disconnect();
}

void TECalBase::Listen(UsbBackend& backend, Dispatcher& ui) {
    Backend = &backend;
    // The callback captures this; the subscription lives in DeviceChanges, so a new Listen
    // replaces it.
    DeviceChanges = backend.SubscribeDeviceChange(ui, [this] { OnDeviceChange(); });
}

UsbBackend* TECalBase::CurrentBackend() const {
    return Backend != nullptr ? Backend : GetUsbBackend();
}

std::intptr_t TECalBase::TECalWndProc(std::uint32_t message, std::uintptr_t wParam) {
    if (message == kWmDeviceChange && wParam == kDbtDevNodesChanged)
        OnDeviceChange();
    return 1;
}

void TECalBase::OnDeviceChange() {
    // Connected is updated before OnConnectChange runs, so TECal::OnUnitChange sees the new state,
    // and SetState and SendRequest7, which need Connected, can succeed.
    if (Connected) {
        if (CheckIds())
            return;
        Disconnect();
        Connected = false;
        if (OnConnectChange)
            OnConnectChange();
    } else if (Connect()) {
        Connected = true;
        if (OnConnectChange)
            OnConnectChange();
    }
}

bool TECalBase::HasUnitIdentity(UsbDevice& device) {
    if (!device.IsAlive())
        return false;
    const auto id = device.ReadIdentity();
    // An absent identity read gives false; vendor and product must both match.
    return id && id->VendorId == kMakerVendorId && id->ProductId == kECalProductId;
}

bool TECalBase::CheckIds() {
    return Device != nullptr && HasUnitIdentity(*Device);
}

bool TECalBase::Connect() {
    UsbBackend* backend = CurrentBackend();
    if (backend == nullptr)
        return false;
    // The first instance whose claim is held and whose device is a unit wins; later numbers are
    // not tried.
    for (int n = 0; n < kUsbInstanceCount; ++n) {
        // The instrument link claims the same names: one owner per device number, instrument or unit.
        InstanceClaim claim(n);
        if (!claim.Held())
            continue;
        std::unique_ptr<UsbDevice> device = backend->Open(n);
        if (device != nullptr && HasUnitIdentity(*device)) {
            Device = std::move(device);
            // Only a matching unit keeps the claim; otherwise it ends with this iteration.
            Claim = std::move(claim);
            DeviceName = "Ezusb-" + std::to_string(n);
            return true;
        }
    }
    return false;
}

void TECalBase::Disconnect() {
    // A handle that was never opened (or is already closed) is left alone.
    Device.reset();
    if (Claim.Held())
        Claim.Release();
    DeviceName.clear();
}

bool TECalBase::SetState(std::int32_t index) {
    if (!Connected || Device == nullptr)
        return false;
    return Device->VendorOut(kECalSetState, ECalStateValue(index), 0, {});
}

bool TECalBase::SendRequest7() {
    if (!Connected || Device == nullptr)
        return false;
    return Device->VendorOut(kECalRequest7, 0, 0, {});
}

bool TECalBase::ReadMemory(std::uint32_t& address, std::span<std::uint8_t> buffer) {
    if (!Connected || Device == nullptr)
        return false;
    while (!buffer.empty()) {
        // Chunks stop at page ends: address 4090 with 10 bytes gives pageEnd 4096 and a chunk of
        // 6, then 4096 with a chunk of 4.
        const std::uint32_t pageEnd = (address / kECalPageSize + 1) * kECalPageSize;
        const std::size_t chunk = std::min<std::size_t>(buffer.size(), pageEnd - address);
        // The address is split across the request: high 16 bits in the value, low 16 bits in the
        // index.
        const auto moved =
            Device->VendorIn(kECalReadMemory, static_cast<std::uint16_t>(address >> 16),
                             static_cast<std::uint16_t>(address & 0xFFFF), buffer.first(chunk));
        // On failure, address already points past the chunks that were read.
        if (!moved || *moved != chunk)
            return false;
        address += static_cast<std::uint32_t>(chunk);
        buffer = buffer.subspan(chunk);
    }
    return true;
}

bool TECalBase::ReadBlockWithCrc(std::uint32_t& address, std::span<std::uint8_t> buffer) {
    if (!ReadMemory(address, buffer))
        return false;
    std::array<std::uint8_t, 4> crc{};
    // address now sits just past the block, so these are the four bytes that follow it.
    if (!ReadMemory(address, crc))
        return false;
    // Little-endian: bytes 78 56 34 12 (hex) give 0x12345678.
    const std::uint32_t stored =
        static_cast<std::uint32_t>(crc[0]) | static_cast<std::uint32_t>(crc[1]) << 8 |
        static_cast<std::uint32_t>(crc[2]) << 16 | static_cast<std::uint32_t>(crc[3]) << 24;
    return stored == Crc32(buffer);
}

// ---- TECal ----

TECal::TECal(UsbBackend* backend) : Link(std::make_unique<TECalBase>(backend)) {
    // Each connect or disconnect of the owned link runs OnUnitChange.
    Link->OnConnectChange = [this] { OnUnitChange(); };
}

TECal::~TECal() = default;

void TECal::OnUnitChange() {
    if (Link->Connected) {
        ReadInfo();
        Link->SetState(StateIndex);
        Link->SendRequest7();
    }
    if (OnChange)
        OnChange();
}

bool TECal::ReadInfo() {
    // Defaults are set first, so every failure below leaves "00000000" and 0.
    UnitSerial = "00000000";
    UnitInfoValue = 0;
    std::uint32_t address = 0;
    std::array<std::uint8_t, kECalInfoSize> info{};
    if (!Link->ReadBlockWithCrc(address, info))
        return false;
    // Bytes 64 to 71 of the block.
    const auto serial = std::span(info).subspan(kECalSerialOffset, kECalSerialSize);
    const auto asciiAlnum = [](std::uint8_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    // A serial with any non-alphanumeric byte stays "00000000", even though the CRC matched.
    if (std::all_of(serial.begin(), serial.end(), asciiAlnum))
        UnitSerial.assign(serial.begin(), serial.end());
    // Bytes 72 and 73, little-endian: 34 12 (hex) gives 0x1234, that is 4660.
    UnitInfoValue = info[kECalInfoValueOffset] | info[kECalInfoValueOffset + 1] << 8;
    return true;
}

} // namespace zorvat
