#include "instrument/usb/FirmwareLoader.h"
#include "platform/TextUtil.h"

#include "platform/FileUtil.h"

#include <algorithm>
#include <filesystem>

namespace zorvat {

namespace {

// "0x" followed by one or two hexadecimal digits, nothing else.
std::optional<std::uint8_t> ParseByteLine(std::string_view line) {
    if (line.size() < 3 || line.size() > 4 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X'))
        return std::nullopt;
    int value = 0;
    for (char c : line.substr(2)) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::vector<std::uint8_t> ParseDspImage(std::string_view text) {
    std::vector<std::uint8_t> image;
    image.reserve(text.size() / 5);
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty())
            continue;
        const auto byte = ParseByteLine(line);
        if (!byte)
            throw EFirmwareError("DSP firmware \"" + std::string(kDspFirmwareFileName) + "\": line " +
                                 std::to_string(lineNumber) +
                                 " is not a byte written as 0x and two hexadecimal digits");
        image.push_back(*byte);
    }
    if (image.empty())
        throw EFirmwareError("DSP firmware \"" + std::string(kDspFirmwareFileName) + "\" holds no data");
    return image;
}

void SendDspImage(UsbDevice& device, const std::vector<std::uint8_t>& image) {
    // The request's value field holds the chunk offset: an image beyond 64 KiB cannot be addressed, and
    // sending its first part would leave the DSP half loaded.
    if (image.size() > 0x10000)
        throw EFirmwareError("DSP firmware is larger than the instrument can take (" +
                             std::to_string(image.size()) + " bytes)");
    for (std::size_t offset = 0; offset < image.size(); offset += kDspChunkSize) {
        const std::size_t length = std::min(kDspChunkSize, image.size() - offset);
        const std::span<const std::uint8_t> chunk(image.data() + offset, length);
        if (!device.VendorOut(usbreq::DspChunk, static_cast<std::uint16_t>(offset),
                              static_cast<std::uint16_t>(length), chunk))
            throw EFirmwareError("DSP firmware download failed at byte " + std::to_string(offset));
    }
}

void DownloadDspFirmwareFile(UsbDevice& device, const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::is_regular_file(path, ec) ? ReadFileBytes(path) : std::nullopt;
    if (!bytes)
        throw EFirmwareError("DSP firmware not found: the instrument needs the file \"" +
                             std::string(kDspFirmwareFileName) + "\" in " +
                             std::filesystem::path(path).parent_path().string());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    SendDspImage(device, ParseDspImage(text));
}

} // namespace zorvat
