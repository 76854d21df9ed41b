// The system calibration image in the instrument's EEPROM: written and read back through the scanner's
// memory requests on a scripted link whose memory is the EEPROM, its header checks, its checksum, short
// reads and failed read-backs; and the KT3's factory files.
#include "calibration/CalibratorTestSupport.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"
#include "instrument/usb/UsbDevice.h"
#include "model/MainServicesDouble.h"
#include "support/TestSupport.h"

#include <zlib.h>

#include <cstring>

namespace zorvat::test {
namespace {

// The scripted link with faults: reads at one address report fewer bytes than they filled in (an
// instrument whose buffer still holds an earlier answer), writes at one address store a changed byte.
class FaultyLink : public ScriptedLink {
public:
    // Address, combined from value and index, at which VendorRead reports one byte fewer than it
    // actually filled in.
    std::optional<std::uint32_t> ShortReadAt;
    // Address at which a successful write is followed by flipping bit 0x40 of the byte 17 bytes
    // into that block, so the read-back no longer matches what was sent.
    std::optional<std::uint32_t> BadWriteAt;

    bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data) override {
        // The base link stores the data first; corruption happens only on success, so a failed
        // write stays failed.
        const bool ok = ScriptedLink::VendorWrite(request, value, index, data);
        if (ok && BadWriteAt && Address(value, index) == *BadWriteAt)
            Memory[*BadWriteAt + 17] ^= 0x40;
        return ok;
    }
    std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                          std::span<std::uint8_t> buffer) override {
        const auto moved = ScriptedLink::VendorRead(request, value, index, buffer);
        // The buffer is still filled completely; only the reported count shrinks.
        if (moved && ShortReadAt && Address(value, index) == *ShortReadAt)
            return *moved - 1;
        return moved;
    }
    // Counts the recorded vendor calls with this request code, for example memory writes versus
    // memory reads.
    std::size_t Count(std::uint8_t request) const {
        std::size_t n = 0;
        for (const auto& call : Vendor)
            n += call.Request == request ? 1 : 0;
        return n;
    }

private:
    // value gives the low 16 bits and index the high 16: value 0x2000 with index 0 is 8192, and
    // value 0x1000 with index 1 is 0x11000.
    static std::uint32_t Address(std::uint16_t value, std::uint16_t index) {
        return value | (static_cast<std::uint32_t>(index) << 16);
    }
};

// Reads a T from the scripted memory in host byte order; bytes never written read as 0.
template <class T> T Peek(const ScriptedLink& link, std::uint32_t address) {
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k) {
        const auto it = link.Memory.find(address + static_cast<std::uint32_t>(k));
        bytes[k] = it != link.Memory.end() ? it->second : 0;
    }
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Writes a T into the scripted memory in host byte order, overwriting any earlier bytes there.
template <class T> void Poke(ScriptedLink& link, std::uint32_t address, T v) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof v);
    for (std::size_t k = 0; k < sizeof(T); ++k)
        link.Memory[address + static_cast<std::uint32_t>(k)] = bytes[k];
}

class CalibrEepromTest : public ScannerFixture {
protected:
    CalibrEepromTest() {
        // Both link and faulty point at the same link, so tests reach the fault settings. The
        // factory must be installed before ConnectReady creates the link.
        scanner->SetLinkFactory([this] {
            auto l = std::make_unique<FaultyLink>();
            link = l.get();
            faulty = l.get();
            return l;
        });
        ConnectReady();
        // The fixture keeps the scanner; the module only borrows it.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        // Records the busy flag and progress at every change, so tests can trace progress block by
        // block.
        cal->OnChange = [this](TObject*) { changes.push_back({cal->EepromBusy, cal->Progress}); };
        cal->OnEepromDone = [this](TObject*) { ++eepromDone; };
        cal->OnMessage = [this](TObject*, const std::string& text) { messages.push_back(text); };
    }
    ~CalibrEepromTest() override {
        cal.reset();
        module.reset();
    }

