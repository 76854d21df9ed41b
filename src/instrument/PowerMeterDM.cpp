/*
 * Drives an external power sensor: either a GPIB meter through a VISA library or a USB sensor
 * through its driver library, each loaded at run time on first use. Connect, Measure, MeasureDbm
 * and Zero open the sensor on demand and then go on asynchronously. Each later step is posted to
 * the dispatcher through Later, so the caller's callback is not run before the call returns.
 * State, StatusText and LastError are shared by all paths, and changes are announced through
 * OnChange. A connection generation in life_ lets a queued step see that a disconnect or a zeroing
 * has overtaken it, and a zeroing always ends with the sensor disconnected.
 */
#include "instrument/PowerMeterDM.h"

#include "model/Complex.h"
#include "platform/Diagnostics.h"
#include "platform/Dispatcher.h"
#include "platform/LanguageDM.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace zorvat {

// The first meter constructed registers itself here, and its destructor clears it only if it is
// still the registered one.
TPowerMeter* PowerMeter = nullptr;

namespace {

// VISA's types on this platform: 32-bit status, sessions and attributes; attribute values are 64-bit.
using ViStatus = std::int32_t;
using ViSession = std::uint32_t;
using ViBoolean = std::uint16_t;

// The VISA attribute that ConnectNrvs sets to kNrvsTimeoutMs once the meter has taken its setup
// commands.
constexpr std::uint32_t kViAttrTmoValue = 0x3FFF001A;
constexpr std::uint16_t kViGpibRenAddressGtl = 6;
constexpr std::uint32_t kNrvsTimeoutMs = 5000;
// Largest reply read from the GPIB meter; ReadNrvs keeps one more byte for a terminator.
constexpr std::uint32_t kNrvsReplyBytes = 256;
// Time ZeroNrvs waits after the last zeroing command before it reports success.
constexpr std::uint32_t kNrvsZeroMs = 7000;
constexpr std::uint32_t kNrpzMeasureTimeoutMs = 7000;
constexpr std::uint32_t kNrpzZeroTimeoutMs = 10000;
// Interval between polls of the USB sensor, and the pause before the GPIB meter's reply is read.
constexpr std::uint32_t kPollMs = 10;
// Floor for the dBm conversion: 1e-20 W × 1000 = 1e-17 mW, so the lowest reading shown is
// 10·log10(1e-17) = -170 dBm.
constexpr double kMinWatts = 1e-20;

// Raised when a library or one of its functions cannot be loaded. Visa() and Nrpz() report it and
// rethrow, and the connect functions turn it into LastError.
class ELibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A shared library opened for the meter's lifetime.
class SharedLibrary {
public:
    // RTLD_NOW resolves all of the library's references when it loads, so unmet dependencies fail
    // here instead of at a later call. RTLD_LOCAL keeps its symbols out of the global lookup.
    SharedLibrary(const std::string& name, const std::string& what) : name_(name), what_(what) {
        handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            throw ELibraryError("Cannot load the " + what + " \"" + name + "\"" +
                                (why != nullptr ? std::string(": ") + why : std::string()));
        }
    }
    // The handle cannot be null here, since the constructor throws instead of completing without
    // one.
    ~SharedLibrary() { ::dlclose(handle_); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Clears any earlier dlerror state first. A null result counts as a missing function, and
    // nothing is bound.
    template <class F> void Bind(F& fn, const char* symbol) {
        ::dlerror();
        void* p = ::dlsym(handle_, symbol);
        if (p == nullptr)
            throw ELibraryError("The " + what_ + " \"" + name_ + "\" has no function " + symbol);
        // The symbol's address becomes the function pointer type of the field passed in.
        fn = reinterpret_cast<F>(p);
    }

private:
    std::string name_;
    std::string what_;
    void* handle_ = nullptr;
};

// The number at the start of text (blanks skipped); 0 when there is none.
double LeadingNumber(std::string_view text) {
    // Skips leading blanks and one '+', which std::from_chars does not accept. "  +12.5 dBm" gives
    // 12.5, "-23.4\r\n" gives -23.4, and a reply without a number gives 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    text.remove_prefix(i);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0.0;
}

// The meter's frequency command: C-style exponent format, "DF 1.000000e+09".
std::string FrequencyCommand(double hz) {
    char buf[64];
    // Six digits after the point: 1e9 Hz becomes "DF 1.000000e+09". If to_chars fails, p is
    // replaced by buf, so only "DF " is sent.
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, hz, std::chars_format::scientific, 6);
    return "DF " + std::string(buf, ec == std::errc() ? p : buf);
}

} // namespace

