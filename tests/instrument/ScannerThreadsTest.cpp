/*
 * Tests drive TScannerThreads against a fake USB backend and device, with a ManualDispatcher in
 * place of the event loop. The reader and writer threads run for real, but the notices they post
 * run only when a test calls RunPending or RunUntil, so a test decides when handlers fire. The
 * fixture turns each callback into a counter, and its data handler moves every pending reply into
 * `received`. The cases cover write order and 32 KiB chunking, reply reassembly, one retry per
 * failed transfer before a disconnect, resync by token echo, firmware download at the boot
 * identity, instance claims, open-error reporting and diagnostics routing.
 */
#include "instrument/ScannerThreads.h"

#include "FakeUsbDevice.h"
#include "instrument/usb/FirmwareLoader.h"
#include "platform/Diagnostics.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

namespace zorvat {
namespace scanner_threads {

using namespace std::chrono_literals;
using test::FakeUsbBackend;
using test::FakeUsbDevice;

// The two identities differ only in their third field. The model names both, so the device's
// Identity decides whether Attach connects or downloads firmware.
const UsbIdentity kBoot{0x1234, 0x0018, 0x0100};
const UsbIdentity kRunning{0x1234, 0x0018, 0x0101};

// Concatenates the raw bytes of the records in order, giving the exact stream expected on the wire
// or fed to a fake read; three 32-byte records give 96 bytes.
std::vector<std::uint8_t> Bytes(std::initializer_list<TCmdRecord> records) {
    std::vector<std::uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.Bytes.begin(), r.Bytes.end());
    return out;
}

// The marker at offset 20 lets replies that share a code still compare unequal, so tests can tell
// which copy arrived.
TCmdReply Reply(std::uint16_t code, std::uint8_t marker = 0) {
    TCmdReply r;
    r.SetCode(code);
    r.PutU8(20, marker);
    return r;
}

// Builds the echo that a resync waits for: code cmd::Resync with the token at offset 2. Only an
// echo whose token matches the reader's current counter ends the flush.
TCmdReply Echo(std::uint16_t token) {
    TCmdReply r;
    r.SetCode(cmd::Resync);
    r.PutU16(2, token);
    return r;
}

class ScannerThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device starts at the running identity and is the backend's only device, so Attach
        // opens it as instance 0, named "Ezusb-0".
        device->Identity = kRunning;
        backend.Devices = {device};
        model.ModelIndex = 4;
        model.Boot = kBoot;
        model.Running = kRunning;
        model.DspFirmwareName = "DSPFirmwareLV90";
        threads = std::make_unique<TScannerThreads>(backend, model, dispatcher);
        threads->OnError = [this](TScannerThreads&) { ++errors; };
        threads->OnDisconnected = [this](TScannerThreads&) { ++disconnects; };
        threads->OnConnected = [this](TScannerThreads&) { ++connects; };
        threads->OnNotice = [this](TScannerThreads&) { ++notices; };
        threads->OnAttachError = [this](TScannerThreads&, const std::string& m) {
            attachErrors.push_back(m);
        };
        // The handler drains every pending reply in one call; the tests that count dataCalls rely
        // on this.
        threads->SetDataHandler([this](TScannerThreads& t) {
            ++dataCalls;
            t.TakeReplies(received);
        });
    }
    // Members are destroyed in reverse order, so without this `received` and `attachErrors` would
    // be destroyed before `threads`, whose destruction still fires OnDisconnected (see
    // DestructionUnhooksTheDeviceChangeHandler).
    void TearDown() override { threads.reset(); }

    // Runs posted work until pred holds; bounded.
    template <class Pred> bool RunUntil(Pred pred, std::chrono::milliseconds limit = 5s) {
        // Polls pred, waiting briefly for a post each round and running whatever arrived. It
        // returns false once the limit passes, so a stuck thread fails the test instead of hanging
        // it.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            dispatcher.WaitForPost(10);
            dispatcher.RunPending();
        }
        return true;
    }

    // An ASSERT in a void helper returns only from the helper, so a test that calls Connect keeps
    // running after a failed attach.
    void Connect() { ASSERT_EQ(threads->Attach(), TScannerThreads::AttachResult::Connected); }

    test::ScopedDataFolder folder; // the instance claims go there too
    // Declared after `folder` so the path exists when the claims are set up, and the claims are
    // released before the folder goes away.
    test::ScopedInstanceClaims claims{folder.Path()};
    ManualDispatcher dispatcher;
    // Shared so the backend's list and the test both reach the same fake;
    // ResyncRestoresTheFramingThatAShortTransferBroke replaces it for each case.
    std::shared_ptr<FakeUsbDevice> device = std::make_shared<FakeUsbDevice>();
    FakeUsbBackend backend;
    TransportModel model;
    std::unique_ptr<TScannerThreads> threads;
    int errors = 0, disconnects = 0, connects = 0, notices = 0, dataCalls = 0;
    std::vector<std::string> attachErrors;
    TInQueue received;
};

