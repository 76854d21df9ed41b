/*
 * Tests TECal and its link TECalBase against a FakeBackend whose FakeUnit devices record every
 * request they get. The link searches for a unit only when a device-change message arrives, passes
 * over instances whose claim is held elsewhere, and keeps the claim on the instance it connects
 * to. On connection TECal reads an information block and its check value, sets UnitSerial and
 * UnitInfoValue, sends the state for StateIndex and then request 7, and calls OnChange. Losing the
 * unit closes the device, releases the claim and calls OnChange again; destruction releases the
 * claim without calling it.
 */
#include "calibration/ECal.h"

#include "calibration/FakeECalUnit.h"
#include "instrument/DeviceDM.h"
#include "instrument/usb/UsbDevice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvat {
namespace {

using test::FakeBackend;
using test::FakeUnit;
using test::Request;
using test::WriteInfo;

// The tests send this message with 7 for the change the link acts on and 3 for one it ignores.
constexpr std::uint32_t kWmDeviceChange = 0x0219;

class ECalTest : public ::testing::Test {
protected:
    // Puts a fresh FakeUnit at that instance, replacing any device there, and returns it so the
    // test can set its identity, memory or failures.
    std::shared_ptr<FakeUnit> AddUnit(int instance) {
        auto u = std::make_shared<FakeUnit>();
        backend.Devices[instance] = u;
        return u;
    }

    test::TempDir claims;
    // Declared after claims, and members initialise in declaration order, so the directory exists
    // before the claims are pointed at it.
    test::ScopedInstanceClaims claimsInstalled{claims.Path()};
    FakeBackend backend;
};

TEST_F(ECalTest, FindsTheUnitOnTheFirstFreeInstanceAndSetsItUp) {
    // Devices 0 and 1 are instruments claimed by running programs; device 3 is an instrument nobody holds.
    InstanceClaim zero(0);
    InstanceClaim one(1);
    ASSERT_TRUE(zero.Held() && one.Held());
    backend.Devices[0] = std::make_shared<FakeUnit>();
    AddUnit(2);
    auto instrument = AddUnit(3);
    // An instrument identity on instance 3; Opened being {2} shows that the search stops at the
    // first unit and never opens it.
    instrument->Identity = {kMakerVendorId, 0x0018, 0x0101};
    auto unit = backend.Devices[2];
    WriteInfo(*unit, "AB12cd90", 0x1234);

    TECal ecal(&backend);
    int changes = 0;
    ecal.OnChange = [&] { ++changes; };
    // StateIndex 3 maps to the state value 0x0040, the third expected request.
    ecal.StateIndex = 3;
    EXPECT_TRUE(backend.Opened.empty()) << "no search before a device change";
    EXPECT_EQ(ecal.GetLink().TECalWndProc(kWmDeviceChange, 7), 1);

    TECalBase& link = ecal.GetLink();
    EXPECT_TRUE(link.Connected);
    EXPECT_EQ(link.DeviceName, "Ezusb-2");
    EXPECT_EQ(backend.Opened, std::vector<int>{2}); // claimed instances are not opened
    // A fresh claim on 2 fails while the link holds it; a fresh claim on 3 succeeds and is
    // released again when the temporary dies.
    EXPECT_FALSE(InstanceClaim(2).Held()) << "the unit's device number is claimed";
    EXPECT_TRUE(InstanceClaim(3).Held());
    EXPECT_EQ(ecal.UnitSerial, "AB12cd90");
    EXPECT_EQ(ecal.UnitInfoValue, 0x1234);
    // The 124 bytes of information at address 0, their 4-byte check value at 124, the state, then
    // request 7, in this order.
    const std::vector<Request> expected = {{kECalReadMemory, 0, 0, 124},
                                           {kECalReadMemory, 0, 124, 4},
                                           {kECalSetState, 0x0040, 0, 0},
                                           {7, 0, 0, 0}};
    EXPECT_EQ(unit->Requests, expected);
    EXPECT_EQ(changes, 1);

    // Another broadcast while the unit still answers changes nothing; one after it left disconnects.
    link.OnDeviceChange();
    EXPECT_EQ(changes, 1);
    unit->Alive = false;
    // With 3 the link does not search, so the dead unit stays connected until a message with 7
    // arrives.
    link.TECalWndProc(kWmDeviceChange, 3); // not the devnodes change
    EXPECT_TRUE(link.Connected);
    link.TECalWndProc(kWmDeviceChange, 7);
    EXPECT_FALSE(link.Connected);
    EXPECT_FALSE(link.IsDeviceOpen());
    EXPECT_FALSE(link.HoldsClaim());
    EXPECT_TRUE(InstanceClaim(2).Held());
    EXPECT_EQ(changes, 2);
}

TEST_F(ECalTest, NoUnitLeavesEveryInstanceFree) {
    auto instrument = AddUnit(0);
    instrument->Identity = {kMakerVendorId, 0x0014, 0x0101};
    TECalBase link(&backend);
    EXPECT_FALSE(link.Connect());
    // All 8 instances are opened, and none stays open or claimed.
    EXPECT_EQ(backend.Opened.size(), 8u);
    EXPECT_FALSE(link.IsDeviceOpen());
    EXPECT_FALSE(link.HoldsClaim());
    for (int n = 0; n < kUsbInstanceCount; ++n)
        EXPECT_TRUE(InstanceClaim(n).Held()) << n;
    // Disconnecting what was never connected closes nothing and keeps working.
    link.Disconnect();
    link.Disconnect();
    // Once disconnected, requests fail instead of reaching a closed device.
    EXPECT_FALSE(link.SetState(0));
    EXPECT_FALSE(link.SendRequest7());
}

TEST_F(ECalTest, MemoryReadsNeverCrossAPage) {
    auto unit = AddUnit(0);
    for (std::size_t k = 0; k < unit->Memory.size(); ++k)
        unit->Memory[k] = static_cast<std::uint8_t>(k ^ (k >> 8));
    TECalBase link(&backend);
    std::vector<std::uint8_t> buffer(5000);
    std::uint32_t address = 4000;
    // The failed read leaves address at 4000, which the next read relies on.
    EXPECT_FALSE(link.ReadMemory(address, buffer)) << "not connected";
    link.OnDeviceChange();
    ASSERT_TRUE(link.Connected);

    EXPECT_TRUE(link.ReadMemory(address, buffer));
    EXPECT_EQ(address, 9000u);
    // 5000 bytes from 4000 split at 4096-byte pages: 96 bytes up to 4096, one full page, then 808
    // bytes ending at 9000, where address is left.
    const std::vector<Request> expected = {{2, 0, 4000, 96}, {2, 0, 4096, 4096}, {2, 0, 8192, 808}};
    EXPECT_EQ(unit->Requests, expected);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), unit->Memory.begin() + 4000));

    // Addresses above 64 KiB put their high half in the value; an empty read asks nothing.
    unit->Memory.resize(0x20000);
    unit->Requests.clear();
    address = 0x1FFFE;
    EXPECT_TRUE(link.ReadMemory(address, std::span(buffer).first(2)));
    // 0x1FFFE sends 1 as the value and 0xFFFE as the index.
    EXPECT_EQ(unit->Requests, (std::vector<Request>{{2, 1, 0xFFFE, 2}}));
    EXPECT_TRUE(link.ReadMemory(address, std::span(buffer).first(0)));
    EXPECT_EQ(unit->Requests.size(), 1u);

    // A request that moves fewer bytes than asked fails the read.
    unit->ShortRead = 1;
    address = 4000;
    EXPECT_FALSE(link.ReadMemory(address, buffer));
}