// Loads the VISA library and binds all seven functions in the constructor. A missing one throws,
// so a partly bound VisaApi never exists.
struct TPowerMeter::VisaApi {
    explicit VisaApi(const std::string& name) : lib(name, "VISA library") {
        lib.Bind(viOpenDefaultRM, "viOpenDefaultRM");
        lib.Bind(viOpen, "viOpen");
        lib.Bind(viClose, "viClose");
        lib.Bind(viWrite, "viWrite");
        lib.Bind(viRead, "viRead");
        lib.Bind(viSetAttribute, "viSetAttribute");
        lib.Bind(viGpibControlREN, "viGpibControlREN");
    }
    SharedLibrary lib;
    ViStatus (*viOpenDefaultRM)(ViSession* rm) = nullptr;
    ViStatus (*viOpen)(ViSession rm, const char* name, std::uint32_t mode, std::uint32_t timeout,
                       ViSession* vi) = nullptr;
    ViStatus (*viClose)(ViSession vi) = nullptr;
    ViStatus (*viWrite)(ViSession vi, const unsigned char* buf, std::uint32_t count,
                        std::uint32_t* written) = nullptr;
    ViStatus (*viRead)(ViSession vi, unsigned char* buf, std::uint32_t count, std::uint32_t* read) = nullptr;
    ViStatus (*viSetAttribute)(ViSession vi, std::uint32_t attribute, std::uint64_t value) = nullptr;
    ViStatus (*viGpibControlREN)(ViSession vi, std::uint16_t mode) = nullptr;
};

// Same scheme for the USB sensor's driver: ten functions, all bound before the object exists.
struct TPowerMeter::NrpzApi {
    explicit NrpzApi(const std::string& name) : lib(name, "NRP-Z driver library") {
        lib.Bind(init, "rsnrpz_init");
        lib.Bind(close, "rsnrpz_close");
        lib.Bind(chanInfo, "rsnrpz_chan_info");
        lib.Bind(configureAvgAuto, "rsnrpz_avg_configureAvgAuto");
        lib.Bind(setCorrectionFrequency, "rsnrpz_chan_setCorrectionFrequency");
        lib.Bind(initiate, "rsnrpz_chans_initiate");
        lib.Bind(isMeasurementComplete, "rsnrpz_chan_isMeasurementComplete");
        lib.Bind(fetchMeasurement, "rsnrpz_meass_fetchMeasurement");
        lib.Bind(zero, "rsnrpz_chans_zero");
        lib.Bind(isZeroingComplete, "rsnrpz_chans_isZeroingComplete");
    }
    SharedLibrary lib;
    ViStatus (*init)(const char* resource, ViBoolean idQuery, ViBoolean reset, ViSession* handle) = nullptr;
    ViStatus (*close)(ViSession handle) = nullptr;
    ViStatus (*chanInfo)(ViSession handle, std::int32_t channel, const char* infoType, std::int32_t size,
                         char* info) = nullptr;
    ViStatus (*configureAvgAuto)(ViSession handle, std::int32_t channel, std::int32_t resolution) = nullptr;
    ViStatus (*setCorrectionFrequency)(ViSession handle, std::int32_t channel, double hz) = nullptr;
    ViStatus (*initiate)(ViSession handle) = nullptr;
    ViStatus (*isMeasurementComplete)(ViSession handle, std::int32_t channel, ViBoolean* complete) = nullptr;
    ViStatus (*fetchMeasurement)(ViSession handle, std::int32_t channel, double* watts) = nullptr;
    ViStatus (*zero)(ViSession handle) = nullptr;
    ViStatus (*isZeroingComplete)(ViSession handle, ViBoolean* complete) = nullptr;
};

