/*
 * Loads the instrument's two firmware images. A DSP image is a text file of one byte per line,
 * sent in chunks by vendor request and then, when asked, started. An 8051 image is an Intel-HEX
 * file whose data records are written while the 8051 is held in reset, which is released
 * afterwards. Each file is read and parsed in full before the first transfer, so a malformed file
 * sends nothing. A missing file throws EFirmwareMissing. Any other failure throws EFirmwareError
 * naming the file, line, offset or address, with the USB library's reason when one is known.
 */
#include "instrument/usb/FirmwareLoader.h"
#include "platform/TextUtil.h"

#include "platform/FileUtil.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace zorvat {

namespace {

// "0x" followed by one or two hexadecimal digits, nothing else.
std::optional<std::uint8_t> ParseByteLine(std::string_view line) {
    // A length of 3 or 4 allows one or two digits, so "0x5" gives 5, "0xFF" gives 255, and "0x100"
    // is refused before it could overflow a byte.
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

std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// ": " and the library's reason for the last failed request, or nothing when it is not known.
std::string ReasonOf(const UsbDevice& device) {
    const std::string reason = device.LastTransferError();
    return reason.empty() ? std::string() : ": " + reason;
}

std::string Hex4(unsigned value) {
    static const char* digits = "0123456789ABCDEF";
    std::string text = "0x0000";
    for (int k = 0; k < 4; ++k)
        text[5 - k] = digits[(value >> (4 * k)) & 15];
    return text;
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload makes an inaccessible path read as no file instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// The file's text; EFirmwareError when it cannot be read.
std::string ReadText(const std::filesystem::path& path, std::string_view what) {
    const auto bytes = ReadFileBytes(path.string());
    if (!bytes)
        throw EFirmwareError(std::string(what) + " " + Quoted(path.filename().string()) + " cannot be read");
    return std::string(bytes->begin(), bytes->end());
}

// Calls `line(number, text)` for every line of `text` that is not blank, trimmed of blanks.
template <class F> void ForEachLine(std::string_view text, F&& line) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Blank lines are counted too, so the numbers in messages match the file's own lines.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view current = TrimBlanks(text.substr(0, end));
        // A last line without a newline is still handled, and a final newline does not yield an
        // extra empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!current.empty() && !line(lineNumber, current))
            return;
    }
}

} // namespace

std::vector<std::uint8_t> ParseDspImage(std::string_view text, std::string_view fileName) {
    std::vector<std::uint8_t> image;
    // Each "0xHH" line with its newline is five characters, so this reserves roughly the final
    // size.
    image.reserve(text.size() / 5);
    ForEachLine(text, [&](std::size_t lineNumber, std::string_view line) {
        const auto byte = ParseByteLine(line);
        if (!byte)
            throw EFirmwareError("DSP firmware " + Quoted(fileName) + ": line " + std::to_string(lineNumber) +
                                 " is not a byte written as 0x and two hexadecimal digits");
        image.push_back(*byte);
        return true;
    });
    // A file of blank lines only ends here.
    if (image.empty())
        throw EFirmwareError("DSP firmware " + Quoted(fileName) + " holds no data");
    return image;
}

void SendDspImage(UsbDevice& device, const std::vector<std::uint8_t>& image, bool start) {
    // The request's value field holds the chunk offset: an image beyond 64 KiB cannot be addressed, and
    // sending its first part would leave the DSP half loaded.
    if (image.size() > 0x10000)
        throw EFirmwareError("DSP firmware is larger than the instrument can take (" +
                             std::to_string(image.size()) + " bytes)");
    // The offset is below the size and the size is at most 0x10000, so every offset fits the
    // 16-bit value field. The last chunk is whatever remains, shorter than kDspChunkSize.
    for (std::size_t offset = 0; offset < image.size(); offset += kDspChunkSize) {
        const std::size_t length = std::min(kDspChunkSize, image.size() - offset);
        const std::span<const std::uint8_t> chunk(image.data() + offset, length);
        if (!device.VendorOut(usbreq::DspChunk, static_cast<std::uint16_t>(offset),
                              static_cast<std::uint16_t>(length), chunk))
            throw EFirmwareError("DSP firmware download failed at byte " + std::to_string(offset) +
                                 ReasonOf(device));
    }
    if (start && !device.VendorOut(usbreq::DspStart, 0, 0, {}))
        throw EFirmwareError("The DSP firmware was sent but the DSP could not be started" + ReasonOf(device));
}

void DownloadDspFirmwareFile(UsbDevice& device, const std::string& path) {
    const std::filesystem::path file(path);
    if (!IsFile(file))
        throw EFirmwareMissing("DSP firmware not found: the instrument needs the file " +
                               Quoted(kDspFirmwareFileName) + " in " + file.parent_path().string());
    // Parsing the whole file before SendDspImage means a bad line stops the download before any
    // byte reaches the device.
    SendDspImage(device, ParseDspImage(ReadText(file, "DSP firmware"), file.filename().string()));
}