TEST_F(ECalTest, InformationBlockAndSerialNumber) {
    struct Case {
        const char* name;
        std::string serial;
        bool goodCrc;
        int shortRead;
        std::string expectedSerial;
        std::int32_t expectedValue;
    };
    // A bad character only resets the serial to "00000000" and keeps the value; a wrong or
    // short-read check value resets both.
    const Case cases[] = {
        {"letters and digits", "Z9y8X7w6", true, -1, "Z9y8X7w6", 0xBEEF},
        {"a space keeps the default", "AB 12345", true, -1, "00000000", 0xBEEF},
        {"a byte above ASCII",
         "AB\xC3\xA9"
         "12345",
         true, -1, "00000000", 0xBEEF},
        {"wrong CRC", "Z9y8X7w6", false, -1, "00000000", 0},
        {"short read of the CRC", "Z9y8X7w6", true, 1, "00000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto unit = AddUnit(0);
        WriteInfo(*unit, c.serial.substr(0, 8), 0xBEEF, c.goodCrc);
        unit->ShortRead = c.shortRead;
        TECal ecal(&backend);
        ecal.StateIndex = 12;
        ecal.GetLink().OnDeviceChange();
        ASSERT_TRUE(ecal.GetLink().Connected);
        EXPECT_EQ(ecal.UnitSerial, c.expectedSerial);
        EXPECT_EQ(ecal.UnitInfoValue, c.expectedValue);
        // A failed read still sets the state: index 12 sends the value of index 8.
        ASSERT_GE(unit->Requests.size(), 2u);
        // The state is the next-to-last request, before request 7.
        EXPECT_EQ(unit->Requests[unit->Requests.size() - 2], (Request{5, 0x1200, 0, 0}));
    }
}

TEST_F(ECalTest, StateValuesAndFailedRequests) {
    const std::pair<std::int32_t, std::uint16_t> table[] = {
        {0, 0x0009}, {1, 0x0012}, {2, 0x0024}, {3, 0x0040},  {4, 0x000C}, {5, 0x0021},
        {6, 0x0080}, {7, 0x0900}, {8, 0x1200}, {12, 0x1200}, {-3, 0x0009}};
    for (auto [index, value] : table)
        EXPECT_EQ(ECalStateValue(index), value) << index;

    auto unit = AddUnit(0);
    // Out-requests fail while reads still work, as the serial read shows.
    unit->FailOut = true;
    WriteInfo(*unit, "SERIAL01", 7);
    TECal ecal(&backend);
    int changes = 0;
    ecal.OnChange = [&] { ++changes; };
    ecal.GetLink().OnDeviceChange();
    // Failed state requests are ignored: the link stays up and the change is told.
    EXPECT_TRUE(ecal.GetLink().Connected);
    EXPECT_EQ(ecal.UnitSerial, "SERIAL01");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(ecal.GetLink().SetState(1));
}

TEST_F(ECalTest, DestructionReleasesTheClaimWithoutTelling) {
    AddUnit(5);
    int changes = 0;
    {
        TECal ecal(&backend);
        ecal.GetLink().OnDeviceChange();
        ASSERT_EQ(ecal.GetLink().DeviceName, "Ezusb-5");
        // OnChange is set after connecting, so only destruction could call it.
        ecal.OnChange = [&] { ++changes; };
    }
    EXPECT_EQ(changes, 0);
    // After destruction, instance 5 can be claimed again.
    EXPECT_TRUE(InstanceClaim(5).Held());
}

} // namespace
} // namespace zorvat