TEST_F(ScannerThreadsTest, SendBeforeConnectAndAfterDisconnectDoesNothing) {
    // Sent before any connection, the block is dropped and there are no replies to lock.
    threads->Send({MakeInitRecord()});
    EXPECT_FALSE(threads->LockReplies());
    Connect();
    EXPECT_EQ(connects, 1);
    // A successful Attach fires both OnConnected and OnNotice exactly once.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(threads->GetDeviceName(), "Ezusb-0");
    threads->Disconnect();
    EXPECT_EQ(disconnects, 1);
    threads->Send({MakeInitRecord()});
    // The pause gives a writer that is still running time to put the bytes on the device, so an
    // empty log means the send really was dropped.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(device->Written().empty());
}

TEST_F(ScannerThreadsTest, WritesBlocksInOrder) {
    Connect();
    threads->Send({MakeInitRecord(), MakeArmRecord()});
    threads->Send({MakeReferenceRecord(true)});
    // Two sends of two records and one record must arrive as one 96-byte stream, in send order.
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.WrittenSizeLocked() >= 96; }));
    EXPECT_EQ(device->Written(), Bytes({MakeInitRecord(), MakeArmRecord(), MakeReferenceRecord(true)}));
    // The writer counts the bytes down after the transfer has returned.
    EXPECT_TRUE(RunUntil([&] { return threads->GetBytesPending() == 0; }));
}

TEST_F(ScannerThreadsTest, LargeBlockGoesInTransfersOf32KiB) {
    Connect();
    // Each of the 1500 records gets its own code, so chunk boundaries cannot hide a reordering.
    // Together they make 48000 bytes.
    TOutBlock block(1500);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i].SetCode(static_cast<std::uint16_t>(i));
    threads->Send(block);
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.WrittenSizeLocked() >= 1500 * 32; }));
    const auto sizes = device->WriteSizes();
    // 48000 bytes leave as one 32768-byte transfer and then the 15232-byte remainder.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 32768u);
    EXPECT_EQ(sizes[1], 1500u * 32 - 32768);
}

TEST_F(ScannerThreadsTest, RepliesReachTheHandlerAndPartialRepliesAreCompleted) {
    Connect();
    const auto a = Reply(0, 1), b = Reply(1, 2), c = Reply(2, 3);
    auto all = Bytes({a, b, c});
    // First read ends 8 bytes into the second reply; the next read brings the rest.
    device->PushRead(std::vector<std::uint8_t>(all.begin(), all.begin() + 40));
    device->PushRead(std::vector<std::uint8_t>(all.begin() + 40, all.end()));
    ASSERT_TRUE(RunUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received[0], a);
    EXPECT_EQ(received[1], b);
    EXPECT_EQ(received[2], c);
    // Each read can post at most one notice, so two reads give at most two handler calls.
    EXPECT_LE(dataCalls, 2);
}

