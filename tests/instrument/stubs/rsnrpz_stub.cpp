// A stand-in for the NRP-Z driver library with a scripted sensor: it logs every call but the completion
// polls (which it counts), reports completion after a set number of polls, returns a set reading, fails
// the calls a test names and counts the handles left open. The rsnrpz_stub_* functions steer it.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Every driver function here returns this when a test named the call to fail or the handle is not
// open, and 0 on success.
constexpr std::int32_t kError = -1;

// rsnrpz_stub_reset assigns a default-constructed State, so each field's initializer is the sensor
// a test starts from.
struct State {
    std::string log;
    std::vector<std::string> failing;
    double watts = 1e-3;
    // Completion comes on poll pollsToComplete + 1 after the last initiate or zero: 0 completes on
    // the first poll, and 2 reports 0, 0, then 1.
    int pollsToComplete = 0; // < 0: never complete
    int polls = 0;           // since the last initiate or zero
    // Never cleared by initiate or zero, only by rsnrpz_stub_reset; this is the count
    // rsnrpz_stub_polls reports.
    int totalPolls = 0;
    // Handles count up from 100 and are never reused, so a closed handle stays unknown to every
    // later call.
    std::uint32_t next = 100;
    std::set<std::uint32_t> open;
};

// A function-local static, built on first use and shared by every call in the process.
State& S() {
    static State s;
    return s;
}

// rfind at position 0 matches only when entry begins with prefix, so naming "init" fails every
// init entry whatever its arguments.
bool Failing(const std::string& entry) {
    for (const std::string& prefix : S().failing) {
        if (entry.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Logs the call; false when a test asked it to fail.
bool Call(const std::string& entry) {
    S().log += entry + "\n";
    return !Failing(entry);
}

// Unlike Call, polls are not logged, so the log is the same however often the code under test
// polls; a failing poll neither counts nor sets complete.
bool Poll(const char* entry, std::uint16_t* complete) {
    if (Failing(entry))
        return false;
    // polls restarts at each initiate or zero, and totalPolls runs on across them.
    ++S().polls;
    ++S().totalPolls;
    *complete = S().pollsToComplete >= 0 && S().polls > S().pollsToComplete ? 1 : 0;
    return true;
}

// Fixed notation with no decimals, so 1.5e9 logs as 1500000000 and any fraction of a hertz is
// rounded away in the log.
std::string Number(double v) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0).ptr;
    return std::string(buf, end);
}

} // namespace

extern "C" {

void rsnrpz_stub_reset() {
    S() = State{};
}
void rsnrpz_stub_fail(const char* prefix) {
    S().failing.emplace_back(prefix);
}
void rsnrpz_stub_watts(double watts) {
    S().watts = watts;
}
void rsnrpz_stub_polls_to_complete(int polls) {
    S().pollsToComplete = polls;
}
int rsnrpz_stub_polls() {
    return S().totalPolls;
}
// The pointer holds only until the next logged call or reset, since appending may reallocate the
// string.
const char* rsnrpz_stub_log() {
    return S().log.c_str();
}
// Handles opened by init and not yet closed, so a test can see that every session was released.
int rsnrpz_stub_open_count() {
    return static_cast<int>(S().open.size());
}

// The call is logged first; a handle is written and recorded as open only when the call does not
// fail.
std::int32_t rsnrpz_init(const char* resource, std::uint16_t idQuery, std::uint16_t reset,
                         std::uint32_t* handle) {
    if (!Call("init " + std::string(resource) + " " + std::to_string(idQuery) + " " + std::to_string(reset)))
        return kError;
    *handle = S().next++;
    S().open.insert(*handle);
    return 0;
}

// Logged even for an unknown handle; a second close of the same handle returns kError because
// erase finds nothing.
std::int32_t rsnrpz_close(std::uint32_t handle) {
    Call("close");
    return S().open.erase(handle) > 0 ? 0 : kError;
}

std::int32_t rsnrpz_chan_info(std::uint32_t handle, std::int32_t channel, const char* infoType,
                              std::int32_t size, char* info) {
    // The handle and size checks come after logging, so calls on closed handles still appear in
    // the log.
    if (!Call("chan_info " + std::to_string(channel) + " " + infoType + " " + std::to_string(size)) ||
        !S().open.contains(handle) || size < 1)
        return kError;
    const char type[] = "NRP-Z21";
    // At most size - 1 bytes are copied and the next line terminates, so a buffer of size 1 gets
    // an empty string.
    std::strncpy(info, type, static_cast<std::size_t>(size) - 1);
    info[size - 1] = 0;
    return 0;
}

std::int32_t rsnrpz_avg_configureAvgAuto(std::uint32_t handle, std::int32_t channel,
                                         std::int32_t resolution) {
    if (!Call("avg_configureAvgAuto " + std::to_string(channel) + " " + std::to_string(resolution)) ||
        !S().open.contains(handle))
        return kError;
    return 0;
}

std::int32_t rsnrpz_chan_setCorrectionFrequency(std::uint32_t handle, std::int32_t channel, double hz) {
    if (!Call("setCorrectionFrequency " + std::to_string(channel) + " " + Number(hz)) ||
        !S().open.contains(handle))
        return kError;
    return 0;
}

std::int32_t rsnrpz_chans_initiate(std::uint32_t handle) {
    if (!Call("initiate") || !S().open.contains(handle))
        return kError;
    // Restarts the per-measurement poll count so the completion schedule applies afresh to each
    // measurement.
    S().polls = 0;
    return 0;
}

std::int32_t rsnrpz_chan_isMeasurementComplete(std::uint32_t handle, std::int32_t channel,
                                               std::uint16_t* complete) {
    // Only channel 1 is accepted; another channel fails before Poll runs, so it is neither counted
    // nor checked against the failing list.
    if (channel != 1 || !S().open.contains(handle) || !Poll("isMeasurementComplete", complete))
        return kError;
    return 0;
}

std::int32_t rsnrpz_meass_fetchMeasurement(std::uint32_t handle, std::int32_t channel, double* watts) {
    if (!Call("fetchMeasurement " + std::to_string(channel)) || !S().open.contains(handle))
        return kError;
    *watts = S().watts;
    return 0;
}

std::int32_t rsnrpz_chans_zero(std::uint32_t handle) {
    if (!Call("zero") || !S().open.contains(handle))
        return kError;
    // Zeroing shares the poll counter and the schedule with measurements.
    S().polls = 0;
    return 0;
}

std::int32_t rsnrpz_chans_isZeroingComplete(std::uint32_t handle, std::uint16_t* complete) {
    if (!S().open.contains(handle) || !Poll("isZeroingComplete", complete))
        return kError;
    return 0;
}

} // extern "C"
