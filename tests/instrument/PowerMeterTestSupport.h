// The power meter against the stand-in sensor libraries: the libraries opened by the test too, to steer
// them, and a meter on a manual dispatcher whose clock is the process clock.
#pragma once

#include "instrument/PowerMeterDM.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

namespace zorvat::test {

// The stand-in libraries, opened by the test as well to steer them (same handle as the meter's).
class StubLibrary {
public:
    // RTLD_NOW resolves the library's own undefined symbols at load rather than at first call; a
    // null handle means the load failed.
    explicit StubLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~StubLibrary() {
        if (handle_ != nullptr)
            ::dlclose(handle_);
    }
    // Not copyable, so each handle is closed exactly once.
    StubLibrary(const StubLibrary&) = delete;
    StubLibrary& operator=(const StubLibrary&) = delete;
    bool Loaded() const { return handle_ != nullptr; }
    // Casts dlsym's address to the function type the caller names, which must match the stub's own
    // signature.
    template <class F> F* Get(const char* name) const { return reinterpret_cast<F*>(::dlsym(handle_, name)); }

private:
    void* handle_;
};

// The libraries are declared first, so they are constructed before and destroyed after the
// dispatcher, the clock and sleeper scopes and the meter. TearDown destroys the meter first, while
// its libraries and dispatcher are still there.
class PowerMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A stub that fails to load aborts the test before any meter is made.
        ASSERT_TRUE(visaLib.Loaded()) << ZORVAT_VISA_STUB;
        ASSERT_TRUE(nrpzLib.Loaded()) << ZORVAT_RSNRPZ_STUB;
        visaLib.Get<void()>("visa_stub_reset")();
        nrpzLib.Get<void()>("rsnrpz_stub_reset")();
        // Held in an optional so a test can destroy the meter mid-run and check what that does.
        meter.emplace();
        meter->VisaLibraryName = ZORVAT_VISA_STUB;
        meter->NrpzLibraryName = ZORVAT_RSNRPZ_STUB;
        // Records the status text at every change, which the tests compare as a sequence.
        meter->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &*meter);
            statuses.push_back(meter->StatusText);
        };
    }
    void TearDown() override { meter.reset(); }

    // Each helper looks its stub function up by name at every call.
    std::string VisaLog() const { return visaLib.Get<const char*()>("visa_stub_log")(); }
    std::string NrpzLog() const { return nrpzLib.Get<const char*()>("rsnrpz_stub_log")(); }
    int VisaOpen() const { return visaLib.Get<int()>("visa_stub_open_count")(); }
    int NrpzOpen() const { return nrpzLib.Get<int()>("rsnrpz_stub_open_count")(); }
    void VisaFail(const char* prefix) const { visaLib.Get<void(const char*)>("visa_stub_fail")(prefix); }
    void VisaReply(const char* text) const { visaLib.Get<void(const char*)>("visa_stub_reply")(text); }
    void VisaReplyCount(std::int64_t n) const { visaLib.Get<void(std::int64_t)>("visa_stub_reply_count")(n); }
    void NrpzFail(const char* prefix) const { nrpzLib.Get<void(const char*)>("rsnrpz_stub_fail")(prefix); }
    void NrpzWatts(double w) const { nrpzLib.Get<void(double)>("rsnrpz_stub_watts")(w); }
    void NrpzPolls(int n) const { nrpzLib.Get<void(int)>("rsnrpz_stub_polls_to_complete")(n); }

    // A reading run to its end on the dispatcher; nothing when it failed.
    std::optional<double> Read(TPowerMeter& m, double mhz, bool inDbm = false) {
        // The outer optional stays empty until the callback runs; the inner one is empty when the
        // reading failed.
        std::optional<std::optional<double>> result;
        auto done = [&](bool ok, double value) { result = ok ? std::optional<double>(value) : std::nullopt; };
        if (inDbm)
            m.MeasureDbm(mhz, done);
        else
            m.Measure(mhz, done);
        // The callback must not run inside Measure; it may only come from the dispatcher.
        EXPECT_FALSE(result.has_value()) << "the reading came inside the call";
        // Runs queued work until none is left, passing 60000 as the limit.
        dispatcher.RunUntilIdle(60000);
        EXPECT_TRUE(result.has_value()) << "the reading never came";
        // A reading that never came returns empty, just like a failed one.
        return result.value_or(std::nullopt);
    }

    void UseNrvs() {
        meter->SetSensorType(TPowerMeter::kSensorNrvs);
        // Clears the status change caused by the type switch, so the test starts from an empty
        // list.
        statuses.clear();
    }

    StubLibrary visaLib{ZORVAT_VISA_STUB};
    StubLibrary nrpzLib{ZORVAT_RSNRPZ_STUB};
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped{dispatcher};
    // Built on the dispatcher's clock; TotalSlept lets tests check that nothing slept.
    FakeSleeper sleeper{&dispatcher.GetClock()};
    test::ScopedClock clock{dispatcher.GetClock()};
    test::ScopedSleeper sleeping{sleeper};
    std::optional<TPowerMeter> meter;
    std::vector<std::string> statuses;
};

using Strings = std::vector<std::string>;

// The VISA calls expected, in order, for connecting at the default board 0 and address 7; tests
// rewrite the resource string for other settings.
inline constexpr const char* kNrvsConnectLog = "viOpenDefaultRM\n"
                                               "viOpen GPIB0::7::INSTR 0 0\n"
                                               "viWrite SP\\n\n"
                                               "viRead 256\n"
                                               "viWrite C1\\n\n"
                                               "viWrite W4\\n\n"
                                               "viWrite N1\\n\n"
                                               "viWrite A0\\n\n"
                                               "viWrite U1\\n\n"
                                               "viWrite KF1\\n\n"
                                               "viSetAttribute 0x3fff001a 5000\n";
// The calls made when the GPIB meter closes, ending with the instrument and then the resource
// manager.
inline constexpr const char* kNrvsCloseLog = "viGpibControlREN 6\nviClose instr\nviClose rm\n";
// The driver calls expected, in order, when the sensor connects.
inline constexpr const char* kNrpzConnectLog = "init USB::0x0aad::*::* 1 1\n"
                                               "chan_info 1 Type 256\n"
                                               "avg_configureAvgAuto 1 3\n";

} // namespace zorvat::test
