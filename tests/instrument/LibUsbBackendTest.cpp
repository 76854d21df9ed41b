/*
 * Covers LibUsbBackend behaviour that needs no device: parsing a vendor ID and reading it from the
 * registry, where the user store beats the machine store. It also checks the backend with no
 * vendor ID and with one nothing matches, the sort order of UsbLocation, and the embedded udev
 * rule.
 */
#include "instrument/usb/LibUsbBackend.h"

#include "platform/Registry.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvat {
namespace {

TEST(LibUsbBackend, ParsesVendorIds) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> id;
    } cases[] = {
        {"1209", 0x1209},       {"0x1209", 0x1209},   {"0XbeEF", 0xBEEF},        {" 04b4 ", 0x04B4},
        {"7", 0x0007},          {"", std::nullopt},   {"0x", std::nullopt},      {"12345", std::nullopt},
        {"12g4", std::nullopt}, {"-1", std::nullopt}, {"0x1209x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUsbVendorId(c.text), c.id) << '"' << c.text << '"';
}

TEST(LibUsbBackend, ReadsTheVendorIdFromTheRegistry) {
    const test::TempDir folder;
    const auto machine = folder / "machine.ini";
    const auto user = folder / "user.ini";
    // Points the machine and user registry stores at files in the temporary folder.
    const test::ScopedRegistryPaths paths(machine, user);
    // Neither file exists yet, so no setting is found.
    EXPECT_EQ(ReadUsbVendorIdSetting(), std::nullopt);
    std::ofstream(machine) << "[\\Software\\zorvat]\r\nUsbVendorId=0x1209\r\n";
    EXPECT_EQ(ReadUsbVendorIdSetting(), 0x1209);
    Registry(RegistryRoot::CurrentUser).WriteString("\\Software\\zorvat", kUsbVendorIdValue, "ABCD");
    EXPECT_EQ(ReadUsbVendorIdSetting(), 0xABCD); // the user's value first
}

TEST(LibUsbBackend, WithoutVendorIdNothingMatchesAndItSaysSo) {
    LibUsbBackend backend(std::nullopt);
    EXPECT_TRUE(backend.Enumerate().empty());
    // With no vendor ID, Open refuses even instance 0.
    EXPECT_EQ(backend.Open(0), nullptr);
    EXPECT_NE(backend.ConfigurationProblem().find("UsbVendorId"), std::string::npos);
}

TEST(LibUsbBackend, NoMatchingDevices) {
    // A vendor ID that no device carries: nothing is found on any machine.
    LibUsbBackend backend(0xFFFE);
    EXPECT_TRUE(backend.Enumerate().empty());
    for (int n = 0; n < kUsbInstanceCount; ++n)
        EXPECT_EQ(backend.Open(n), nullptr) << n;
    // Installing and then clearing a handler must work while no device is present.
    backend.SetDeviceChangeHandler([] {});
    backend.SetDeviceChangeHandler({});
}

TEST(LibUsbBackend, InstanceOrderIsBusThenPorts) {
    // Sorting is by bus, then by ports compared element by element, with a prefix first:
    // {1,{2,4}}, {1,{3}}, {1,{3,1}}, {2,{1}}.
    std::vector<UsbLocation> v = {{2, {1}, {}}, {1, {3, 1}, {}}, {1, {3}, {}}, {1, {2, 4}, {}}};
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v[0].Ports, (std::vector<std::uint8_t>{2, 4}));
    EXPECT_EQ(v[1].Ports, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(v[2].Ports, (std::vector<std::uint8_t>{3, 1}));
    EXPECT_EQ(v[3].Bus, 2);
}

TEST(LibUsbBackend, UdevRuleShipsWithTheProgram) {
    const auto rule = FindEmbeddedResource("70-zorvat");
    ASSERT_TRUE(rule.has_value());
    const std::string text(reinterpret_cast<const char*>(rule->data()), rule->size());
    // The udev uaccess tag gives the local logged-in user access to the device node.
    EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos);
}

} // namespace
} // namespace zorvat
