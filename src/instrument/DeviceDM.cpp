/*
 * Describes the instrument model from a fixed five-row table. The constructor checks the row index
 * and copies the row's firmware names, the 32-byte record sizes and the receiver slot numbers into
 * fields, while every other getter reads the row again through Record(). Product texts gain the
 * language module's value prefix unless they are empty, and the identity string joins the prefixed
 * model name with the serial number and both versions.
 */
#include "instrument/DeviceDM.h"

#include "platform/CommandLine.h"
#include "platform/LanguageDM.h"

#include <stdexcept>

namespace zorvat {

namespace {

// The language module's model prefix (a single blank), put in front of the model name and titles;
// the same blank while no language module exists (tests, early start-up).
constexpr std::string_view kLangModelPrefix = " ";

// Read on every call, so a language module created later changes the prefix of every text fetched
// after that.
std::string ModelPrefix() {
    return LangModule != nullptr ? LangModule->ValuePrefix : std::string(kLangModelPrefix);
}

// Bits 0 and 2 (kSlotA and kSlotR) give 0b101 = 5, so HasReceiver(kSlotB) is false even for the
// two rows that carry this mask.
constexpr std::uint8_t kReceiversAR = (1u << kSlotA) | (1u << kSlotR);
constexpr int kRecordSize = 32;

// Empty stays empty, so the first three rows, which carry no texts, yield "" rather than a lone
// prefix.
std::string Prefixed(std::string_view text) {
    return text.empty() ? std::string() : ModelPrefix() + std::string(text);
}

} // namespace

// clang-format off
const std::array<ModelRecord, 5> kModelTable = {{
    {"EZ-USB", kChipVendorId, 0x1031, 0x0000, kChipVendorId, 0x1031, 0x0001, "EZFirmware1031", "DSPFirmware1031",
     0, "", "", "", "", ""},
    {"KT20", kMakerVendorId, 0x6500, 0x0100, kMakerVendorId, 0x6500, 0x0101, "", "DSPFirmwareKT20",
     0, "", "", "", "", ""},
    {"KT70", kMakerVendorId, 0x0009, 0x0100, kMakerVendorId, 0x0009, 0x0101, "", "DSPFirmwareKT70",
     0, "", "", "", "", ""},
    {"KT3", kMakerVendorId, 0x0014, 0x0100, kMakerVendorId, 0x0014, 0x0101, "", "DSPFirmwareLV",
     kReceiversAR, "ZORVAT KT3", "Brenmoor ZORVAT KT3 Vector Reflectometer 85-5400 MHz",
     "ZORVAT KT3 Vector Reflectometer", "1.1", "2.1"},
    {"KT90", kMakerVendorId, 0x0018, 0x0100, kMakerVendorId, 0x0018, 0x0101, "", "DSPFirmwareLV90",
     kReceiversAR, "ZORVAT KT90", "Brenmoor ZORVAT KT90 Vector Reflectometer 85-14000 MHz",
     "ZORVAT KT90 Vector Reflectometer", "1.1", "2.1"},
}};
// clang-format on

TDevice* Device = nullptr;

TDevice::TDevice(int modelIndex) : ModelIndex(modelIndex), Emulated(IsDemoMode()) {
    if (modelIndex < 0 || static_cast<std::size_t>(modelIndex) >= kModelTable.size())
        throw std::invalid_argument("No instrument model " + std::to_string(modelIndex));
    LoadModelRecord();
}

void TDevice::LoadModelRecord() {
    EzFirmwareName = Record().EzFirmwareName;
    DspFirmwareName = Record().DspFirmwareName;
    RequestSize = kRecordSize;
    ReplySize = kRecordSize;
    SlotR = kSlotR;
    SlotA = kSlotA;
    SlotB = kSlotB;
}

bool TDevice::HasReceiver(int slot) const {
    // Checks 0..7 first because the mask has eight bits, and this keeps the shift by the slot
    // number in range.
    return slot >= 0 && slot < 8 && (Record().ReceiverMask & (1u << slot)) != 0;
}

std::string TDevice::GetVendorName() const {
    return "BRENMOOR";
}
std::string TDevice::GetModelName() const {
    return Prefixed(Record().ModelName);
}
std::string TDevice::GetFullTitle() const {
    return Prefixed(Record().FullTitle);
}
std::string TDevice::GetProductTitle() const {
    return Prefixed(Record().ProductTitle);
}
std::string TDevice::GetFirmwareVersion() const {
    return std::string(Record().FirmwareVersion);
}
std::string TDevice::GetHardwareVersion() const {
    return std::string(Record().HardwareVersion);
}

// The hardware version comes before the firmware version. The KT90 with serial 1234 and the blank
// prefix gives "Brenmoor,  ZORVAT KT90, 1234, 2.1/ 1.1".
std::string TDevice::GetIdentity(std::uint32_t serialNumber) const {
    return "Brenmoor, " + GetModelName() + ", " + std::to_string(serialNumber) + ", " + GetHardwareVersion() +
           "/ " + GetFirmwareVersion();
}

} // namespace zorvat