TEST_F(ScannerThreadsTest, OneNoticeWhilePendingAndTheHandlerDrainsAll) {
    Connect();
    for (std::uint16_t i = 0; i < 5; ++i)
        device->PushRead(Bytes({Reply(i)}));
    // Waiting for a sixth read to start shows that the reader has consumed all five and is blocked
    // again, so every notice it was going to post is already posted.
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.PendingReadsLocked() == 0; }));
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.ReadsStartedLocked() >= 6; }));
    // While one notice is still pending no further one is posted, and that single run delivers all
    // five replies.
    EXPECT_EQ(dispatcher.PostedCount(), 1u);
    dispatcher.RunPending();
    EXPECT_EQ(dataCalls, 1);
    EXPECT_EQ(received.size(), 5u);
}

TEST_F(ScannerThreadsTest, OneFailedReadIsRetried) {
    Connect();
    // A nullopt read stands for a failed transfer. One failure is retried quietly, and the reply
    // in the next read still arrives.
    device->PushRead(std::nullopt);
    device->PushRead(Bytes({Reply(7)}));
    ASSERT_TRUE(RunUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(threads->IsConnected());
    EXPECT_EQ(errors, 0);
}

TEST_F(ScannerThreadsTest, TwoFailedReadsDisconnectOnce) {
    Connect();
    device->PushRead(std::nullopt);
    device->PushRead(std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return !threads->IsConnected(); }));
    // The reader has already dropped the connection. Running the posted work fires the error and
    // disconnect callbacks exactly once and clears the device name.
    dispatcher.RunPending();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(threads->GetDeviceName(), "");
}

TEST_F(ScannerThreadsTest, OneFailedWriteIsRetriedTwoDisconnectOnce) {
    Connect();
    device->FailWrites(1);
    threads->Send({MakeInitRecord()});
    // Exactly 32 bytes means the retry wrote the init record once and the failed attempt left
    // nothing behind.
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.WrittenSizeLocked() == 32; }));
    EXPECT_EQ(device->FailedWrites(), 1);
    dispatcher.RunPending();
    EXPECT_TRUE(threads->IsConnected());

    device->FailWrites(2);
    threads->Send({MakeArmRecord()});
    ASSERT_TRUE(RunUntil([&] { return !threads->IsConnected(); }));
    dispatcher.RunPending();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(disconnects, 1);
    // After two failures in a row the arm record never lands; only the earlier init record is on
    // the device.
    EXPECT_EQ(device->Written(), Bytes({MakeInitRecord()}));
}

TEST_F(ScannerThreadsTest, ResyncDropsStaleRepliesUntilTheEcho) {
    Connect();
    // The first resync uses token 1. It makes one vendor request carrying the token, aborts the
    // bulk-out pipe and writes the resync record.
    threads->Resync();
    const auto calls = device->VendorCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Request, usbreq::Resync);
    EXPECT_EQ(calls[0].Value, 1);
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.WrittenSizeLocked() >= 32; }));
    EXPECT_EQ(device->Written(), Bytes({MakeResyncRecord(1)}));
    EXPECT_GE(device->Aborts(UsbPipe::BulkOut), 1);

    const auto fresh = Reply(0, 9);
    // Echo(0) carries the wrong token, so it is dropped along with the stale replies around it.
    // Only after Echo(1) are replies kept, which leaves `fresh` as the only delivery.
    device->PushRead(Bytes({Reply(5), Echo(0), Reply(6), Echo(1), fresh}));
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], fresh);
}