void DownloadDspFirmwareFromFolder(UsbDevice& device, const std::string& folder,
                                   const std::string& imageName) {
    const std::filesystem::path dir(folder);
    // The standard file wins whenever it exists. It is also used when no model image is named, so
    // the missing-file message then names it alone.
    if (IsFile(dir / kDspFirmwareFileName) || imageName.empty()) {
        DownloadDspFirmwareFile(device, (dir / kDspFirmwareFileName).string());
        return;
    }
    const std::filesystem::path image = dir / imageName;
    if (!IsFile(image))
        throw EFirmwareMissing("DSP firmware not found: the instrument needs the file " +
                               Quoted(kDspFirmwareFileName) + " or " + Quoted(imageName) + " in " + folder);
    // The model's image is sent under its own name and is always started.
    SendDspImage(device, ParseDspImage(ReadText(image, "DSP firmware"), imageName), true);
}

std::vector<HexRecord> ParseIntelHex(std::string_view text, std::string_view fileName) {
    std::vector<HexRecord> records;
    bool ended = false;
    std::size_t lastLine = 0;
    ForEachLine(text, [&](std::size_t lineNumber, std::string_view line) {
        lastLine = lineNumber;
        const auto refuse = [&](const std::string& why) {
            throw EFirmwareError("8051 firmware " + Quoted(fileName) + ": line " +
                                 std::to_string(lineNumber) + " " + why);
        };
        // ForEachLine passes only non-blank trimmed lines, so line[0] exists.
        if (line[0] != ':')
            refuse("does not start with ':'");
        const std::string_view digits = line.substr(1);
        if (digits.size() % 2 != 0)
            refuse("has an odd number of hexadecimal digits");
        std::vector<std::uint8_t> bytes;
        bytes.reserve(digits.size() / 2);
        for (std::size_t k = 0; k < digits.size(); k += 2) {
            const int hi = HexDigit(digits[k]);
            const int lo = HexDigit(digits[k + 1]);
            if (hi < 0 || lo < 0)
                refuse("holds a character that is not a hexadecimal digit");
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        // Length, two address bytes, type, data, checksum.
        if (bytes.size() < 5 || bytes.size() != 5u + bytes[0])
            refuse("is not as long as its byte count says");
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        if ((sum & 0xFF) != 0)
            refuse("has a wrong checksum");
        const std::size_t length = bytes[0];
        const auto address = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
        switch (bytes[3]) {
        case 0x00:
            // The sum is computed in int, so address 0xFFFF with 2 bytes gives 0x10001 and is
            // refused rather than wrapping.
            if (address + length > 0x10000)
                refuse("runs past the end of the 8051's memory");
            records.push_back(
                {address, {bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(length)}, lineNumber});
            return true;
        case 0x01:
            ended = true;
            // Lines after the end record are never parsed, even if malformed.
            return false; // what follows the end record is not part of the image
        default:
            refuse("is a record of type " + std::to_string(bytes[3]) +
                   ", but only data and end-of-file records can be loaded");
        }
        // refuse always throws, so this return only gives the lambda a bool on every path.
        return false;
    });
    // A file cut off before its end record is refused even if every line read was valid.
    if (!ended)
        throw EFirmwareError("8051 firmware " + Quoted(fileName) + " ends at line " +
                             std::to_string(lastLine) +
                             " without an end-of-file record: the file is incomplete");
    if (records.empty())
        throw EFirmwareError("8051 firmware " + Quoted(fileName) + " holds no data");
    return records;
}

void SendAnchorImage(UsbDevice& device, const std::vector<HexRecord>& records, std::string_view fileName) {
    // The 8051 is held in reset before the first write, and the records go in file order.
    if (!device.Set8051Reset(1))
        throw EFirmwareError("8051 firmware: the 8051 could not be held in reset" + ReasonOf(device));
    for (const HexRecord& r : records)
        if (!device.UsbAnchorDownload(r.Address, r.Bytes))
            // The 8051 stays in reset: running a partly written program could do anything.
            throw EFirmwareError("8051 firmware download failed at address " + Hex4(r.Address) + " (line " +
                                 std::to_string(r.Line) + " of " + Quoted(fileName) + ")" + ReasonOf(device));
    if (!device.Set8051Reset(0))
        throw EFirmwareError("8051 firmware was written but the 8051 could not be released from reset" +
                             ReasonOf(device));
}

void Download8051FirmwareFromFolder(UsbDevice& device, const std::string& folder,
                                    const std::string& imageName) {
    // With no image name there is no file to look for, so this is reported as missing firmware.
    if (imageName.empty())
        throw EFirmwareMissing(
            "This instrument needs 8051 firmware, but no firmware file is known for its model");
    const std::filesystem::path file = std::filesystem::path(folder) / imageName;
    if (!IsFile(file))
        throw EFirmwareMissing("8051 firmware not found: the instrument needs the Intel-HEX file " +
                               Quoted(imageName) + " in " + folder);
    SendAnchorImage(device, ParseIntelHex(ReadText(file, "8051 firmware"), imageName), imageName);
}

} // namespace zorvat