// A new meter starts not ready. The status text goes through Translate, while LastError texts stay
// in English.
TPowerMeter::TPowerMeter() {
    StatusText = Translate("Not Ready");
    if (PowerMeter == nullptr)
        PowerMeter = this;
}

TPowerMeter::~TPowerMeter() {
    if (PowerMeter == this)
        PowerMeter = nullptr;
    // Pending callbacks queued by Later run only while their token reports Lives(). life_ is ended
    // before the sensor is closed, and CloseSensor runs only if a connection or zeroing was open.
    life_.End();
    if (State != kStateNotReady)
        CloseSensor();
}

// The single notification point: every state or status change ends with it, and it does nothing
// when no handler is set.
void TPowerMeter::Change() {
    if (OnChange)
        OnChange(this);
}

void TPowerMeter::Later(std::uint32_t ms, std::function<void()> fn) {
    // The wrapper checks the meter's lifetime token when it runs, not when it is queued, so a
    // meter destroyed in between skips fn.
    auto guarded = [alive = life_.Watch(), fn = std::move(fn)] {
        if (alive.Lives())
            fn();
    };
    // Zero delay posts for the next dispatcher turn rather than calling fn inline, so callers
    // never see their callback run inside the call that queued it.
    if (ms == 0)
        GetDispatcher().Post(std::move(guarded));
    else
        GetDispatcher().PostDelayed(ms, std::move(guarded));
}

TPowerMeter::VisaApi& TPowerMeter::Visa() {
    // Loads on first use and keeps the result. After a failure visa_ stays empty, so the next
    // connect tries the library again.
    if (!visa_) {
        try {
            visa_ = std::make_unique<VisaApi>(VisaLibraryName);
        } catch (const ELibraryError& e) {
            ReportLibraryError(e.what());
            throw;
        }
    }
    return *visa_;
}

TPowerMeter::NrpzApi& TPowerMeter::Nrpz() {
    // Same lazy load as Visa(), for the USB sensor's driver library.
    if (!nrpz_) {
        try {
            nrpz_ = std::make_unique<NrpzApi>(NrpzLibraryName);
        } catch (const ELibraryError& e) {
            ReportLibraryError(e.what());
            throw;
        }
    }
    return *nrpz_;
}

void TPowerMeter::ReportLibraryError(const std::string& message) {
    // Each connect tries the library again; the user hears why it failed once, not at every attempt.
    if (message == lastLibraryError_)
        return;
    // Only the most recent message is remembered, so a different failure in between lets the first
    // one be reported again.
    lastLibraryError_ = message;
    Diag("powermeter", DiagLevel::Warning, message);
    if (OnLibraryError)
        OnLibraryError(this, message);
}

// Settings change only while no sensor is open; this keeps the sensor type that opened a
// connection the type that closes it. Values are clamped, so SetGpibAddress(40) stores 31, and an
// unchanged value sends no notification.
void TPowerMeter::SetSetting(int& field, int value, int lo, int hi) {
    if (State != kStateNotReady)
        return;
    value = ClampToRange(value, lo, hi);
    if (value == field)
        return;
    field = value;
    Change();
}

void TPowerMeter::SetSensorType(int t) {
    // Clamped to the span between the two sensor type constants.
    SetSetting(SensorType, t, kSensorNrpz, kSensorNrvs);
}
void TPowerMeter::SetGpibBoard(int b) {
    SetSetting(GpibBoard, b, 0, 7);
}
void TPowerMeter::SetGpibAddress(int a) {
    SetSetting(GpibAddress, a, 0, 31);
}

// Any other type has no name and gives an empty string.
std::string TPowerMeter::GetSensorName() const {
    switch (SensorType) {
    case kSensorNrpz:
        return "R&&S NRP-Z";
    case kSensorNrvs:
        return "R&&S NRVS";
    default:
        return {};
    }
}