TEST_F(ScannerThreadsTest, ResyncRestoresTheFramingThatAShortTransferBroke) {
    const auto fresh = Reply(0, 9);
    const auto echo = Bytes({Echo(1)});
    // Each case breaks the 32-byte framing a different way. Reply(1, 10), pushed after `fresh`,
    // checks that framing is back on the grid once the echo has been found.
    const struct {
        const char* name;
        std::vector<std::uint8_t> before; // read before the resync
        std::vector<std::uint8_t> after;  // read after it
    } cases[] = {
        // A reply cut short and never completed: kept, it would frame the echo from its middle.
        {"kept partial", {std::vector<std::uint8_t>(20, 0x55)}, Bytes({Echo(1), fresh})},
        // Stale bytes off the record grid in front of the echo, in the same transfer.
        {"echo off the grid",
         {},
         [&] {
             // Written in place: GCC 12 at -O3 takes the growing inserts for out-of-bounds copies.
             const auto f = Bytes({fresh});
             std::vector<std::uint8_t> v(12 + echo.size() + f.size(), 0x66);
             // The inner copy returns the end of the echo inside v, and `fresh` is written from
             // there: 12 filler bytes, then the echo, then `fresh`.
             std::copy(f.begin(), f.end(), std::copy(echo.begin(), echo.end(), v.begin() + 12));
             return v;
         }()},
        // The echo itself split over two transfers.
        {"split echo", {}, Bytes({Echo(1), fresh})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh device and connection so no read queue or partial bytes carry
        // over from the previous case.
        threads->Disconnect();
        device = std::make_shared<FakeUsbDevice>();
        device->Identity = kRunning;
        backend.Devices = {device};
        received.clear();
        Connect();
        if (!c.before.empty()) {
            device->PushRead(c.before);
            // The reader starts a second read only after consuming the 20 bytes, so the partial
            // reply is held before the resync begins.
            ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.ReadsStartedLocked() >= 2; }));
        }
        threads->Resync();
        if (std::string(c.name) == "split echo") {
            // Ten bytes cut the echo short, so the reader must join it across two transfers before
            // it can compare the token.
            device->PushRead(std::vector<std::uint8_t>(c.after.begin(), c.after.begin() + 10));
            device->PushRead(std::vector<std::uint8_t>(c.after.begin() + 10, c.after.end()));
        } else {
            device->PushRead(c.after);
        }
        device->PushRead(Bytes({Reply(1, 10)}));
        ASSERT_TRUE(RunUntil([&] { return received.size() >= 2; }));
        EXPECT_EQ(received[0], fresh);
        EXPECT_EQ(received[1], Reply(1, 10));
    }
}

TEST_F(ScannerThreadsTest, FailedResyncRequestDisconnects) {
    Connect();
    // Connect makes no vendor calls, so call 0 is the resync request. Its failure disconnects at
    // once, with no posted work to run.
    device->FailVendorCall(0);
    threads->Resync();
    EXPECT_FALSE(threads->IsConnected());
    EXPECT_EQ(errors, 1);
}

TEST_F(ScannerThreadsTest, StopJoinsBothThreadsWithAReadBlocked) {
    Connect();
    threads->Send({MakeInitRecord()});
    // The reader is now blocked in a bulk read with no data. Disconnect must abort the bulk-in
    // pipe to wake it and join it.
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.ReadsStartedLocked() >= 1; }));
    // Run on another thread with a 3 s limit, so a join that hangs fails the test instead of
    // stalling it.
    auto done = std::async(std::launch::async, [&] { threads->Disconnect(); });
    ASSERT_EQ(done.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(threads->IsConnected());
    EXPECT_GE(device->Aborts(UsbPipe::BulkIn), 1);
}

TEST_F(ScannerThreadsTest, StaleNoticesOfAnEarlierConnectionAreIgnored) {
    Connect();
    device->PushRead(Bytes({Reply(1)}));
    // The data notice from the first connection is posted but not run. It runs only after the
    // reconnect, must not reach the handler, and must leave the new connection up.
    ASSERT_TRUE(dispatcher.WaitForPost(3000));
    threads->Disconnect();
    Connect();
    dispatcher.RunPending();
    EXPECT_EQ(dataCalls, 0);
    EXPECT_TRUE(threads->IsConnected());
}

TEST_F(ScannerThreadsTest, BootIdentityWithoutFirmwareReportsAndSendsNothing) {
    device->Identity = kBoot;
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareFailed);
    ASSERT_EQ(attachErrors.size(), 1u);
    // rfind at position 0 is a starts-with check.
    EXPECT_EQ(attachErrors[0].rfind("DSP firmware not found", 0), 0u) << attachErrors[0];
    EXPECT_TRUE(device->VendorCalls().empty());
    EXPECT_FALSE(threads->IsConnected());
    EXPECT_EQ(notices, 1);
    // The instance is free again.
    EXPECT_TRUE(InstanceClaim(0).Held());
}

