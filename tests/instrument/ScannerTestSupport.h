// Test doubles for the scanner: a scripted link that records what is sent and delivers replies on
// demand, reply builders, a calibrator that records its calls, and a fixture with the device module, the
// KT90 synthesizer form, a point setup and a manual dispatcher.
#pragma once

#include "instrument/DeviceDM.h"
#include "instrument/PointSetup.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "model/RangeTestSupport.h"
#include "platform/CommandLine.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvat::test {

// One vendor request as the link saw it; Length is the size of the data written or of the buffer
// read into.
struct LinkVendorCall {
    std::uint8_t Request;
    std::uint16_t Value;
    std::uint16_t Index;
    std::size_t Length;
};

class ScriptedLink : public IScannerLink {
public:
    // False makes Attach only count and leave the link disconnected.
    bool AttachConnects = true;
    bool Connected = false;
    int Attaches = 0;
    int Resyncs = 0;
    std::vector<TOutBlock> Sent;
    std::vector<LinkVendorCall> Vendor;
    // Answer byte of the standby request; nullopt answers with no byte.
    std::optional<std::uint8_t> StandbyByte = 0;
    bool VendorFails = false;
    std::map<std::uint32_t, std::uint8_t> Memory;

    // A second Attach while connected only counts; otherwise the notice comes first, then the link
    // is marked connected, then OnConnected fires.
    void Attach() override {
        ++Attaches;
        if (Connected || !AttachConnects)
            return;
        if (OnNotice)
            OnNotice();
        Connected = true;
        if (OnConnected)
            OnConnected();
    }
    void Disconnect() override {
        // Disconnecting twice fires OnDisconnected only once.
        if (!Connected)
            return;
        Connected = false;
        if (OnDisconnected)
            OnDisconnected();
    }
    bool IsConnected() const override { return Connected; }
    void Send(const TOutBlock& block) override {
        // Blocks sent while disconnected are dropped, not recorded.
        if (Connected)
            Sent.push_back(block);
    }
    // Moves every pending reply into the queue at once and returns true only when connected with
    // something to take.
    bool TakeReplies(TInQueue& into) override {
        if (!Connected || pending_.empty())
            return false;
        into.insert(into.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return true;
    }
    // Drops the replies not yet taken, counting each resync made while connected.
    void Resync() override {
        if (!Connected)
            return;
        ++Resyncs;
        pending_.clear();
    }
    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data) override {
        Vendor.push_back({request, value, index, data.size()});
        // A failing vendor request disconnects the link before it reports failure.
        if (VendorFails) {
            Disconnect();
            return false;
        }
        // value gives the low 16 bits and index the high 16: value 0x0010 with index 0x0002
        // addresses 0x00020010.
        const std::uint32_t address = value | (static_cast<std::uint32_t>(index) << 16);
        for (std::size_t k = 0; k < data.size(); ++k)
            Memory[address + static_cast<std::uint32_t>(k)] = data[k];
        return true;
    }
    std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                          std::span<std::uint8_t> buffer) override {
        Vendor.push_back({request, value, index, buffer.size()});
        if (VendorFails) {
            Disconnect();
            return std::nullopt;
        }
        if (request == usbreq::Standby) {
            // With no answer byte the request reads zero bytes.
            if (!StandbyByte)
                return 0;
            // An instrument that answers at all enters standby on 1 and leaves it on 2.
            if (*StandbyByte <= 1 && value != 0)
                StandbyByte = value == 1 ? 1 : 0;
            buffer[0] = *StandbyByte;
            return 1;
        }
        const std::uint32_t address = value | (static_cast<std::uint32_t>(index) << 16);
        // Bytes never written read as 0, and the whole buffer always counts as read.
        for (std::size_t k = 0; k < buffer.size(); ++k)
            buffer[k] = Memory.count(address + static_cast<std::uint32_t>(k))
                            ? Memory[address + static_cast<std::uint32_t>(k)]
                            : 0;
        return buffer.size();
    }

    // Queues replies and fires the data handler, as the reader's data notice would.
    void Deliver(const std::vector<TCmdReply>& replies) {
        // Appended behind any replies not yet taken; the handler runs before Deliver returns, so
        // the scanner has processed the replies when a test checks.
        pending_.insert(pending_.end(), replies.begin(), replies.end());
        if (DataHandler)
            DataHandler();
    }
    std::size_t PendingCount() const { return pending_.size(); }

    // Every record sent since the last call, in order.
    std::vector<TCmdRequest> TakeSentRecords() {
        std::vector<TCmdRequest> out;
        for (const auto& b : Sent)
            out.insert(out.end(), b.begin(), b.end());
        Sent.clear();
        return out;
    }

