// For the benchmarks of reply handling: a count of the program's heap allocations, to show that the
// per-point path makes none, and a scanner link that holds the replies the benchmark hands it.
// Include in exactly one source file of a benchmark program: it replaces the global operator new.
#pragma once

#include "instrument/ScannerUnit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>

namespace zorvat {
inline std::atomic<std::uint64_t> gAllocations{0};
} // namespace zorvat

// The replaced operators pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    zorvat::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zorvat {

// A link that answers every request at once and holds the replies the benchmark hands it.
class BenchLink : public IScannerLink {
public:
    bool Connected = false;
    void Attach() override {
        Connected = true;
        if (OnConnected)
            OnConnected();
    }
    void Disconnect() override {
        if (!Connected)
            return;
        Connected = false;
        if (OnDisconnected)
            OnDisconnected();
    }
    bool IsConnected() const override { return Connected; }
    void Send(const TOutBlock&) override {}
    bool TakeReplies(TInQueue& into) override {
        if (Pending == nullptr)
            return false;
        into.insert(into.end(), Pending->begin(), Pending->end());
        Pending = nullptr;
        return true;
    }
    void Resync() override {}
    bool VendorWrite(std::uint8_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override {
        return true;
    }
    std::optional<std::size_t> VendorRead(std::uint8_t, std::uint16_t, std::uint16_t,
                                          std::span<std::uint8_t> buffer) override {
        std::fill(buffer.begin(), buffer.end(), 0);
        return buffer.size();
    }

    const TInQueue* Pending = nullptr;
};

} // namespace zorvat
