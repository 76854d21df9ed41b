// Loading the instrument's DSP firmware from the user's "blackfin.ldr": a text file of one byte per line
// ("0x" and one or two hexadecimal digits), sent in chunks of up to 1024 bytes by vendor request 8.
#pragma once

#include "instrument/usb/UsbDevice.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

inline constexpr const char* kDspFirmwareFileName = "blackfin.ldr";
inline constexpr std::size_t kDspChunkSize = 1024;

// The bytes of an image text; blank lines are skipped. Throws EFirmwareError naming the first line that
// does not hold a byte, or saying that the image is empty.
std::vector<std::uint8_t> ParseDspImage(std::string_view text);

// Sends the image in order, chunk offsets as request values and chunk lengths as indexes, and stops at
// the first failed request. No start request follows (a file image starts by itself).
// Throws EFirmwareError when the file is missing or unreadable (nothing sent), does not parse (nothing
// sent) or a request fails (the message gives the offset).
void DownloadDspFirmwareFile(UsbDevice& device, const std::string& path);

// Sends an image already in memory as above; throws EFirmwareError when a request fails.
void SendDspImage(UsbDevice& device, const std::vector<std::uint8_t>& image);

} // namespace zorvat