TEST_F(ScannerThreadsTest, BootIdentityGetsTheFirmwareThenTheDeviceChangeConnects) {
    {
        // 1100 lines, one value each.
        std::ofstream f(folder / kDspFirmwareFileName);
        for (int i = 0; i < 1100; ++i)
            f << "0x5A\n";
    }
    device->Identity = kBoot;
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareSent);
    const auto calls = device->VendorCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The 1100 values go in two chunk requests: 1024 first, then the remaining 76 at offset 1024.
    EXPECT_EQ(calls[0].Index, 1024);
    EXPECT_EQ(calls[1].Value, 1024);
    EXPECT_EQ(calls[1].Index, 76);
    EXPECT_TRUE(attachErrors.empty());

    device->Identity = kRunning; // re-enumerated
    // The device change makes the threads attach again through posted work, which RunUntil runs
    // until the connection is up.
    backend.FireDeviceChange();
    ASSERT_TRUE(RunUntil([&] { return threads->IsConnected(); }));
    EXPECT_EQ(connects, 1);
}

TEST_F(ScannerThreadsTest, MissingFirmwareIsSaidOnceAndEachFailedDownloadAgain) {
    device->Identity = kBoot;
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareFailed);
    // The second attach stands for a device change. The missing file is reported only once, but
    // each attempt still posts a notice.
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareFailed); // a device change
    ASSERT_EQ(attachErrors.size(), 1u);
    EXPECT_EQ(notices, 2);

    {
        std::ofstream f(folder / "DSPFirmwareLV90");
        for (int i = 0; i < 1100; ++i)
            f << "0x5A\n";
    }
    // Vendor call 1 is the second chunk. Its failure is reported with the transfer's error text,
    // and the download stops before any later request.
    device->FailVendorCall(1);
    device->TransferError = "Pipe error";
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareFailed);
    ASSERT_EQ(attachErrors.size(), 2u);
    EXPECT_NE(attachErrors[1].find("Pipe error"), std::string::npos) << attachErrors[1];
    EXPECT_EQ(device->VendorCalls().size(), 2u); // no start request after the failed chunk

    // The boot identity stays; the next device change starts over and this time it goes through.
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareSent);
    EXPECT_EQ(attachErrors.size(), 2u);
    const auto calls = device->VendorCalls();
    ASSERT_EQ(calls.size(), 5u);
    // The retry starts again from offset 0 (call 2) and ends with the DSP start request (call 4).
    EXPECT_EQ(calls[2].Value, 0);
    EXPECT_EQ(calls[4].Request, usbreq::DspStart);
    EXPECT_TRUE(InstanceClaim(0).Held());
}

TEST_F(ScannerThreadsTest, OtherModelsGetThe8051FirmwareAtTheirBootIdentity) {
    // The model is read at construction, so the threads are rebuilt after model index 0 and its
    // firmware name are set.
    threads.reset();
    model.ModelIndex = 0;
    model.EzFirmwareName = "EZFirmware1031";
    threads = std::make_unique<TScannerThreads>(backend, model, dispatcher);
    threads->OnAttachError = [this](TScannerThreads&, const std::string& m) { attachErrors.push_back(m); };
    // The file holds one data record of three bytes at address 0, followed by an end record.
    std::ofstream(folder / "EZFirmware1031") << ":03000000020100FA\n:00000001FF\n";
    device->Identity = kBoot;
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::FirmwareSent);
    EXPECT_TRUE(attachErrors.empty()) << attachErrors.front();
    const auto calls = device->VendorCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls)
        EXPECT_EQ(c.Request, usbreq::AnchorLoad);
    // The load is wrapped between writing 1 and then 0 to the reset register. None of this
    // connects; the device still has to re-enumerate.
    EXPECT_EQ(calls[0].Value, k8051ResetRegister);
    EXPECT_EQ(calls[0].Data, std::vector<std::uint8_t>{1});
    EXPECT_EQ(calls[1].Value, 0x0000);
    EXPECT_EQ(calls[1].Data, (std::vector<std::uint8_t>{0x02, 0x01, 0x00}));
    EXPECT_EQ(calls[2].Value, k8051ResetRegister);
    EXPECT_EQ(calls[2].Data, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(threads->IsConnected());
}

