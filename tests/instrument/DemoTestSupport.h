// Demo mode for tests that drive the real transport threads: the KT90 device module and synthesizer form,
// a private temporary instance-claim folder, and the emulator as the USB backend with pacing off and seeded
// noise. The derived fixture makes its scanner and must let it go (joining the threads) in its own
// destructor, before this one takes the emulator away.
#pragma once

#include "ScannerTestSupport.h"

#include "instrument/usb/Emulator.h"
#include "platform/InstanceClaim.h"
#include "support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zorvat::test {

class DemoFixture : public ::testing::Test {
protected:
    // `seed` starts the emulator's noise.
    explicit DemoFixture(std::uint32_t seed) {
        kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
        installedKt90.emplace(SynthesizerLV90, kt90.get());

        TEmulator::Options options = EmulatorOptionsFor(*device);
        options.Sleep = &noPacing;
        options.AnnounceDelay = std::chrono::milliseconds(10);
        std::uint32_t state = seed;
        options.Random = [state]() mutable {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) & 0x7FFF);
        };
        emulator = std::make_unique<TEmulator>(std::move(options));
        installedBackend.emplace(emulator.get());
    }

    ~DemoFixture() override {
        installedBackend.reset();
        emulator.reset();
        installedKt90.reset();
        kt90.reset();
    }

    // Runs what the worker threads post until done() holds; false after the real-time limit.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            dispatcher.WaitForPost(50);
            dispatcher.RunPending();
        }
        return true;
    }

    test::ScopedStartupFlags flags{StartupFlags{false, false, true, false}};
    std::unique_ptr<TDevice> device = std::make_unique<TDevice>(kModelKT90);
    test::ScopedValue<TDevice*> installedDevice{Device, device.get()};
    test::TempDir claims;
    test::ScopedInstanceClaims claimFolder{claims.Path()};
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped{dispatcher};
    test::ScopedClock clock{dispatcher.GetClock()};
    Owned<TSynthesizerLV90> kt90;
    std::optional<test::ScopedValue<TSynthesizerLV90*>> installedKt90;
    FakeSleeper noPacing;
    std::unique_ptr<TEmulator> emulator;
    std::optional<test::ScopedUsbBackend> installedBackend;
};

} // namespace zorvat::test