// Connecting twice is harmless: a ready meter returns true at once.
bool TPowerMeter::Connect() {
    if (State == kStateReady)
        return true;
    if (State == kStateZeroing) {
        // The open sensor belongs to the zeroing; a second connection would leak the first.
        LastError = "The power sensor is being zeroed";
        return false;
    }
    // LastError is cleared first, so any message left after a failure belongs to this attempt.
    LastError.clear();
    StatusText = Translate("Connecting");
    // First notification shows "Connecting" while the sensor opens; the second, below, shows the
    // outcome.
    Change();
    bool ok = false;
    if (SensorType == kSensorNrpz)
        ok = ConnectNrpz();
    else if (SensorType == kSensorNrvs)
        ok = ConnectNrvs();
    else
        LastError = "Unknown power sensor type " + std::to_string(SensorType);
    // On failure State is left as it was; only the status text changes.
    if (ok) {
        State = kStateReady;
        StatusText = Translate("Ready");
    } else {
        StatusText = Translate("Not Ready");
    }
    Change();
    return ok;
}

// Closes whichever sensor type is set; a type outside the two known ones closes nothing.
void TPowerMeter::CloseSensor() {
    if (SensorType == kSensorNrpz)
        DisconnectNrpz();
    else if (SensorType == kSensorNrvs)
        DisconnectNrvs();
}

void TPowerMeter::Disconnect() {
    if (State == kStateNotReady)
        return;
    // The generation moves on before the sensor closes, so readings and polls queued earlier find
    // their session no longer current.
    life_.NewGeneration();
    CloseSensor();
    State = kStateNotReady;
    StatusText = Translate("Not Ready");
    Change();
}

void TPowerMeter::Measure(double fMHz, std::function<void(bool ok, double watts)> done) {
    // Without a dispatcher the reading could never finish: fail before anything changes.
    GetDispatcher();
    // Connects on demand. A failed connect still reports through the callback, posted for the next
    // dispatcher turn.
    if (!Connect()) {
        Later(0, [done] { done(false, 0.0); });
        return;
    }
    // The session is taken after connecting, so it marks this connection; a later disconnect or
    // zeroing makes it stale.
    const LiveToken session = life_.WatchConnection();
    Reading finish = [this, session, done = std::move(done)](bool ok, double watts) {
        EndMeasure(ok, watts, session, done);
    };
    // The meters take hertz: 2400 MHz becomes 2.4e9 Hz.
    const double hz = fMHz * 1e6;
    if (SensorType == kSensorNrpz)
        MeasureNrpz(hz, session, std::move(finish));
    else
        MeasureNrvs(hz, session, std::move(finish));
}

// Every reading ends here, whether it succeeded or failed.
void TPowerMeter::EndMeasure(bool ok, double watts, const LiveToken& session, const Reading& done) {
    if (ok) {
        LastError.clear();
        done(true, watts);
        return;
    }
    if (LastError.empty())
        LastError = "The power sensor gave no reading";
    // A reading overtaken by a disconnect or a zeroing leaves the sensor to them. Otherwise the sensor
    // failed: the next connect opens new handles, and the old ones are closed here, not left behind.
    if (session.Current()) {
        // Same teardown as Disconnect, so the next Measure reconnects with new handles.
        life_.NewGeneration();
        CloseSensor();
        State = kStateNotReady;
        StatusText = Translate("Not Ready");
        Change();
    }
    done(false, 0.0);
}

void TPowerMeter::MeasureDbm(double fMHz, std::function<void(bool ok, double dBm)> done) {
    // Converts a reading to dBm (mW reference): 1e-3 W gives 10·log10(1) = 0 dBm, and 1e-5 W gives
    // -20 dBm.
    Measure(fMHz, [done = std::move(done)](bool ok, double watts) {
        if (!ok) {
            done(false, 0.0);
            return;
        }
        // A reading of 0 W (or below the floor) has no logarithm; it shows as the floor.
        double magnitude = std::fabs(watts);
        // A negative reading counts by its magnitude. The negated test also sends NaN to the
        // floor, since NaN >= kMinWatts is false.
        if (!(magnitude >= kMinWatts))
            magnitude = kMinWatts;
        done(true, 10.0 * std::log10(magnitude * 1000.0));
    });
}

