// Which instrument model the program drives: USB identities, firmware resource names, protocol record
// sizes, receiver slots and the product texts. One instance, reached through the global Device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

inline constexpr int kModelKT3 = 3;
inline constexpr int kModelKT90 = 4;

// Receiver slots of a reply.
inline constexpr int kSlotA = 0;
inline constexpr int kSlotB = 1;
inline constexpr int kSlotR = 2;

// One row of the model table. Texts are empty for models whose texts the program does not know.
struct ModelRecord {
    std::string_view Model;
    // Before the DSP firmware is loaded ...
    std::uint16_t BootVendorId;
    std::uint16_t BootProductId;
    std::uint16_t BootRelease;
    // ... and after.
    std::uint16_t RunVendorId;
    std::uint16_t RunProductId;
    std::uint16_t RunRelease;
    std::string_view EzFirmwareName;
    std::string_view DspFirmwareName;
    // Bit i set: receiver slot i exists.
    std::uint8_t ReceiverMask;
    std::string_view ModelName;
    std::string_view FullTitle;
    std::string_view ProductTitle;
    std::string_view FirmwareVersion;
    std::string_view HardwareVersion;
};

// Stands in the table for the instrument maker's USB vendor ID. The real instrument is matched with the
// ID configured as "UsbVendorId" (MakeTransportModel); the demo-mode emulator reports this one.
inline constexpr std::uint16_t kMakerVendorId = 0x1209;
// The USB chip maker's vendor ID (identity of a blank chip).
inline constexpr std::uint16_t kChipVendorId = 0x0547;

extern const std::array<ModelRecord, 5> kModelTable;

class TDevice {
public:
    // Emulated is copied from the start-up flag "DemoMode". modelIndex: row of the model table (0..4);
    // std::invalid_argument for any other.
    explicit TDevice(int modelIndex = kModelKT90);

    const int ModelIndex;
    const bool Emulated;
    std::string EzFirmwareName;
    std::string DspFirmwareName;
    int RequestSize = 0;
    int ReplySize = 0;
    int SlotR = 0;
    int SlotA = 0;
    int SlotB = 0;

    // Copies the row's firmware names and resets record sizes and receiver slots.
    void LoadModelRecord();

    const ModelRecord& Record() const { return kModelTable[static_cast<std::size_t>(ModelIndex)]; }
    std::uint16_t GetBootVendorId() const { return Record().BootVendorId; }
    std::uint16_t GetBootProductId() const { return Record().BootProductId; }
    std::uint16_t GetBootRelease() const { return Record().BootRelease; }
    std::uint16_t GetRunVendorId() const { return Record().RunVendorId; }
    std::uint16_t GetRunProductId() const { return Record().RunProductId; }
    std::uint16_t GetRunRelease() const { return Record().RunRelease; }

    bool HasReceiver(int slot) const;

    std::string GetVendorName() const;
    std::string GetModelName() const;
    std::string GetFullTitle() const;
    std::string GetProductTitle() const;
    std::string GetFirmwareVersion() const;
    std::string GetHardwareVersion() const;
    // The IEEE 488.2 identification: maker, model, serial number, versions.
    std::string GetIdentity(std::uint32_t serialNumber) const;
};

// Null until the program (or a test) creates the device module.
extern TDevice* Device;

} // namespace zorvat