    // Terms on a sweep, every value different.
    static void MakeSet(TCalibr& set, const RangeParam& p, std::uint64_t seed) {
        // The range exists only to lay out the terms' points and settings. The seeded generator
        // gives each set its own reproducible random terms for both channels.
        const Owned<TRange> sweep(TRange::CreateFromParam(nullptr, p, {}));
        std::mt19937_64 rng(seed);
        set.Clear();
        set.Terms = Create<TCalRange>(nullptr, *sweep);
        sweep->GetParam(set.Settings, set.Segments);
        for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
            TCalPoint& q = *set.Terms->GetCalPoint(i);
            for (int c = 0; c < 2; ++c) {
                q.SetReflectionTracking(c, RandomComplex(rng, 0.5, 1));
                q.SetDirectivity(c, RandomComplex(rng, 0, 0.1));
                q.SetSourceMatch(c, RandomComplex(rng, 0, 0.1));
                q.SetTransmissionTracking(c, RandomComplex(rng, 0.5, 1));
            }
        }
        set.Method = {kMethodOP, kMethodNone};
    }

    // 848 points on the calibration grid at 100 Hz IF bandwidth, which is the size the image
    // layout numbers below assume.
    static RangeParam GridSweep() {
        RangeParam p;
        p.SweepMode = kSweepCalGrid;
        p.NPoints = 848;
        p.CommonIFBW = 100;
        return p;
    }

    // Both system sets on the KT90's calibration grid.
    void CalibrateBoth() {
        // Different seeds make the two sets differ, which the first test checks after reading them
        // back.
        MakeSet(*cal->SystemCalHigh, GridSweep(), 1);
        MakeSet(*cal->SystemCalLow, GridSweep(), 2);
        ASSERT_EQ(cal->SystemCalHigh->Terms->GetCount(), 848);
    }

    TEepromStatus Write() {
        // Abandoned stays only if the callback never runs; RunPending drains the queued transfer.
        TEepromStatus status = TEepromStatus::Abandoned;
        cal->WriteEeprom([&](TEepromStatus s) { status = s; });
        dispatcher.RunPending();
        return status;
    }

    TEepromStatus Read() {
        TEepromStatus status = TEepromStatus::Abandoned;
        cal->ReadEeprom([&](TEepromStatus s) { status = s; });
        dispatcher.RunPending();
        return status;
    }

    // Checks only Directivity and TransmissionTracking, point by point, after both point counts
    // agree.
    static void ExpectSameTerms(const TCalibr& a, const TCalibr& b) {
        ASSERT_TRUE(a.HasCalibration());
        ASSERT_TRUE(b.HasCalibration());
        ASSERT_EQ(a.Terms->GetCount(), b.Terms->GetCount());
        for (std::int32_t i = 0; i < a.Terms->GetCount(); ++i) {
            ASSERT_EQ(a.Terms->GetCalPoint(i)->Directivity, b.Terms->GetCalPoint(i)->Directivity) << i;
            ASSERT_EQ(a.Terms->GetCalPoint(i)->TransmissionTracking,
                      b.Terms->GetCalPoint(i)->TransmissionTracking)
                << i;
        }
    }

    // Covers both sets and the busy flag, which every failed read must leave cleared.
    void ExpectSystemEmpty() const {
        EXPECT_FALSE(cal->SystemCalHigh->HasCalibration());
        EXPECT_FALSE(cal->SystemCalLow->HasCalibration());
        EXPECT_FALSE(cal->EepromBusy);
    }

    struct Change {
        bool Busy;
        std::int32_t Progress;
    };

    zorvat::test::TempDir folder;
    zorvat::test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    FaultyLink* faulty = nullptr;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    std::vector<Change> changes;
    std::vector<std::string> messages;
    int eepromDone = 0;
};

