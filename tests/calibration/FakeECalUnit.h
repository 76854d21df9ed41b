// A scripted electronic calibration unit on a fake USB bus, for the unit link's tests.
#pragma once

#include "calibration/ECal.h"
#include "instrument/DeviceDM.h"
#include "instrument/usb/UsbDevice.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace zorvat::test {

struct Request {
    std::uint8_t Code;
    std::uint16_t Value;
    std::uint16_t Index;
    std::size_t Length;
    bool operator==(const Request&) const = default;
};

// A device on the bus: its identity and, for a calibration unit, its memory. Requests are recorded;
// `ShortRead` makes the n-th memory read move one byte less than asked.
struct FakeUnit {
    UsbIdentity Identity{kMakerVendorId, kECalProductId, 0x0100};
    bool Alive = true;
    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(16384, 0);
    std::vector<Request> Requests;
    int ShortRead = -1;
    bool FailOut = false;
};

class FakeUnitHandle : public UsbDevice {
public:
    explicit FakeUnitHandle(std::shared_ptr<FakeUnit> u) : u_(std::move(u)) {}
    std::optional<UsbIdentity> ReadIdentity() override { return u_->Identity; }
    bool IsAlive() override { return u_->Alive; }
    std::optional<std::size_t> BulkRead(std::span<std::uint8_t>) override { return std::nullopt; }
    bool BulkWrite(std::span<const std::uint8_t>) override { return false; }
    void AbortPipe(UsbPipe) override {}
    bool VendorOut(std::uint8_t r, std::uint16_t v, std::uint16_t i,
                   std::span<const std::uint8_t> d) override {
        u_->Requests.push_back({r, v, i, d.size()});
        return !u_->FailOut;
    }
    std::optional<std::size_t> VendorIn(std::uint8_t r, std::uint16_t v, std::uint16_t i,
                                        std::span<std::uint8_t> b) override {
        u_->Requests.push_back({r, v, i, b.size()});
        const std::size_t address = std::size_t{v} << 16 | i;
        std::size_t n = b.size();
        if (u_->ShortRead-- == 0)
            --n;
        if (address + n > u_->Memory.size())
            return std::nullopt;
        std::copy_n(u_->Memory.begin() + static_cast<std::ptrdiff_t>(address), n, b.begin());
        return n;
    }

private:
    std::shared_ptr<FakeUnit> u_;
};

// The bus: devices by instance number. FireDeviceChange plays the backend's thread announcing a change.
class FakeBackend : public UsbBackend {
public:
    std::map<int, std::shared_ptr<FakeUnit>> Devices;
    std::vector<int> Opened;
    std::unique_ptr<UsbDevice> Open(int instance) override {
        Opened.push_back(instance);
        auto d = Devices.find(instance);
        return d == Devices.end() ? nullptr : std::make_unique<FakeUnitHandle>(d->second);
    }
    void SetDeviceChangeHandler(std::function<void()> handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void FireDeviceChange() {
        std::lock_guard lock(mutex_);
        if (handler_)
            handler_();
    }
    bool HasHandler() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }

private:
    std::mutex mutex_;
    std::function<void()> handler_;
};

// Writes an information block with serial and value, and its CRC (or a wrong one).
inline void WriteInfo(FakeUnit& u, std::string_view serial, std::uint16_t value, bool goodCrc = true) {
    for (std::size_t k = 0; k < kECalInfoSize; ++k)
        u.Memory[k] = static_cast<std::uint8_t>(k * 7);
    std::copy(serial.begin(), serial.end(), u.Memory.begin() + kECalSerialOffset);
    u.Memory[72] = value & 0xFF;
    u.Memory[73] = value >> 8;
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, u.Memory.data(), kECalInfoSize));
    if (!goodCrc)
        crc ^= 1;
    for (int k = 0; k < 4; ++k)
        u.Memory[kECalInfoSize + k] = static_cast<std::uint8_t>(crc >> (8 * k));
}

} // namespace zorvat::test
