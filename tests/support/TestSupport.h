// What every test program shares: a temporary folder, the coded-error check, and scoped setters for the
// process-wide seams (clock, sleeper, data folder, the three environments). Each setter restores what was
// there before, so a failing test never leaks its doubles into the next one.
#pragma once

#include "instrument/CodedError.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvat::test {

// A fresh folder per test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvat-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Folders a test made read-only must be writable again to be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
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

// Sets a process-wide value for the scope and puts the previous one back.
template <class T> class ScopedValue {
public:
    ScopedValue(T& slot, T value) : slot_(slot), previous_(std::exchange(slot, std::move(value))) {}
    ~ScopedValue() { slot_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& slot_;
    T previous_;
};

class ScopedRangeEnvironment : public ScopedValue<TRangeEnvironment> {
public:
    explicit ScopedRangeEnvironment(TRangeEnvironment env) : ScopedValue(RangeEnvironment(), env) {}
};

class ScopedTraceEnvironment : public ScopedValue<TTraceEnvironment> {
public:
    explicit ScopedTraceEnvironment(TTraceEnvironment env) : ScopedValue(TraceEnvironment(), env) {}
};

class ScopedRangeViewEnvironment : public ScopedValue<TRangeViewEnvironment> {
public:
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
