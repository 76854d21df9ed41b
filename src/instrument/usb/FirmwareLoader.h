// Loading an instrument in its boot identity from firmware files the user supplies in the data folder.
//
// DSP: the user's "blackfin.ldr", else a file named after the model's DSP image ("DSPFirmwareLV90", ...).
// Both are text files of one byte per line ("0x" and one or two hexadecimal digits, blank lines skipped),
// sent in chunks of up to 1024 bytes by vendor request 8; only the model's image is followed by the start
// request 10, "blackfin.ldr" starts by itself.
//
// 8051: an Intel-HEX file named after the model's EZ-USB image, written into the 8051's RAM while the
// 8051 is held in reset. The whole file is checked before the device is touched, so that a damaged file
// never leaves the 8051 half written.
#pragma once

#include "instrument/usb/UsbDevice.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

inline constexpr const char* kDspFirmwareFileName = "blackfin.ldr";
inline constexpr std::size_t kDspChunkSize = 1024;

// The bytes of a DSP image text; blank lines are skipped. Throws EFirmwareError naming `fileName` and the
// first line that does not hold a byte, or saying that the image is empty.
std::vector<std::uint8_t> ParseDspImage(std::string_view text,
                                        std::string_view fileName = kDspFirmwareFileName);

// Sends the image in order, chunk offsets as request values and chunk lengths as indexes, and stops at
// the first failed request; with `start`, the start request follows the last chunk.
// Throws EFirmwareError when the image is too large to address (nothing sent) or a request fails (the
// message gives the offset and the library's reason).
void SendDspImage(UsbDevice& device, const std::vector<std::uint8_t>& image, bool start = false);

// Sends the DSP image file at `path` without a start request. Throws EFirmwareMissing when the file is
// missing, EFirmwareError when it is unreadable or does not parse (nothing sent) or a request fails.
void DownloadDspFirmwareFile(UsbDevice& device, const std::string& path);

// "blackfin.ldr" in `folder` when it is there (no start request), else the file `imageName` (start
// request after the last chunk). Throws EFirmwareMissing naming both files and the folder when neither
// is there; nothing is sent then.
void DownloadDspFirmwareFromFolder(UsbDevice& device, const std::string& folder,
                                   const std::string& imageName);

// One data record of an Intel-HEX file, and the line it stood on.
struct HexRecord {
    std::uint16_t Address = 0;
    std::vector<std::uint8_t> Bytes;
    std::size_t Line = 0;

    bool operator==(const HexRecord&) const = default;
};

// The data records of an Intel-HEX text up to its end-of-file record; blank lines are skipped. Throws
// EFirmwareError naming `fileName` and the line when a line's length, address, type, data or checksum
// does not parse, the checksum is wrong, the record is neither data nor end of file, or its data would
// run past the end of the 64 KiB RAM; and when the end-of-file record is missing or no data comes before it.
std::vector<HexRecord> ParseIntelHex(std::string_view text, std::string_view fileName);

// Holds the 8051 in reset, writes every record at its address and releases the reset. Stops at the
// first failed request, leaving the 8051 in reset (its RAM is incomplete), and throws EFirmwareError
// with the library's reason.
void SendAnchorImage(UsbDevice& device, const std::vector<HexRecord>& records, std::string_view fileName);

// Checks the Intel-HEX file `imageName` in `folder` whole, then sends it as above. Throws
// EFirmwareMissing when the model names no file or the file is not there, EFirmwareError when it is
// unreadable or does not parse (nothing sent) or a request fails.
void Download8051FirmwareFromFolder(UsbDevice& device, const std::string& folder,
                                    const std::string& imageName);

} // namespace zorvat
