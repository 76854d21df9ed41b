/*
 * Drives the calibrator module's link to an electronic calibration unit against a fake device
 * backend and a UI dispatcher that runs its queued work only when asked. ListenForECal subscribes
 * the link to the backend's device-change notices and, unless its third argument is false, queues
 * a first search. Searches run only when RunPending is called, so each test fires a change and
 * then runs the queue before checking. A found unit is opened by device number, its serial is
 * read, its number is claimed and OnChange is raised once with the module as sender. Removal
 * undoes each of these steps.
 */
#include "calibration/CalibratorDM.h"
#include "calibration/ECal.h"
#include "calibration/FakeECalUnit.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvat {
namespace {

using test::FakeBackend;
using test::FakeUnit;
using test::WriteInfo;

// The program's calibrator with its unit link listening to a fake bus, as start-up wires them.
class CalibratorECalTest : public ::testing::Test {
protected:
    // The module is set up by DataModuleCreate after construction. Every change notice is recorded
    // with its sender, so tests can check how many fired and from whom.
    CalibratorECalTest() {
        calibrator = std::make_unique<TCalibratorModule>();
        calibrator->DataModuleCreate();
        calibrator->OnChange = [this](TObject* sender) { senders.push_back(sender); };
    }

    // Puts a live fake unit with the given serial at device number instance. The link later
    // reports it under the name Ezusb followed by that number.
    std::shared_ptr<FakeUnit> PlugUnit(int instance, std::string_view serial) {
        auto u = std::make_shared<FakeUnit>();
        WriteInfo(*u, serial, 0x0102);
        backend.Devices[instance] = u;
        return u;
    }
    TECal& ECal() { return *calibrator->GetECal(); }

    test::TempDir claims;
    // Device-number claims are kept in the temporary folder, so the InstanceClaim checks below see
    // only this test's claims.
    test::ScopedInstanceClaims claimFolder{claims.Path()};
    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    FakeBackend backend;
    ManualDispatcher ui;
    std::vector<TObject*> senders;
    // Declared last so it is destroyed first, while the backend and dispatcher it subscribed to
    // still exist.
    std::unique_ptr<TCalibratorModule> calibrator;
};

TEST_F(CalibratorECalTest, AUnitPresentAtStartIsConnectedOnceTheLoopRuns) {
    auto unit = PlugUnit(1, "UNIT0042");
    ASSERT_NE(calibrator->GetECal(), nullptr);
    calibrator->ListenForECal(backend, ui);
    EXPECT_TRUE(backend.Opened.empty()) << "start-up itself opens nothing";

    // Running the queue performs the first search that ListenForECal posted, and it connects
    // exactly once.
    ui.RunPending();
    EXPECT_TRUE(ECal().GetLink().Connected);
    EXPECT_EQ(ECal().GetLink().DeviceName, "Ezusb-1");
    EXPECT_EQ(ECal().UnitSerial, "UNIT0042");
    EXPECT_EQ(senders, std::vector<TObject*>{calibrator.get()});
}

TEST_F(CalibratorECalTest, WithoutTheFirstSearchOnlyAChangeFindsTheUnit) {
    PlugUnit(3, "LATE0001");
    // Passing false skips the first search, so the plugged unit stays unseen until a device change
    // is fired.
    calibrator->ListenForECal(backend, ui, false);
    ui.RunPending();
    EXPECT_TRUE(backend.Opened.empty()) << "nothing opened before a device change";
    EXPECT_FALSE(ECal().GetLink().Connected);
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_EQ(ECal().GetLink().DeviceName, "Ezusb-3");
}

TEST_F(CalibratorECalTest, FollowsArrivalAndRemovalBesideTheInstrumentLink) {
    calibrator->ListenForECal(backend, ui);
    // The instrument link listens to the same backend.
    int instrumentNotices = 0;
    auto instrument = backend.SubscribeDeviceChange(ui, [&] { ++instrumentNotices; });
    ui.RunPending(); // the first search finds nothing
    EXPECT_FALSE(ECal().GetLink().Connected);
    EXPECT_TRUE(senders.empty());

    auto unit = PlugUnit(0, "ABCD1234");
    backend.FireDeviceChange();
    EXPECT_FALSE(ECal().GetLink().Connected) << "the search runs on the UI thread, not the backend's";
    ui.RunPending();
    EXPECT_TRUE(ECal().GetLink().Connected);
    EXPECT_EQ(ECal().UnitSerial, "ABCD1234");
    // A fresh claim on device 0 cannot be held while the link holds it. After removal, a fresh
    // claim can be held, so the link released it.
    EXPECT_FALSE(InstanceClaim(0).Held()) << "the unit's device number is claimed";
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(instrumentNotices, 1);

    unit->Alive = false;
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_FALSE(ECal().GetLink().Connected);
    EXPECT_TRUE(InstanceClaim(0).Held());
    EXPECT_EQ(senders, (std::vector<TObject*>{calibrator.get(), calibrator.get()}));
    EXPECT_EQ(instrumentNotices, 2);

    // The instrument link going leaves the unit link listening, and the other way round.
    instrument.Reset();
    // With the instrument subscription reset, this change still reaches the unit link but no
    // longer counts an instrument notice.
    unit->Alive = true;
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_TRUE(ECal().GetLink().Connected);
    EXPECT_EQ(instrumentNotices, 2);
}

TEST_F(CalibratorECalTest, DestroyingTheModuleReleasesTheUnitAndStopsListening) {
    PlugUnit(2, "SN000001");
    calibrator->ListenForECal(backend, ui);
    int instrumentNotices = 0;
    auto instrument = backend.SubscribeDeviceChange(ui, [&] { ++instrumentNotices; });
    ui.RunPending();
    ASSERT_TRUE(ECal().GetLink().Connected);
    ASSERT_EQ(senders.size(), 1u);

    // A change already posted when the module goes finds nothing to run.
    backend.FireDeviceChange();
    // The module goes while a change is still queued. Its claim is released without a change
    // notice, and only the instrument's subscription remains on the backend.
    calibrator.reset();
    EXPECT_EQ(senders.size(), 1u) << "no change event on destruction";
    EXPECT_TRUE(InstanceClaim(2).Held());
    EXPECT_EQ(backend.DeviceChangeListeners(), 1u);
    // Running the queue delivers the pending change to the instrument only. The destroyed module's
    // queued part does nothing.
    ui.RunPending();
    EXPECT_EQ(instrumentNotices, 1);

    instrument.Reset();
    // Once the last listener unsubscribes, the backend has no handler installed.
    EXPECT_FALSE(backend.HasHandler());
}

TEST_F(CalibratorECalTest, ADestroyedModuleDropsItsPendingFirstSearch) {
    PlugUnit(0, "SN000001");
    calibrator->ListenForECal(backend, ui);
    // DataModuleDestroy alone, without deleting the module, removes the link and its subscription,
    // so the queued first search opens nothing.
    calibrator->DataModuleDestroy();
    EXPECT_EQ(calibrator->GetECal(), nullptr);
    ui.RunPending();
    EXPECT_TRUE(backend.Opened.empty());
    EXPECT_EQ(backend.DeviceChangeListeners(), 0u);
    // Without a link, asking to listen does nothing.
    calibrator->ListenForECal(backend, ui);
    EXPECT_EQ(backend.DeviceChangeListeners(), 0u);
}

} // namespace
} // namespace zorvat