TEST_F(ScannerThreadsTest, ClaimedAndForeignInstancesAreSkipped) {
    auto other = std::make_shared<FakeUsbDevice>();
    other->Identity = {0x1234, 0x0014, 0x0101}; // another model
    auto ours = std::make_shared<FakeUsbDevice>();
    ours->Identity = kRunning;
    // Device 0 is our model but its instance is claimed elsewhere. Device 1 is a different
    // product. Device 2 is the one to take.
    backend.Devices = {device, other, ours};
    InstanceClaim held(0); // another copy of the program has instance 0
    ASSERT_TRUE(held.Held());
    Connect();
    EXPECT_EQ(threads->GetDeviceName(), "Ezusb-2");
    // Device 0 is skipped on its claim without being opened. The foreign device 1 is opened and
    // passed over.
    EXPECT_EQ(backend.Opened, (std::vector<int>{1, 2}));
    // The connection holds claim 2, so a fresh claim on it fails, while claim 1 stays free.
    EXPECT_TRUE(InstanceClaim(1).Held());
    EXPECT_FALSE(InstanceClaim(2).Held());
}

TEST_F(ScannerThreadsTest, ConfigurationProblemIsReportedOnce) {
    backend.Devices.clear();
    backend.Problem = "no vendor ID";
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::NoDevice);
    EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::NoDevice);
    // The backend's problem text is reported as it stands, and only once across two attaches.
    EXPECT_EQ(attachErrors, (std::vector<std::string>{"no vendor ID"}));
}

TEST_F(ScannerThreadsTest, AnInstrumentThatCannotBeOpenedSaysWhyOnce) {
    const struct {
        UsbOpenError kind;
        const char* reason;
        bool namesTheRule;
    } cases[] = {
        {UsbOpenError::AccessDenied, "Access denied (insufficient permissions)", true},
        {UsbOpenError::Busy, "Resource busy", false},
        {UsbOpenError::NotFound, "Entity not found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        attachErrors.clear();
        // Device 0's open fails with this kind and reason. The device change between the two
        // attaches must not make the same failure news again.
        backend.OpenFailures = {{0, UsbOpenFailure{0, c.kind, c.reason}}};
        EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::NoDevice);
        backend.FireDeviceChange();
        dispatcher.RunPending();
        EXPECT_EQ(threads->Attach(), TScannerThreads::AttachResult::NoDevice);
        ASSERT_EQ(attachErrors.size(), 1u);
        const std::string& m = attachErrors[0];
        EXPECT_EQ(m.rfind(std::string("Cannot open the instrument \"Ezusb-0\": ") + c.reason, 0), 0u) << m;
        // Only AccessDenied points to the rules file and the directory where it is installed.
        EXPECT_EQ(m.find("resources/70-zorvat.rules") != std::string::npos, c.namesTheRule) << m;
        EXPECT_EQ(m.find("/etc/udev/rules.d/") != std::string::npos, c.namesTheRule) << m;
    }
    // Once the instrument opens, a later failure is news again.
    backend.OpenFailures.clear();
    Connect();
    threads->Disconnect();
    backend.OpenFailures = {{0, UsbOpenFailure{0, UsbOpenError::Busy, "Resource busy"}}};
    threads->Attach();
    EXPECT_EQ(attachErrors.size(), 2u);
}

