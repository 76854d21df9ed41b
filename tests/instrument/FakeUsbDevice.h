// A scripted UsbDevice and UsbBackend for the transport and firmware tests. Reads come from a script
// (bytes or a failure) and block while it is empty, until an abort or a bounded time-out; writes and
// vendor requests are recorded, with failures on demand.
#pragma once

#include "instrument/usb/UsbDevice.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvat::test {

struct VendorCall {
    std::uint8_t Request;
    std::uint16_t Value;
    std::uint16_t Index;
    std::vector<std::uint8_t> Data;
};

class FakeUsbDevice {
public:
    UsbIdentity Identity;
    bool Alive = true;
    // The library's reason given for a failed vendor request.
    std::string TransferError;

    // Read script: bytes, or nullopt for a failed read.
    void PushRead(std::optional<std::vector<std::uint8_t>> item) {
        {
            std::lock_guard lock(mutex_);
            reads_.push_back(std::move(item));
        }
        // Notifies after the lock is released, so a woken reader does not immediately block on the
        // mutex.
        cv_.notify_all();
    }

    // Counts the read as started and wakes waiters, so a test can WaitFor a reader to block. It
    // then waits up to 10 s for a scripted item or an abort. A time-out or an abort returns
    // nullopt, and the abort flag is cleared, so one abort fails one read. A nullopt item is a
    // failed read.
    std::optional<std::size_t> BulkRead(std::span<std::uint8_t> buffer) {
        std::unique_lock lock(mutex_);
        ++readsStarted_;
        cv_.notify_all();
        const bool woke =
            cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !reads_.empty() || inAbort_; });
        // The abort is checked before the queue. If an abort and scripted data are both present,
        // the abort wins and the item stays queued for the next read.
        if (!woke || inAbort_) {
            inAbort_ = false;
            return std::nullopt;
        }
        auto item = std::move(reads_.front());
        reads_.pop_front();
        if (!item)
            return std::nullopt;
        // An item longer than the buffer is cut and its rest is dropped, not kept. Example: a
        // 64-byte buffer and a 100-byte item return 64, and the other 36 bytes are lost.
        const std::size_t n = std::min(buffer.size(), item->size());
        std::copy_n(item->begin(), n, buffer.begin());
        return n;
    }

    // While writeFailures_ is above zero, each call fails and records nothing. Successful writes
    // are appended to one continuous byte stream, and their sizes are kept apart so tests can
    // check packet boundaries.
    bool BulkWrite(std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        if (writeFailures_ > 0) {
            --writeFailures_;
            ++failedWrites_;
            return false;
        }
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        writeSizes_.push_back(bytes.size());
        // Wakes WaitFor predicates that watch WrittenSizeLocked().
        cv_.notify_all();
        return true;
    }

    // Only a BulkIn abort fails a read, but aborts on either pipe are counted. The pipe's integer
    // value must be 0 or 1 to index aborts_.
    void AbortPipe(UsbPipe pipe) {
        std::lock_guard lock(mutex_);
        // Sticky until the next read, as the contract allows.
        if (pipe == UsbPipe::BulkIn)
            inAbort_ = true;
        ++aborts_[static_cast<int>(pipe)];
        cv_.notify_all();
    }

    // The call is recorded even when it fails. The fail index is the zero-based position of the
    // call among all recorded calls. Example: FailVendorCall(1) makes only the second call return
    // false.
    bool VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   std::span<const std::uint8_t> data) {
        std::lock_guard lock(mutex_);
        vendorCalls_.push_back({request, value, index, {data.begin(), data.end()}});
        if (vendorFailAt_ && *vendorFailAt_ == vendorCalls_.size() - 1)
            return false;
        return true;
    }

    // Replaces the remaining failure count rather than adding to it.
    void FailWrites(int n) {
        std::lock_guard lock(mutex_);
        writeFailures_ = n;
    }
    // Only one index can fail at a time; a later call replaces the earlier index.
    void FailVendorCall(std::size_t index) {
        std::lock_guard lock(mutex_);
        vendorFailAt_ = index;
    }
    // Each getter takes the lock and returns a copy, so a test can inspect state while the
    // transport threads are still running.
    std::vector<std::uint8_t> Written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<std::size_t> WriteSizes() const {
        std::lock_guard lock(mutex_);
        return writeSizes_;
    }
    int FailedWrites() const {
        std::lock_guard lock(mutex_);
        return failedWrites_;
    }
    std::vector<VendorCall> VendorCalls() const {
        std::lock_guard lock(mutex_);
        return vendorCalls_;
    }
    int Aborts(UsbPipe pipe) const {
        std::lock_guard lock(mutex_);
        return aborts_[static_cast<int>(pipe)];
    }
    int ReadsStarted() const {
        std::lock_guard lock(mutex_);
        return readsStarted_;
    }
    // Waits (bounded) until pred() holds under the device's lock.
    template <class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return pred(*this); });
    }
    // For WaitFor predicates (called under the lock).
    std::size_t WrittenSizeLocked() const { return written_.size(); }
    int ReadsStartedLocked() const { return readsStarted_; }
    std::size_t PendingReadsLocked() const { return reads_.size(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::optional<std::vector<std::uint8_t>>> reads_;
    // Set by AbortPipe(BulkIn) and consumed by the next or currently waiting BulkRead.
    bool inAbort_ = false;
    int readsStarted_ = 0;
    int writeFailures_ = 0;
    int failedWrites_ = 0;
    std::optional<std::size_t> vendorFailAt_;
    std::vector<std::uint8_t> written_;
    std::vector<std::size_t> writeSizes_;
    std::vector<VendorCall> vendorCalls_;
    int aborts_[2] = {0, 0};
};

// The UsbDevice handed out by the backend; forwards to a FakeUsbDevice the test keeps.
class FakeUsbHandle : public UsbDevice {
public:
    // Shares ownership of the fake, so the test can still inspect it after the code under test
    // destroys the handle.
    explicit FakeUsbHandle(std::shared_ptr<FakeUsbDevice> d) : d_(std::move(d)) {}
    // Always returns the scripted identity, never nullopt.
    std::optional<UsbIdentity> ReadIdentity() override { return d_->Identity; }
    bool IsAlive() override { return d_->Alive; }
    std::optional<std::size_t> BulkRead(std::span<std::uint8_t> b) override { return d_->BulkRead(b); }
    bool BulkWrite(std::span<const std::uint8_t> b) override { return d_->BulkWrite(b); }
    void AbortPipe(UsbPipe p) override { d_->AbortPipe(p); }
    bool VendorOut(std::uint8_t r, std::uint16_t v, std::uint16_t i,
                   std::span<const std::uint8_t> d) override {
        return d_->VendorOut(r, v, i, d);
    }
    std::string LastTransferError() const override { return d_->TransferError; }
    // Reports 0 bytes read; it does not touch the buffer and records nothing.
    std::optional<std::size_t> VendorIn(std::uint8_t, std::uint16_t, std::uint16_t,
                                        std::span<std::uint8_t>) override {
        return 0;
    }

private:
    std::shared_ptr<FakeUsbDevice> d_;
};

class FakeUsbBackend : public UsbBackend {
public:
    std::vector<std::shared_ptr<FakeUsbDevice>> Devices;
    std::string Problem;
    std::vector<int> Opened;

    // Instances whose open fails, and why (as the libusb backend reports it).
    std::map<int, UsbOpenFailure> OpenFailures;

    // Records every requested instance, failures included. It resets lastFailure_ on each call, so
    // LastOpenFailure describes only the latest Open. OpenFailures is checked first, even for an
    // existing device. An out-of-range or empty slot returns nullptr with no failure recorded.
    // Each success wraps the same fake in a new handle.
    std::unique_ptr<UsbDevice> Open(int instance) override {
        Opened.push_back(instance);
        lastFailure_.reset();
        if (auto f = OpenFailures.find(instance); f != OpenFailures.end()) {
            lastFailure_ = f->second;
            return nullptr;
        }
        if (instance < 0 || static_cast<std::size_t>(instance) >= Devices.size() || !Devices[instance])
            return nullptr;
        return std::make_unique<FakeUsbHandle>(Devices[instance]);
    }
    void SetDeviceChangeHandler(std::function<void()> handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::string ConfigurationProblem() const override { return Problem; }
    std::optional<UsbOpenFailure> LastOpenFailure() const override { return lastFailure_; }
    // The handler runs with mutex_ held, so it must not call SetDeviceChangeHandler, HasHandler or
    // FireDeviceChange.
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
    std::optional<UsbOpenFailure> lastFailure_;
};

} // namespace zorvat::test