TEST_F(CalibrEepromTest, WritesTheImageInVerifiedBlocksAndReadsItBack) {
    CalibrateBoth();
    cal->SerialNumber = 1234567;
    MainServicesDouble main;
    const ScopedMainServices mainInstalled(main);

    TEepromStatus status = TEepromStatus::Abandoned;
    cal->WriteEeprom([&](TEepromStatus s) { status = s; });
    // The transfer runs on the dispatcher: nothing is written inside the call, the busy state shows and
    // the window takes no input.
    EXPECT_TRUE(cal->EepromBusy);
    EXPECT_FALSE(main.Enabled);
    // EepromOperation is 1 during a write and 0 after a read.
    EXPECT_EQ(cal->EepromOperation, 1);
    EXPECT_EQ(faulty->Count(usbreq::WriteMemory), 0u);
    dispatcher.RunPending();
    EXPECT_EQ(status, TEepromStatus::Done);
    EXPECT_EQ(eepromDone, 1);
    EXPECT_FALSE(cal->EepromBusy);
    EXPECT_TRUE(main.Enabled);

    // 86 + 136 * 848 bytes per stream; 53 + 2 * 115414 + 4 = 230885 bytes ending at 234981.
    EXPECT_EQ(Peek<std::uint8_t>(*faulty, 4096), 0x55);
    EXPECT_EQ(Peek<std::uint32_t>(*faulty, 4096 + 5), 1234567u);
    EXPECT_EQ(Peek<std::int32_t>(*faulty, 4096 + 37), 4149);
    EXPECT_EQ(Peek<std::int32_t>(*faulty, 4096 + 41), 115414);
    EXPECT_EQ(Peek<std::int32_t>(*faulty, 4096 + 45), 4149 + 115414);
    EXPECT_EQ(Peek<std::int32_t>(*faulty, 4096 + 49), 115414);
    std::vector<LinkVendorCall> writes;
    for (const auto& call : faulty->Vendor) {
        if (call.Request == usbreq::WriteMemory)
            writes.push_back(call);
    }
    // 230885 bytes in 4096-byte blocks take 57 writes; the last one holds 230885 - 56 * 4096 =
    // 1509 bytes.
    ASSERT_EQ(writes.size(), 57u);
    EXPECT_EQ(writes.back().Length, 1509u);
    EXPECT_EQ(writes.back().Value | (writes.back().Index << 16), 4096u + 56 * 4096);
    EXPECT_EQ(faulty->Count(usbreq::ReadMemory), 57u); // each block read back once

    // One change per block with the progress of its start; the last one below 100.
    std::vector<std::int32_t> progress;
    for (const auto& c : changes) {
        if (c.Busy)
            progress.push_back(c.Progress);
    }
    ASSERT_EQ(progress.size(), 58u); // the start and 57 blocks
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress[1], 0);
    // The last block starts at 56 * 4096 = 229376 bytes, and 229376 * 100 / 230885 = 99 in integer
    // division.
    EXPECT_EQ(progress.back(), static_cast<std::int32_t>(56u * 4096 * 100 / 230885));
    EXPECT_LT(progress.back(), 100);

    // The expected high set is the written set after a save and load, so the comparison uses only
    // what the stream format keeps.
    const std::vector<std::uint8_t> high = [&] {
        std::vector<std::uint8_t> s;
        cal->SystemCalHigh->SaveToStream(s);
        return s;
    }();
    TCalibr expectHigh;
    ASSERT_TRUE(expectHigh.LoadFromStream(high));
    // Both fields are cleared so the read has to restore them; after the read, CalVersion is 2.
    cal->SerialNumber = 0;
    cal->CalVersion = 1;
    EXPECT_EQ(Read(), TEepromStatus::Done);
    EXPECT_EQ(eepromDone, 2);
    EXPECT_EQ(cal->EepromOperation, 0);
    EXPECT_EQ(cal->SerialNumber, 1234567u);
    EXPECT_EQ(cal->CalVersion, 2);
    EXPECT_EQ(cal->CalDateText.size(), 19u);
    ExpectSameTerms(*cal->SystemCalHigh, expectHigh);
    ASSERT_TRUE(cal->SystemCalLow->HasCalibration());
    EXPECT_NE(cal->SystemCalLow->Terms->GetCalPoint(0)->Directivity,
              cal->SystemCalHigh->Terms->GetCalPoint(0)->Directivity);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CalibrEepromTest, AnImageWithoutCalibrationSaysSoAndReadsBackEmpty) {
    ASSERT_EQ(Write(), TEepromStatus::Done);
    // The value at +9 is 0 when there is no calibration. The text at +17 has 19 characters, the
    // last one 'e', followed by a NUL.
    EXPECT_EQ(Peek<double>(*faulty, 4096 + 9), 0.0);
    EXPECT_EQ(Peek<char>(*faulty, 4096 + 17), 'C');
    EXPECT_EQ(Peek<char>(*faulty, 4096 + 17 + 18), 'e');
    EXPECT_EQ(Peek<char>(*faulty, 4096 + 17 + 19), '\0');
    // The high set is filled first, so the read has to empty it.
    MakeSet(*cal->SystemCalHigh, GridSweep(), 3);

    EXPECT_EQ(Read(), TEepromStatus::Done);
    ExpectSystemEmpty();
    EXPECT_EQ(cal->CalDateText, "Calibration Failure");
    EXPECT_EQ(cal->Temperature, 0.0);
    EXPECT_EQ(eepromDone, 2);
}