// Retries and resync progress are notes for the diagnostics handler; nothing may reach stdout or
// stderr.
TEST_F(ScannerThreadsTest, RetriesAndResyncsGoToTheDiagnosticsSinkOnly) {
    std::mutex mutex;
    std::vector<std::string> notes;
    ScopedDiagHandler handler([&](std::string_view area, DiagLevel, std::string_view text) {
        // The handler runs on the reader and writer threads, so `notes` is shared and needs the
        // lock.
        std::lock_guard lock(mutex);
        notes.push_back(std::string(area) + ": " + std::string(text));
    });
    const auto has = [&](std::string_view words) {
        std::lock_guard lock(mutex);
        return std::any_of(notes.begin(), notes.end(),
                           [&](const std::string& n) { return n.find(words) != std::string::npos; });
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Connect();
    device->PushRead(std::nullopt);
    device->PushRead(Bytes({Reply(7)}));
    ASSERT_TRUE(RunUntil([&] { return received.size() == 1; }));
    threads->Resync();
    // Reply(3) is the one 32-byte reply ahead of the echo, which gives the "32 stale bytes
    // dropped" note.
    device->PushRead(Bytes({Reply(3), Echo(1), Reply(8)}));
    ASSERT_TRUE(RunUntil([&] { return received.size() == 2; }));
    device->FailWrites(1);
    threads->Send({MakeInitRecord()});
    // 64 bytes means the 32-byte resync record plus the retried init record.
    ASSERT_TRUE(device->WaitFor([](FakeUsbDevice& d) { return d.WrittenSizeLocked() >= 64; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has("usb: Bulk read failed; retrying once"));
    EXPECT_TRUE(has("usb: Bulk write failed; retrying once"));
    EXPECT_TRUE(has("usb: Resynchronising with token 1"));
    EXPECT_TRUE(has("usb: Resynchronised at token 1, 32 stale bytes dropped"));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(ScannerThreadsTest, DestructionUnhooksTheDeviceChangeHandler) {
    Connect();
    EXPECT_TRUE(backend.HasHandler());
    threads.reset();
    // Destruction removes the backend's device-change handler and, with the connection up, fires
    // OnDisconnected once.
    EXPECT_FALSE(backend.HasHandler());
    EXPECT_EQ(disconnects, 1);
}

TEST(TInThread, ResyncCounterWraps) {
    auto fake = std::make_shared<FakeUsbDevice>();
    test::FakeUsbHandle handle(fake);
    TInThread reader(
        handle, [](TransportFault) {}, [] {});
    {
        std::lock_guard lock(reader.Lock);
        // Set under the reader's Lock because the reader thread reads the counter too.
        reader.ResyncCounter = 65535;
    }
    // BeginFlush advances the 16-bit counter, so 65535 wraps to token 0.
    EXPECT_EQ(reader.BeginFlush(), 0);
    // Echo(65535) holds the old token and is dropped along with Reply(1). Echo(0) ends the flush,
    // leaving Reply(2) as the only reply.
    fake->PushRead(Bytes({Echo(65535), Reply(1), Echo(0), Reply(2)}));
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            // Polls under the Lock until a reply shows up, then checks that the flush is over and
            // that only reply 2 was kept.
            std::lock_guard lock(reader.Lock);
            if (!reader.Replies.empty()) {
                EXPECT_FALSE(reader.Flushing);
                ASSERT_EQ(reader.Replies.size(), 1u);
                EXPECT_EQ(reader.Replies[0].GetCode(), 2);
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        std::this_thread::sleep_for(1ms);
    }
}

TEST(TransportModel, MakerVendorIdReplacesTheTables) {
    TDevice device(kModelKT90);
    // A vendor ID passed in replaces the vendor in both identities, while the other two fields
    // come from the model.
    const auto m = MakeTransportModel(device, 0xBEEF);
    EXPECT_EQ(m.Boot, (UsbIdentity{0xBEEF, 0x0018, 0x0100}));
    EXPECT_EQ(m.Running, (UsbIdentity{0xBEEF, 0x0018, 0x0101}));
    EXPECT_EQ(m.DspFirmwareName, "DSPFirmwareLV90");
    // Without one, the KT90's running vendor stays 0, while model 0 falls back to kChipVendorId.
    EXPECT_EQ(MakeTransportModel(device, std::nullopt).Running.VendorId, 0);
    TDevice chip(0);
    EXPECT_EQ(MakeTransportModel(chip, std::nullopt).Boot.VendorId, kChipVendorId);
}

} // namespace
} // namespace zorvat
