// Firmware texts: an Intel-HEX file either fails with the reader's own error or gives data records that
// all fit the 8051's 64 KiB, each on a line of the text; a DSP image text gives bytes or its own error.
#include "FuzzSupport.h"

#include "instrument/usb/FirmwareLoader.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    const std::string_view text = fuzz::Text(data, size);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    try {
        const std::vector<HexRecord> records = ParseIntelHex(text, "fuzz.hex");
        fuzz::Require(!records.empty());
        for (const HexRecord& r : records)
            fuzz::Require(r.Address + r.Bytes.size() <= 0x10000 && r.Line >= 1 && r.Line <= lines);
    } catch (const EFirmwareError&) {
    }
    try {
        fuzz::Require(!ParseDspImage(text, "fuzz.ldr").empty());
    } catch (const EFirmwareError&) {
    }
    return 0;
}