// Each header fault, written over a good image: the read stops at the header, both sets stay empty.
TEST_F(CalibrEepromTest, RefusesHeadersWhoseExtentsDoNotHold) {
    struct Case {
        const char* Name;
        std::uint32_t Offset;
        std::uint32_t Value;
    };
    // Each value replaces one header field. 82 is below the 86 bytes a stream needs with no
    // points. 0xFFFFFF00 makes 119563 plus the size wrap past 2^32. 0x40000 - 119563 makes the
    // second stream end exactly at 262144, leaving the checksum beyond the window.
    const std::vector<Case> cases = {
        {"marker", 0, 0x54},
        {"first address", 37, 4150},
        {"first size of a bare header", 41, 82},
        {"second size of a bare header", 49, 82},
        // Wraps in 32 bits to a small end: only a 64-bit sum sees it.
        {"second size past 4 GiB", 49, 0xFFFFFF00u},
        {"second stream overlapping the first", 45, 4149 + 1000},
        // The checksum after the end would lie outside the EEPROM window.
        {"end at the window's edge", 49, 0x40000u - (4149 + 115414)},
    };
    CalibrateBoth();
    ASSERT_EQ(Write(), TEepromStatus::Done);
    const std::map<std::uint32_t, std::uint8_t> good = faulty->Memory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts again from the intact image.
        faulty->Memory = good;
        if (c.Offset == 0)
            Poke<std::uint8_t>(*faulty, 4096, static_cast<std::uint8_t>(c.Value));
        else
            Poke<std::uint32_t>(*faulty, 4096 + c.Offset, c.Value);
        MakeSet(*cal->SystemCalHigh, GridSweep(), 4);
        const int done = eepromDone;
        const std::size_t reads = faulty->Count(usbreq::ReadMemory);
        EXPECT_EQ(Read(), TEepromStatus::HeaderRefused);
        // The read stops after the header block, and the refused header leaves the serial number
        // at 0 and the date text empty.
        EXPECT_EQ(faulty->Count(usbreq::ReadMemory), reads + 1); // the header only
        ExpectSystemEmpty();
        EXPECT_EQ(cal->SerialNumber, 0u);
        EXPECT_EQ(cal->CalDateText, "");
        EXPECT_EQ(eepromDone, done + 1);
    }
}

