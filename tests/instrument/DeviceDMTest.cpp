/*
 * Tests for the device description: the model table behind each model index, the product texts and
 * identity string built from it, and the demo flag that each new device takes from the startup
 * flags. Every test runs under a fixture that puts the startup flags back afterwards, because the
 * command-line test changes them globally.
 */
#include "instrument/DeviceDM.h"

#include "platform/CommandLine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvat {
namespace {

// The tests change the flags as the command line would; the defaults come back afterwards.
class DeviceDM : public ::testing::Test {
protected:
    // Saves the flags on construction and restores them on teardown, so a test that turns demo
    // mode on cannot leak it into the next one.
    test::ScopedStartupFlags flags{StartupFlags{}};
};

TEST_F(DeviceDM, DefaultsToTheKT90AndTakesDemoModeFromTheCommandLine) {
    // Clears any demo flag so the first device is built as a real, non-emulated one; each device
    // reads the flags when it is constructed.
    SetStartupFlags({});
    const TDevice device;
    EXPECT_EQ(device.ModelIndex, kModelKT90);
    EXPECT_FALSE(device.Emulated);
    // The demo flag comes only from this command-line word; the device built before the parse
    // keeps its own value, so a fresh device is needed to see it.
    ParseCommandLine("zorvat DemoMode");
    EXPECT_TRUE(TDevice().Emulated);
}

TEST_F(DeviceDM, ModelTableRows) {
    const struct {
        int index;
        std::uint16_t bootVid, bootPid, bootRelease, runVid, runPid, runRelease;
        const char* ez;
        const char* dsp;
    } rows[] = {
        {0, kChipVendorId, 0x1031, 0x0000, kChipVendorId, 0x1031, 0x0001, "EZFirmware1031",
         "DSPFirmware1031"},
        {1, kMakerVendorId, 0x6500, 0x0100, kMakerVendorId, 0x6500, 0x0101, "", "DSPFirmwareKT20"},
        {2, kMakerVendorId, 0x0009, 0x0100, kMakerVendorId, 0x0009, 0x0101, "", "DSPFirmwareKT70"},
        {3, kMakerVendorId, 0x0014, 0x0100, kMakerVendorId, 0x0014, 0x0101, "", "DSPFirmwareLV"},
        {4, kMakerVendorId, 0x0018, 0x0100, kMakerVendorId, 0x0018, 0x0101, "", "DSPFirmwareLV90"},
    };
    // Each row is checked twice, with demo mode off and on, to show that emulation changes only
    // the device's demo flag and none of its identities or firmware names.
    for (const auto& r : rows) {
        SCOPED_TRACE("model index " + std::to_string(r.index));
        // Demo mode answers from the same table.
        for (bool demo : {false, true}) {
            SetStartupFlags({.demo = demo});
            const TDevice d(r.index);
            EXPECT_EQ(d.Emulated, demo);
            EXPECT_EQ(d.GetBootVendorId(), r.bootVid);
            EXPECT_EQ(d.GetBootProductId(), r.bootPid);
            EXPECT_EQ(d.GetBootRelease(), r.bootRelease);
            EXPECT_EQ(d.GetRunVendorId(), r.runVid);
            EXPECT_EQ(d.GetRunProductId(), r.runPid);
            EXPECT_EQ(d.GetRunRelease(), r.runRelease);
            EXPECT_EQ(d.EzFirmwareName, r.ez);
            EXPECT_EQ(d.DspFirmwareName, r.dsp);
            // These fields are the same for every model: 32-byte requests and replies, and the R,
            // A and B receivers at slots 2, 0 and 1.
            EXPECT_EQ(d.RequestSize, 32);
            EXPECT_EQ(d.ReplySize, 32);
            EXPECT_EQ(d.SlotR, 2);
            EXPECT_EQ(d.SlotA, 0);
            EXPECT_EQ(d.SlotB, 1);
        }
    }
}

TEST_F(DeviceDM, RejectsAModelOutsideTheTable) {
    // Valid indices run from 0 to 4, so one past each end must throw rather than read outside the
    // table.
    EXPECT_THROW(TDevice(5), std::invalid_argument);
    EXPECT_THROW(TDevice(-1), std::invalid_argument);
}

TEST_F(DeviceDM, OnlyTheAAndRReceiversExist) {
    const struct {
        int model;
        int slot;
        bool expected;
    } cases[] = {
        {3, 0, true},  {3, 1, false}, {3, 2, true},  {3, 3, false}, {3, -1, false},
        {4, 0, true},  {4, 1, false}, {4, 2, true},  {4, 3, false}, {4, 100, false},
        {0, 0, false}, {1, 2, false}, {2, 0, false},
    };
    // Only models 3 and 4 have receivers, and only at slots 0 and 2; any other slot, including
    // negative and far-out ones, and every slot of models 0 to 2, must report false.
    for (const auto& c : cases)
        EXPECT_EQ(TDevice(c.model).HasReceiver(c.slot), c.expected)
            << "model " << c.model << " slot " << c.slot;
}

TEST_F(DeviceDM, ProductTexts) {
    const struct {
        int model;
        const char* modelName;
        const char* fullTitle;
        const char* productTitle;
        const char* firmware;
        const char* hardware;
    } cases[] = {
        {3, " ZORVAT KT3", " Brenmoor ZORVAT KT3 Vector Reflectometer 85-5400 MHz",
         " ZORVAT KT3 Vector Reflectometer", "1.1", "2.1"},
        {4, " ZORVAT KT90", " Brenmoor ZORVAT KT90 Vector Reflectometer 85-14000 MHz",
         " ZORVAT KT90 Vector Reflectometer", "1.1", "2.1"},
        {0, "", "", "", "", ""},
        {2, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("model index " + std::to_string(c.model));
        const TDevice d(c.model);
        // The vendor name is the same for every model, even those whose other texts are empty.
        EXPECT_EQ(d.GetVendorName(), "BRENMOOR");
        EXPECT_EQ(d.GetModelName(), c.modelName);
        EXPECT_EQ(d.GetFullTitle(), c.fullTitle);
        EXPECT_EQ(d.GetProductTitle(), c.productTitle);
        EXPECT_EQ(d.GetFirmwareVersion(), c.firmware);
        EXPECT_EQ(d.GetHardwareVersion(), c.hardware);
    }
}

TEST_F(DeviceDM, IdentityHasFourCommaSeparatedFields) {
    // The leading space of the model name is kept, which is why two spaces follow the first comma;
    // the serial is printed as an unsigned decimal up to the 32-bit maximum.
    EXPECT_EQ(TDevice(kModelKT90).GetIdentity(1234), "Brenmoor,  ZORVAT KT90, 1234, 2.1/ 1.1");
    EXPECT_EQ(TDevice(kModelKT3).GetIdentity(4294967295u), "Brenmoor,  ZORVAT KT3, 4294967295, 2.1/ 1.1");
}

TEST_F(DeviceDM, GlobalDeviceIsNullUntilCreated) {
    // No test here assigns the global device, so it must still be null.
    EXPECT_EQ(Device, nullptr);
}

} // namespace
} // namespace zorvat
