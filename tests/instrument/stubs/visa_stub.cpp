// A stand-in for the VISA library with a scripted GPIB power meter: it logs every call, answers reads
// with a set reply, fails the calls a test names and counts the sessions left open. The visa_stub_*
// functions steer it from the tests.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Returned by every VISA function here on failure; 0 is success.
constexpr std::int32_t kErrorSystem = static_cast<std::int32_t>(0xBFFF0000u);

// visa_stub_reset replaces this whole value, so the initializers are the meter a test starts from.
struct State {
    std::string log;
    std::vector<std::string> failing;
    std::string reply = "-10.0";
    // With reply "-10.0" and replyCount 20, viRead copies 5 bytes but reports 20 read.
    std::int64_t replyCount = -1; // >= 0: the count reported, whatever was copied
    // Managers and instrument sessions draw from one counter starting at 1, so no id belongs to
    // both sets.
    std::uint32_t next = 1;
    std::set<std::uint32_t> managers;
    std::set<std::uint32_t> instruments;
};

State& S() {
    static State s;
    return s;
}

// Logs the call; false when a test asked it to fail.
bool Call(const std::string& entry) {
    S().log += entry + "\n";
    // Prefix match: rfind at 0 succeeds only when entry starts with prefix, so "viWrite" fails
    // every write.
    for (const std::string& prefix : S().failing) {
        if (entry.rfind(prefix, 0) == 0)
            return false;
    }
    return true;
}

// Newlines are written as a backslash and n, so each write's command stays on one log line.
std::string Escape(const unsigned char* buf, std::uint32_t count) {
    std::string out;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (buf[i] == '\n')
            out += "\\n";
        else
            out += static_cast<char>(buf[i]);
    }
    return out;
}

} // namespace

extern "C" {

void visa_stub_reset() {
    S() = State{};
}
void visa_stub_fail(const char* prefix) {
    S().failing.emplace_back(prefix);
}
void visa_stub_reply(const char* text) {
    S().reply = text;
}
void visa_stub_reply_count(std::int64_t count) {
    S().replyCount = count;
}
const char* visa_stub_log() {
    return S().log.c_str();
}
// Managers and instruments opened and not yet closed, counted together.
int visa_stub_open_count() {
    return static_cast<int>(S().managers.size() + S().instruments.size());
}

std::int32_t viOpenDefaultRM(std::uint32_t* rm) {
    if (!Call("viOpenDefaultRM"))
        return kErrorSystem;
    *rm = S().next++;
    S().managers.insert(*rm);
    return 0;
}

// A session opens only on a known manager; on failure vi is left unset.
std::int32_t viOpen(std::uint32_t rm, const char* name, std::uint32_t mode, std::uint32_t timeout,
                    std::uint32_t* vi) {
    if (!Call("viOpen " + std::string(name) + " " + std::to_string(mode) + " " + std::to_string(timeout)) ||
        !S().managers.contains(rm))
        return kErrorSystem;
    *vi = S().next++;
    S().instruments.insert(*vi);
    return 0;
}

// The id is looked up in both sets, so the log names what was closed, or "unknown", and only an id
// in neither set fails.
std::int32_t viClose(std::uint32_t vi) {
    const bool manager = S().managers.erase(vi) > 0;
    const bool instrument = S().instruments.erase(vi) > 0;
    Call(std::string("viClose ") + (manager ? "rm" : instrument ? "instr" : "unknown"));
    return manager || instrument ? 0 : kErrorSystem;
}

std::int32_t viWrite(std::uint32_t vi, const unsigned char* buf, std::uint32_t count,
                     std::uint32_t* written) {
    // Reports the whole count written; no partial writes occur.
    if (!Call("viWrite " + Escape(buf, count)) || !S().instruments.contains(vi))
        return kErrorSystem;
    *written = count;
    return 0;
}

std::int32_t viRead(std::uint32_t vi, unsigned char* buf, std::uint32_t count, std::uint32_t* read) {
    if (!Call("viRead " + std::to_string(count)) || !S().instruments.contains(vi))
        return kErrorSystem;
    // Copies at most count bytes and no terminator: reply "-10.0" read with count 3 copies "-10"
    // and reports 3 unless replyCount is set.
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(S().reply.size()));
    std::memcpy(buf, S().reply.data(), n);
    *read = S().replyCount >= 0 ? static_cast<std::uint32_t>(S().replyCount) : n;
    return 0;
}

// The attribute is logged as lower-case hex without leading zeros and the value in decimal.
std::int32_t viSetAttribute(std::uint32_t vi, std::uint32_t attribute, std::uint64_t value) {
    char hex[16];
    const auto end = std::to_chars(hex, hex + sizeof hex, attribute, 16).ptr;
    if (!Call("viSetAttribute 0x" + std::string(hex, end) + " " + std::to_string(value)) ||
        !S().instruments.contains(vi))
        return kErrorSystem;
    return 0;
}

std::int32_t viGpibControlREN(std::uint32_t vi, std::uint16_t mode) {
    if (!Call("viGpibControlREN " + std::to_string(mode)) || !S().instruments.contains(vi))
        return kErrorSystem;
    return 0;
}

} // extern "C"