TEST_F(CalibrEepromTest, AnyChangedByteFailsTheChecksumAndKeepsTheHeaderValues) {
    CalibrateBoth();
    cal->SerialNumber = 777;
    ASSERT_EQ(Write(), TEepromStatus::Done);
    const std::map<std::uint32_t, std::uint8_t> good = faulty->Memory;
    // 4096 + 53 + 2 * 115414 = 234977, where the checksum starts.
    const std::uint32_t end = 4096 + 53 + 2 * 115414;
    // The date text, the first stream's first and last bytes, the second stream, the checksum.
    for (std::uint32_t at : {4096u + 20, 4149u, 4149u + 115413, 4149u + 115414 + 5000, end - 1, end + 3}) {
        SCOPED_TRACE(at);
        faulty->Memory = good;
        faulty->Memory[at] ^= 0x01;
        EXPECT_EQ(Read(), TEepromStatus::CrcFailed);
        ExpectSystemEmpty();
        // The header passed its checks, so its serial number is kept even though the checksum
        // fails and both sets are emptied.
        EXPECT_EQ(cal->SerialNumber, 777u);
    }
    faulty->Memory = good;
    EXPECT_EQ(Read(), TEepromStatus::Done);
    EXPECT_TRUE(cal->SystemCalHigh->HasCalibration());
}

// The link fills the whole buffer but reports one byte less: the image must not be taken even though
// its bytes would pass the checksum.
TEST_F(CalibrEepromTest, AShortReadIsAFailedRead) {
    CalibrateBoth();
    ASSERT_EQ(Write(), TEepromStatus::Done);
    const std::uint32_t end = 4096 + 53 + 2 * 115414;
    // The header block, a middle block, the last block at 233472, and the separate read at the
    // checksum address 234977.
    for (std::uint32_t at : {4096u, 4096u + 3 * 4096, 4096u + 56 * 4096, end}) {
        SCOPED_TRACE(at);
        faulty->ShortReadAt = at;
        // The low set is filled first, so the read has to empty it.
        MakeSet(*cal->SystemCalLow, GridSweep(), 5);
        const int done = eepromDone;
        EXPECT_EQ(Read(), TEepromStatus::ReadFailed);
        ExpectSystemEmpty();
        EXPECT_EQ(eepromDone, done + 1);
    }
    faulty->ShortReadAt.reset();
    EXPECT_EQ(Read(), TEepromStatus::Done);
}

TEST_F(CalibrEepromTest, AFailedReadBackStopsTheWriteAndTellsCallerAndUser) {
    CalibrateBoth();
    // 8192 is the second block, so after the header block the verify of the second block fails.
    faulty->BadWriteAt = 8192;
    EXPECT_EQ(Write(), TEepromStatus::VerifyFailed);
    EXPECT_EQ(cal->LastEepromStatus, TEepromStatus::VerifyFailed);
    ASSERT_EQ(messages.size(), 2u);
    // The address in the message is 0x2000, which is 8192.
    EXPECT_EQ(messages[0], "Ошибка! Адрес: 0x2000");
    EXPECT_NE(messages[1].find("no longer valid"), std::string::npos);
    EXPECT_EQ(faulty->Count(usbreq::WriteMemory), 2u); // blocks at 4096 and 8192, none later
    EXPECT_EQ(eepromDone, 1);
    EXPECT_FALSE(cal->EepromBusy);
    // What the instrument holds now is refused on reading.
    faulty->BadWriteAt.reset();
    // The header is intact but the image behind it is not, so the checksum refuses it.
    EXPECT_EQ(Read(), TEepromStatus::CrcFailed);
}

// With 1000 points each stream takes 86 + 136000 = 136086 bytes, so the image is 53 + 272172 + 4 =
// 272229 bytes. It is refused before any write and, unlike a refused read, fires no done event.
TEST_F(CalibrEepromTest, AnImageBeyondTheWindowIsNotWritten) {
    RangeParam p;
    p.MinFrequency = 100;
    p.MaxFrequency = 1000;
    p.NPoints = 1000;
    MakeSet(*cal->SystemCalHigh, p, 6);
    MakeSet(*cal->SystemCalLow, p, 7);
    EXPECT_EQ(Write(), TEepromStatus::TooLarge);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Данный не поместятся в EEPROM!");
    EXPECT_EQ(faulty->Count(usbreq::WriteMemory), 0u);
    EXPECT_EQ(eepromDone, 0);
    EXPECT_FALSE(cal->EepromBusy);
}