void TPowerMeter::Zero(std::function<void(bool ok)> done) {
    // Without a dispatcher nothing could finish the zeroing: fail before anything changes.
    GetDispatcher();
    if (!Connect()) {
        Later(0, [done] {
            if (done)
                done(false);
        });
        return;
    }
    // Zeroing state is set before the generation moves on. A reading still in flight then finds
    // its session stale, and EndMeasure leaves the sensor alone because the zeroing now uses it.
    StatusText = Translate("Zeroing");
    State = kStateZeroing;
    Change();
    life_.NewGeneration();
    // The zeroing's own session, taken after the new generation.
    const LiveToken session = life_.WatchConnection();

    if (SensorType == kSensorNrvs) {
        ZeroNrvs(session, std::move(done));
        return;
    }

    // Starts zeroing on the USB sensor; a negative status means it refused. The failure still goes
    // through FinishZero, so the sensor ends disconnected.
    if (Nrpz().zero(InstrumentHandle) < 0) {
        LastError = "The NRP-Z sensor refused to start zeroing";
        Later(0, [this, done] { FinishZero(false, done); });
        return;
    }
    // Start time for the 10 s limit checked in PollNrpzZeroing.
    const std::uint32_t start = GetClock().GetTickCount();
    Later(kPollMs, [this, session, start, done] { PollNrpzZeroing(session, start, done); });
}

void TPowerMeter::PollNrpzZeroing(const LiveToken& session, std::uint32_t start,
                                  std::function<void(bool)> done) {
    // Stale when the meter disconnected, or when the state moved away from zeroing.
    if (!session.Current() || State != kStateZeroing) {
        // Disconnected meanwhile: the zeroing failed.
        if (State == kStateNotReady) {
            LastError = "The power sensor was disconnected while zeroing";
            StatusText = Translate("Error");
            Change();
        }
        if (done)
            done(false);
        return;
    }
    ViBoolean complete = 0;
    if (Nrpz().isZeroingComplete(InstrumentHandle, &complete) < 0) {
        LastError = "The NRP-Z sensor failed while zeroing";
        FinishZero(false, done);
        return;
    }
    if (complete != 0) {
        FinishZero(true, done);
        return;
    }
    // Unsigned subtraction survives a wrap of the tick counter: start 0xFFFFFF00 and now
    // 0x00000100 differ by 0x200, which is 512 ms.
    if (static_cast<std::uint32_t>(GetClock().GetTickCount() - start) > kNrpzZeroTimeoutMs) {
        LastError = "The NRP-Z sensor did not finish zeroing within 10 s";
        FinishZero(false, done);
        return;
    }
    Later(kPollMs, [this, session, start, done] { PollNrpzZeroing(session, start, done); });
}

void TPowerMeter::FinishZero(bool ok, const std::function<void(bool)>& done) {
    // Both outcomes end disconnected, so the next Measure or Connect opens the sensor again.
    Disconnect();
    if (ok) {
        LastError.clear();
    } else {
        // On failure "Error" replaces the "Not Ready" text that Disconnect has just set.
        StatusText = Translate("Error");
        Change();
    }
    if (done)
        done(ok);
}

// GPIB meter -----------------------------------------------------------------------------------------

bool TPowerMeter::WriteNrvs(const std::string& command) {
    // Each command is sent as one line ending in a newline.
    const std::string line = command + "\n";
    std::uint32_t written = 0;
    // Only status 0 counts as success; any other VISA status makes the write fail.
    const bool ok = Visa().viWrite(InstrumentHandle, reinterpret_cast<const unsigned char*>(line.data()),
                                   static_cast<std::uint32_t>(line.size()), &written) == 0;
    if (!ok)
        LastError = "The NRVS meter did not take \"" + command + "\"";
    return ok;
}

bool TPowerMeter::ReadNrvs(std::string& reply) {
    // One byte larger than the read count, so the terminator fits even after a full-length reply.
    std::array<unsigned char, kNrvsReplyBytes + 1> buffer{};
    std::uint32_t received = 0;
    if (Visa().viRead(InstrumentHandle, buffer.data(), kNrvsReplyBytes, &received) != 0) {
        LastError = "The NRVS meter did not answer";
        return false;
    }
    // Never trust a count beyond what was asked for.
    received = std::min(received, kNrvsReplyBytes);
    buffer[received] = 0;
    reply.assign(reinterpret_cast<const char*>(buffer.data()), received);
    return true;
}