private:
    TInQueue pending_;
};

// The code carries the point index; A and R are narrowed to float at offsets 2, 6, 10 and 14,
// which is why tests compare with values rounded the same way.
inline TCmdReply PointReply(std::uint16_t index, TComplex a, TComplex r = TComplex(1, 0)) {
    TCmdReply reply;
    reply.SetCode(index);
    reply.PutF32(2, static_cast<float>(a.real()));
    reply.PutF32(6, static_cast<float>(a.imag()));
    reply.PutF32(10, static_cast<float>(r.real()));
    reply.PutF32(14, static_cast<float>(r.imag()));
    return reply;
}

inline TCmdReply EndReply(std::uint8_t status = 0) {
    TCmdReply reply;
    reply.SetCode(cmd::End);
    // Every byte after the code carries the status, so 0xFF sets all status bits.
    for (std::size_t k = 2; k < kCmdRecordSize; ++k)
        reply.PutU8(k, status);
    return reply;
}

inline TCmdReply TemperatureReply(std::uint8_t high, std::uint8_t low = 0) {
    TCmdReply reply;
    reply.SetCode(cmd::Temperature);
    // High byte at offset 2 and low byte at offset 3, as the temperature reading takes them.
    reply.PutU8(2, high);
    reply.PutU8(3, low);
    return reply;
}

inline TCmdReply CodeReply(std::uint16_t code) {
    TCmdReply reply;
    reply.SetCode(code);
    return reply;
}

// Every point of a range answered with the same reading, then the end.
inline std::vector<TCmdReply> SweepReplies(std::int32_t points, TComplex a = TComplex(0.5, 0.25)) {
    std::vector<TCmdReply> out;
    for (std::int32_t i = 0; i < points; ++i)
        out.push_back(PointReply(static_cast<std::uint16_t>(i), a));
    out.push_back(EndReply());
    return out;
}

// Counts its calls; with Transform on it multiplies the ratios (system by 2, user by 3) and divides the
// magnitudes by 4, so that each stage shows in the stored values.
class RecordingCalibrator : public IScannerCalibrator {
public:
    bool Transform = false;
    int SystemCalls = 0;
    int UserCalls = 0;
    int ResponseCalls = 0;
    int EepromReads = 0;
    bool AdjustBusy = false;
    std::function<void()> OnReadEeprom;

    // Scales both ratios by 2 when Transform is on.
    void ApplySystemCorrection(int, TComplex& a, TComplex& b, int, double) override {
        ++SystemCalls;
        if (!Transform)
            return;
        a *= 2.0;
        b *= 2.0;
    }
    // Scales both ratios by 3 when Transform is on.
    void ApplyUserCorrection(int, TComplex& a, TComplex& b, int, double) override {
        ++UserCalls;
        if (!Transform)
            return;
        a *= 3.0;
        b *= 3.0;
    }
    // Divides all three magnitudes by 4 when Transform is on.
    void ApplyResponseCorrection(int, TComplex& va, TComplex& vr, int, TComplex& vb, int, double) override {
        ++ResponseCalls;
        if (!Transform)
            return;
        va /= 4.0;
        vr /= 4.0;
        vb /= 4.0;
    }
    bool IsAdjustBusy() const override { return AdjustBusy; }
    void ReadEeprom() override {
        // Counts first, then runs the hook if one is set.
        ++EepromReads;
        if (OnReadEeprom)
            OnReadEeprom();
    }
};