TEST_F(CalibrEepromTest, NothingHappensWithoutAnInstrumentThatHoldsAnImage) {
    // A model without the image is never read, even while connected.
    TDevice older(2);
    Device = &older;
    EXPECT_EQ(Read(), TEepromStatus::NotStarted);
    EXPECT_EQ(faulty->Count(usbreq::ReadMemory), 0u);
    Device = &device;
    scanner->Disconnect();
    EXPECT_EQ(Read(), TEepromStatus::NotStarted);
    EXPECT_EQ(Write(), TEepromStatus::NotStarted);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(eepromDone, 0);
}

// The second request is made before the dispatcher runs; the first callback gets Abandoned and
// only the second read completes.
TEST_F(CalibrEepromTest, ANewReadReplacesOneStillRunning) {
    CalibrateBoth();
    ASSERT_EQ(Write(), TEepromStatus::Done);
    std::vector<TEepromStatus> statuses;
    cal->ReadEeprom([&](TEepromStatus s) { statuses.push_back(s); });
    cal->ReadEeprom([&](TEepromStatus s) { statuses.push_back(s); });
    dispatcher.RunPending();
    EXPECT_EQ(statuses, (std::vector<TEepromStatus>{TEepromStatus::Abandoned, TEepromStatus::Done}));
    EXPECT_TRUE(cal->SystemCalHigh->HasCalibration());
    EXPECT_FALSE(cal->EepromBusy);
}

// ---- Factory files ----

class FactoryFilesTest : public CalibratorFixture {
protected:
    // Saves one 21-point set twice; the files differ only in channel 0 directivity at point 3.
    void WriteFiles() {
        RangeParam p;
        p.MinFrequency = 300;
        p.MaxFrequency = 900;
        p.NPoints = 21;
        TCalibr set;
        const Owned<TRange> sweep(TRange::CreateFromParam(nullptr, p, {}));
        set.Terms = Create<TCalRange>(nullptr, *sweep);
        sweep->GetParam(set.Settings, set.Segments);
        set.Terms->GetCalPoint(3)->SetDirectivity(0, TComplex(0.25, -0.5));
        set.SaveToFile((folder / std::string(kFactoryFileHigh)));
        set.Terms->GetCalPoint(3)->SetDirectivity(0, TComplex(0.75, 0.5));
        set.SaveToFile((folder / std::string(kFactoryFileLow)));
    }
};

TEST_F(FactoryFilesTest, OnlyTheKT3TakesItsSystemSetsFromTheFactoryFiles) {
    WriteFiles();
    // The fixture's module runs on the KT90: nothing was read.
    EXPECT_TRUE(calibrator->IsSystemCalMissing());

    // With the KT3 as Device, DataModuleCreate loads the factory files into the system sets.
    TDevice kt3(kModelKT3);
    Device = &kt3;
    calibrator->DataModuleCreate();
    ASSERT_TRUE(calibrator->SystemCalHigh->HasCalibration());
    ASSERT_TRUE(calibrator->SystemCalLow->HasCalibration());
    EXPECT_EQ(calibrator->SystemCalHigh->Terms->GetCalPoint(3)->Directivity[0], TComplex(0.25, -0.5));
    EXPECT_EQ(calibrator->SystemCalLow->Terms->GetCalPoint(3)->Directivity[0], TComplex(0.75, 0.5));

    // A damaged file leaves its set as it was.
    zorvat::test::WriteText((folder / std::string(kFactoryFileLow)), "not a calibration");
    // After the low file is overwritten with plain text, reloading leaves the high set loaded and
    // the low set without calibration.
    calibrator->DataModuleCreate();
    EXPECT_TRUE(calibrator->SystemCalHigh->HasCalibration());
    EXPECT_FALSE(calibrator->SystemCalLow->HasCalibration());
    // The module is destroyed before Device is pointed back at the fixture's device.
    calibrator->DataModuleDestroy();
    Device = &device;
}

} // namespace
} // namespace zorvat::test