bool TPowerMeter::ConnectNrvs() {
    try {
        VisaApi& visa = Visa();
        if (visa.viOpenDefaultRM(&ResourceManager) != 0) {
            LastError = "VISA has no resource manager";
            ResourceManager = 0;
            return false;
        }
        // Builds the VISA resource name from the settings: board 0 and address 9 give
        // "GPIB0::9::INSTR".
        const std::string name =
            "GPIB" + std::to_string(GpibBoard) + "::" + std::to_string(GpibAddress) + "::INSTR";
        if (visa.viOpen(ResourceManager, name.c_str(), 0, 0, &InstrumentHandle) != 0) {
            LastError = "Cannot open " + name;
            // The resource manager was already opened, so it is closed again and both handles
            // reset to 0.
            visa.viClose(ResourceManager);
            ResourceManager = 0;
            InstrumentHandle = 0;
            return false;
        }
        std::string reply;
        // The first command must get a reply, which checks that the meter answers at all.
        bool ok = WriteNrvs("SP") && ReadNrvs(reply);
        // The setup commands are sent in this order, and each is sent only while every earlier
        // step succeeded.
        for (const char* command : {"C1", "W4", "N1", "A0", "U1", "KF1"}) {
            if (ok)
                ok = WriteNrvs(command);
        }
        if (ok) {
            ok = visa.viSetAttribute(InstrumentHandle, kViAttrTmoValue, kNrvsTimeoutMs) == 0;
            if (!ok)
                LastError = "Cannot set the GPIB time-out";
        }
        // Any failed step closes both sessions, so a failed connect leaves nothing open.
        if (!ok) {
            visa.viClose(InstrumentHandle);
            visa.viClose(ResourceManager);
            InstrumentHandle = 0;
            ResourceManager = 0;
        }
        return ok;
    } catch (const std::exception& e) {
        // Library load failures raised by Visa() reach the caller as LastError and a false result.
        LastError = e.what();
        return false;
    }
}

void TPowerMeter::DisconnectNrvs() {
    // With no library loaded nothing was opened, so there is nothing to close.
    if (!visa_)
        return;
    // Returns the meter to local control before its session and the resource manager are closed.
    visa_->viGpibControlREN(InstrumentHandle, kViGpibRenAddressGtl);
    visa_->viClose(InstrumentHandle);
    visa_->viClose(ResourceManager);
    InstrumentHandle = 0;
    ResourceManager = 0;
}

void TPowerMeter::MeasureNrvs(double hz, const LiveToken& session, Reading then) {
    // The meter keeps its previous frequency when this write fails; the reading still comes.
    WriteNrvs(FrequencyCommand(hz));
    // Only this command's failure stops the reading.
    if (!WriteNrvs("X1")) {
        Later(0, [then] { then(false, 0.0); });
        return;
    }
    // The meter needs a moment before its reading can be fetched.
    Later(kPollMs, [this, session, then] {
        // A disconnect during the pause means the reply would come from a closed session.
        if (!session.Current()) {
            LastError = "The power sensor was disconnected while measuring";
            then(false, 0.0);
            return;
        }
        std::string reply;
        if (!ReadNrvs(reply)) {
            then(false, 0.0);
            return;
        }
        // The meter answers in dBm.
        then(true, std::pow(10.0, LeadingNumber(reply) * 0.1) * 0.001);
    });
}

// Does not go through Measure or EndMeasure, so a failed reading here does not tear the sensor
// down; FinishZero does that.
void TPowerMeter::ZeroNrvs(const LiveToken& session, std::function<void(bool)> done) {
    if (!WriteNrvs("AV3")) {
        Later(0, [this, done] { FinishZero(false, done); });
        return;
    }
    // Takes one reading at 1 GHz to check the input before zeroing.
    MeasureNrvs(1e9, session, [this, session, done](bool ok, double watts) {
        if (!session.Current()) {
            // Disconnected before the zeroing started: it failed.
            if (State == kStateNotReady) {
                StatusText = Translate("Error");
                Change();
            }
            if (done)
                done(false);
            return;
        }
        ok = ok && WriteNrvs("A0");
        // 1e-5 W is -20 dBm, the limit the error text names.
        if (ok && watts > 1e-5) {
            LastError = "The sensor sees a signal above -20 dBm and cannot be zeroed";
            ok = false;
        }
        if (!ok || !WriteNrvs("O1")) {
            FinishZero(false, done);
            return;
        }
        // Once started the meter zeroes on its own; a disconnect meanwhile does not undo it.
        Later(kNrvsZeroMs, [this, session, done] {
            // A stale session means a disconnect already happened and FinishZero has nothing left
            // to close, yet the zeroing that started still counts as done.
            if (session.Current())
                FinishZero(true, done);
            else if (done)
                done(true);
        });
    });
}

