// Demo mode for tests that drive the real transport threads: the KT90 device module and synthesizer form,
// a private instance-claim folder, and the emulator as the USB backend with pacing off and seeded noise.
// The derived fixture makes its scanner and must let it go (joining the threads) in its own destructor,
// before this one takes the emulator away.
#pragma once

#include "ScannerTestSupport.h"

#include "instrument/usb/Emulator.h"
#include "platform/InstanceClaim.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace zorvat::testing {

class DemoFixture : public ::testing::Test {
protected:
    // `claimsName` names the claim folder under the temporary directory; `seed` starts the emulator's noise.
    DemoFixture(const std::string& claimsName, std::uint32_t seed) {
        SetStartupFlags(StartupFlags{false, false, true, false});
        device = std::make_unique<TDevice>(kModelKT90);
        Device = device.get();
        claims = std::filesystem::temp_directory_path() / (claimsName + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(claims);
        SetInstanceClaimFolder(claims.string());
        SetClock(&dispatcher.GetClock());
        kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
        SynthesizerLV90 = kt90.get();

        TEmulator::Options options = EmulatorOptionsFor(*device);
        options.Sleep = &noPacing;
        options.AnnounceDelay = std::chrono::milliseconds(10);
        std::uint32_t state = seed;
        options.Random = [state]() mutable {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) & 0x7FFF);
        };
        emulator = std::make_unique<TEmulator>(std::move(options));
        SetUsbBackend(emulator.get());
    }

    ~DemoFixture() override {
        SetUsbBackend(nullptr);
        emulator.reset();
        SynthesizerLV90 = nullptr;
        kt90.reset();
        Device = nullptr;
        SetClock(nullptr);
        SetInstanceClaimFolder("");
        std::filesystem::remove_all(claims);
        SetStartupFlags(StartupFlags{});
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

    std::filesystem::path claims;
    std::unique_ptr<TDevice> device;
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped{dispatcher};
    Owned<TSynthesizerLV90> kt90;
    FakeSleeper noPacing;
    std::unique_ptr<TEmulator> emulator;
};

} // namespace zorvat::testing
