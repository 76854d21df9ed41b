// What every test program shares: a temporary folder, the coded-error check, and scoped setters for the
// process-wide seams (clock, sleeper, dispatcher, data folder, instance claims, registry files, USB
// backend, start-up flags, the three environments). Each setter restores what was there before (or the
// default, where the seam keeps none), so a failing test never leaks its doubles into the next one.
#pragma once

#include "TempDir.h"

#include "instrument/CodedError.h"
#include "instrument/usb/UsbDevice.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvat::test {

// A temporary folder that is the program's data folder for the scope; afterwards the default applies.
class ScopedDataFolder {
public:
    ScopedDataFolder() { SetDataFolder(dir_.Path()); }
    ~ScopedDataFolder() { SetDataFolder(""); }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

// Sets an environment variable (nullptr: removes it) for the scope and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Points the data folder at a folder the test already has, for the scope.
class ScopedDataFolderAt {
public:
    explicit ScopedDataFolderAt(const std::string& path) { SetDataFolder(path); }
    ~ScopedDataFolderAt() { SetDataFolder(""); }
    ScopedDataFolderAt(const ScopedDataFolderAt&) = delete;
    ScopedDataFolderAt& operator=(const ScopedDataFolderAt&) = delete;
};

// The folder where instances claim their USB devices, for the scope.
class ScopedInstanceClaims {
public:
    explicit ScopedInstanceClaims(const std::string& path) { SetInstanceClaimFolder(path); }
    ~ScopedInstanceClaims() { SetInstanceClaimFolder(""); }
    ScopedInstanceClaims(const ScopedInstanceClaims&) = delete;
    ScopedInstanceClaims& operator=(const ScopedInstanceClaims&) = delete;
};

// The registry stand-in's two files, for the scope.
class ScopedRegistryPaths {
public:
    ScopedRegistryPaths(const std::string& machine, const std::string& user) {
        SetRegistryPaths(machine, user);
    }
    ~ScopedRegistryPaths() { SetRegistryPaths("", ""); }
    ScopedRegistryPaths(const ScopedRegistryPaths&) = delete;
    ScopedRegistryPaths& operator=(const ScopedRegistryPaths&) = delete;
};

// The USB backend of the run, for the scope; none afterwards, as before start-up.
class ScopedUsbBackend {
public:
    explicit ScopedUsbBackend(UsbBackend* backend) { SetUsbBackend(backend); }
    ~ScopedUsbBackend() { SetUsbBackend(nullptr); }
    ScopedUsbBackend(const ScopedUsbBackend&) = delete;
    ScopedUsbBackend& operator=(const ScopedUsbBackend&) = delete;
};

// The start-up flags, for the scope; the defaults (no flag) afterwards.
class ScopedStartupFlags {
public:
    explicit ScopedStartupFlags(const StartupFlags& flags) { SetStartupFlags(flags); }
    ~ScopedStartupFlags() { SetStartupFlags(StartupFlags{}); }
    ScopedStartupFlags(const ScopedStartupFlags&) = delete;
    ScopedStartupFlags& operator=(const ScopedStartupFlags&) = delete;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two upper-case hexadecimal digits per byte, written out plainly as the reference for the program's own.
inline std::string UpperHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Runs fn and checks that it raised the coded error with this code and message.
template <class Fn> void ExpectCodedError(Fn fn, int code, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "no error raised, expected code " << code << " \"" << message << "\"";
    } catch (const ECodedError& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Runs fn and checks that it raised E with a message containing `part`.
template <class E, class Fn> void ExpectError(Fn fn, std::string_view part) {
    try {
        fn();
        ADD_FAILURE() << "no error raised, expected one containing \"" << part << "\"";
    } catch (const E& e) {
        EXPECT_NE(std::string_view(e.what()).find(part), std::string_view::npos)
            << "message \"" << e.what() << "\" lacks \"" << part << "\"";
    }
}

// Runs fn and checks that it raised E with a message containing each of `parts`.
template <class E, class Fn> void ExpectError(Fn fn, std::initializer_list<std::string_view> parts) {
    try {
        fn();
        ADD_FAILURE() << "no error raised";
    } catch (const E& e) {
        for (const auto part : parts)
            EXPECT_NE(std::string_view(e.what()).find(part), std::string_view::npos)
                << "message \"" << e.what() << "\" lacks \"" << part << "\"";
    }
}

// Runs fn and hands the E it raised to check, for what a part of the message cannot say.
template <class E, class Fn, class Check> void ExpectErrorThat(Fn fn, Check check) {
    try {
        fn();
        ADD_FAILURE() << "no error raised";
    } catch (const E& e) {
        check(e);
    }
}

// Sets a process-wide value for the scope and puts the previous one back.
template <class T> class ScopedValue {
public:
    // Keeps the value as it stands: whatever the scope changes in it is undone.
    explicit ScopedValue(T& slot) : slot_(slot), previous_(slot) {}
    ScopedValue(T& slot, T value) : slot_(slot), previous_(std::exchange(slot, std::move(value))) {}
    ~ScopedValue() { slot_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& slot_;
    T previous_;
};

// The environments: either installed whole, or kept as they stand while the test (or an installer it
// calls) fills in single slots.
class ScopedRangeEnvironment : public ScopedValue<TRangeEnvironment> {
public:
    ScopedRangeEnvironment() : ScopedValue(RangeEnvironment()) {}
    explicit ScopedRangeEnvironment(TRangeEnvironment env) : ScopedValue(RangeEnvironment(), env) {}
};

class ScopedTraceEnvironment : public ScopedValue<TTraceEnvironment> {
public:
    ScopedTraceEnvironment() : ScopedValue(TraceEnvironment()) {}
    explicit ScopedTraceEnvironment(TTraceEnvironment env) : ScopedValue(TraceEnvironment(), env) {}
};

class ScopedRangeViewEnvironment : public ScopedValue<TRangeViewEnvironment> {
public:
    ScopedRangeViewEnvironment() : ScopedValue(RangeViewEnvironment()) {}
    explicit ScopedRangeViewEnvironment(TRangeViewEnvironment env)
        : ScopedValue(RangeViewEnvironment(), env) {}
};

// The clock and sleeper setters take no previous value: the real ones stand behind nullptr.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

class ScopedSleeper {
public:
    explicit ScopedSleeper(Sleeper& sleeper) { SetSleeper(&sleeper); }
    ~ScopedSleeper() { SetSleeper(nullptr); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;
};

// No dispatcher at all for the scope, to see what the core does without one; the previous comes back.
class ScopedNoDispatcher {
public:
    ScopedNoDispatcher() : previous_(HasDispatcher() ? &GetDispatcher() : nullptr) { SetDispatcher(nullptr); }
    ~ScopedNoDispatcher() { SetDispatcher(previous_); }
    ScopedNoDispatcher(const ScopedNoDispatcher&) = delete;
    ScopedNoDispatcher& operator=(const ScopedNoDispatcher&) = delete;

private:
    Dispatcher* previous_;
};

// A manual dispatcher whose fake clock is the process clock, both for the scope.
class ScopedManualDispatcher {
public:
    ScopedManualDispatcher() : installed_(dispatcher_), clock_(dispatcher_.GetClock()) {}
    ManualDispatcher& operator*() { return dispatcher_; }
    ManualDispatcher* operator->() { return &dispatcher_; }

private:
    ManualDispatcher dispatcher_;
    ScopedDispatcher installed_;
    ScopedClock clock_;
};

} // namespace zorvat::test