// USB sensor -----------------------------------------------------------------------------------------

bool TPowerMeter::ConnectNrpz() {
    try {
        NrpzApi& nrpz = Nrpz();
        // A resource pattern with wildcards, so init takes any matching sensor.
        const std::string name = std::string("USB::") + "0x0aad" + "::" + "*" + "::" + "*";
        // Opens the sensor with identity query and reset both requested; a negative status means
        // none was found.
        if (nrpz.init(name.c_str(), 1, 1, &InstrumentHandle) < 0) {
            LastError = "No NRP-Z sensor found";
            InstrumentHandle = 0;
            return false;
        }
        std::array<char, 256> info{};
        // Reads the channel-1 type information and sets automatic averaging on channel 1 with
        // resolution 3. The check is that both calls succeed.
        bool ok = nrpz.chanInfo(InstrumentHandle, 1, "Type", static_cast<std::int32_t>(info.size()),
                                info.data()) >= 0 &&
                  nrpz.configureAvgAuto(InstrumentHandle, 1, 3) >= 0;
        if (!ok) {
            LastError = "The NRP-Z sensor did not accept its set-up";
            nrpz.close(InstrumentHandle);
            InstrumentHandle = 0;
        }
        return ok;
    } catch (const std::exception& e) {
        LastError = e.what();
        return false;
    }
}

void TPowerMeter::DisconnectNrpz() {
    // With no driver loaded there is no handle to close.
    if (!nrpz_)
        return;
    nrpz_->close(InstrumentHandle);
    InstrumentHandle = 0;
}

void TPowerMeter::MeasureNrpz(double hz, const LiveToken& session, Reading then) {
    NrpzApi& nrpz = Nrpz();
    // The correction frequency is clamped to 10 MHz..18 GHz: a 5 MHz point asks for 1e7 Hz.
    nrpz.setCorrectionFrequency(InstrumentHandle, 1, ClampToRange(hz, 1e7, 1.8e10));
    if (nrpz.initiate(InstrumentHandle) < 0) {
        LastError = "The NRP-Z sensor did not start a measurement";
        Later(0, [then] { then(false, 0.0); });
        return;
    }
    const std::uint32_t start = GetClock().GetTickCount();
    // First poll comes on the next dispatcher turn; later polls wait kPollMs each.
    Later(0, [this, session, start, then] { PollNrpzMeasurement(session, start, then); });
}

void TPowerMeter::PollNrpzMeasurement(const LiveToken& session, std::uint32_t start, Reading then) {
    if (!session.Current()) {
        LastError = "The power sensor was disconnected while measuring";
        then(false, 0.0);
        return;
    }
    NrpzApi& nrpz = Nrpz();
    ViBoolean complete = 0;
    if (nrpz.isMeasurementComplete(InstrumentHandle, 1, &complete) < 0) {
        LastError = "The NRP-Z sensor failed while measuring";
        then(false, 0.0);
        return;
    }
    // Polls until the sensor reports completion, or fails after the 7 s limit, which is checked
    // with the same wrap-safe difference as the zeroing poll.
    if (complete == 0) {
        if (static_cast<std::uint32_t>(GetClock().GetTickCount() - start) > kNrpzMeasureTimeoutMs) {
            LastError = "The NRP-Z sensor gave no reading within 7 s";
            then(false, 0.0);
            return;
        }
        Later(kPollMs, [this, session, start, then] { PollNrpzMeasurement(session, start, then); });
        return;
    }
    double watts = 0;
    if (nrpz.fetchMeasurement(InstrumentHandle, 1, &watts) < 0) {
        LastError = "The NRP-Z sensor did not return its reading";
        then(false, 0.0);
        return;
    }
    then(true, watts);
}

} // namespace zorvat