// A connected scanner on a scripted link, with the KT90 form and the device module installed.
class ScannerFixture : public ::testing::Test {
protected:
    explicit ScannerFixture(StartupFlags flags = {}, int model = kModelKT90)
        : flags_(flags), device(model), scoped(dispatcher), installed(&setup) {
        kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
        kt3 = CreateOwned<TSynthesizerLV>(nullptr);
        // Installs both synthesizer forms globally for the test; the optionals let the destructor
        // remove them in a chosen order.
        installedKt90.emplace(SynthesizerLV90, kt90.get());
        installedKt3.emplace(SynthesizerLV, kt3.get());
        scanner = CreateOwned<TScanner>(nullptr);
        // Each Connect builds a new link through this factory and the fixture keeps a raw pointer
        // to it; link stays null until the first Connect.
        scanner->SetLinkFactory([this] {
            auto l = std::make_unique<ScriptedLink>();
            link = l.get();
            return l;
        });
        scanner->SetCalibrator(&calibrator);
        // Records the previous status value of each change.
        scanner->OnStatusChange = [this](TObject*, int previous) { statusChanges.push_back(previous); };
        scanner->OnSweepEnd = [this](TObject*) { ++sweepEnds; };
        scanner->OnConnected = [this](TObject*) { ++connects; };
        scanner->OnDisconnected = [this](TObject*) { ++disconnects; };
        scanner->OnBeep = [this](TObject*) { ++beeps; };
    }

    ~ScannerFixture() override {
        // The scanner is freed first, while the synthesizer forms it may use are still installed.
        scanner.reset();
        installedKt90.reset();
        installedKt3.reset();
    }

    // A linear range owned by the scanner, enabled.
    TRange* AddRange(double start, double stop, std::int32_t points) {
        // The scanner owns the range.
        auto* r = Create<TRange>(scanner.get());
        RangeParam p = r->GetParam();
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        r->SetParam(true, p, r->GetSegments());
        r->SetEnabled(true);
        return r;
    }

    // Connect and run the connect steps to their end.
    void ConnectReady() {
        scanner->Connect();
        ASSERT_NE(link, nullptr);
        // Advances past the settle time and two command pauses, enough for the connect steps to
        // finish.
        dispatcher.AdvanceBy(TScanner::kConnectSettleMs + 2 * TScanner::kCommandPauseMs);
        ASSERT_TRUE(scanner->IsConnected());
        // Traffic, resyncs and status events from connecting are cleared, so a test starts from
        // zero.
        link->Sent.clear();
        link->Resyncs = 0;
        statusChanges.clear();
    }

    test::ScopedStartupFlags flags_;
    TDevice device;
    test::ScopedValue<TDevice*> installedDevice{Device, &device};
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped;
    test::ScopedClock clock{dispatcher.GetClock()};
    FakePointSetup setup;
    ScopedPointSetup installed;
    Owned<TSynthesizerLV90> kt90;
    Owned<TSynthesizerLV> kt3;
    // Optional so the destructor can uninstall the forms after the scanner is reset.
    std::optional<test::ScopedValue<TSynthesizerLV90*>> installedKt90;
    std::optional<test::ScopedValue<TSynthesizerLV*>> installedKt3;
    RecordingCalibrator calibrator;
    Owned<TScanner> scanner;
    // Not owning: the scanner owns the link it made through the factory.
    ScriptedLink* link = nullptr;

    std::vector<int> statusChanges;
    int sweepEnds = 0;
    int connects = 0;
    int disconnects = 0;
    int beeps = 0;
};

} // namespace zorvat::test
