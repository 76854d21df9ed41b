/*
 * Tests the DSP and 8051 firmware loaders through a FakeUsbHandle over a shared FakeUsbDevice.
 * Each test writes a firmware file into a scoped data folder, runs a download on the handle, and
 * then checks the vendor requests the fake recorded. DSP images are text with one hex byte per
 * line, sent as DspChunk requests of up to 1024 bytes, with the offset in Value and the length in
 * Index. The model-named image is followed by a DspStart request, but the kDspFirmwareFileName
 * image is not. 8051 images are Intel HEX records sent by AnchorLoad, bracketed by writes of 1 and
 * then 0 to address 0xE600. Malformed files are refused before any request goes out.
 */
#include "instrument/usb/FirmwareLoader.h"

#include "FakeUsbDevice.h"
#include "platform/DataFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zorvat {
namespace {

using test::FakeUsbDevice;
using test::FakeUsbHandle;

class FirmwareLoaderTest : public ::testing::Test {
protected:
    // ofstream truncates, so each call replaces the file. Loops over cases rely on this.
    void WriteImage(const std::string& text, const std::string& name = kDspFirmwareFileName) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    // Byte i is (i*7) mod 256, written as "0xHH\r\n". Example: i=37 gives 259, which is 0x03, so
    // the line is "0x03". Tests recompute each byte from its absolute offset, so a misplaced chunk
    // is caught.
    static std::string ImageText(std::size_t n) {
        std::string text;
        static const char* hex = "0123456789ABCDEF";
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(i * 7);
            text += "0x";
            text += hex[b >> 4];
            text += hex[b & 15];
            text += "\r\n";
        }
        return text;
    }

    test::ScopedDataFolder folder;
    std::shared_ptr<FakeUsbDevice> fake = std::make_shared<FakeUsbDevice>();
    FakeUsbHandle device{fake};
};

TEST_F(FirmwareLoaderTest, MissingFileSendsNothing) {
    test::ExpectErrorThat<EFirmwareMissing>(
        [&] { device.DownloadDspFirmware("DSPFirmwareLV90"); },
        [&](const EFirmwareMissing& e) {
            // The user hears which files were looked for, and where.
            const std::string text = e.what();
            // rfind(..., 0) == 0 means the text starts with the phrase.
            EXPECT_EQ(text.rfind("DSP firmware not found", 0), 0u) << text;
            EXPECT_NE(text.find("\"blackfin.ldr\""), std::string::npos) << text;
            EXPECT_NE(text.find("\"DSPFirmwareLV90\""), std::string::npos) << text;
            EXPECT_NE(text.find(folder.Path()), std::string::npos) << text;
        });
    EXPECT_TRUE(fake->VendorCalls().empty());
}

TEST_F(FirmwareLoaderTest, BadLinesNameTheirNumberAndSendNothing) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"0x01\n0x02\n0xZZ\n", "line 3 "}, {"0x01\n\n0x1234\n", "line 3 "}, // three digits do not make a byte
        {"0x01\nFF\n", "line 2 "},         {"0x\n", "line 1 "},
        {"0x01\n0x02 junk\n", "line 2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteImage(c.text);
        test::ExpectError<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV90"); }, c.line);
    }
    // A file of blank lines yields no bytes and is an error too.
    WriteImage("\n\n");
    EXPECT_THROW(device.DownloadDspFirmware("DSPFirmwareLV90"), EFirmwareError);
    EXPECT_TRUE(fake->VendorCalls().empty());
}

TEST_F(FirmwareLoaderTest, GoodFileGoesInChunksWithoutStartRequest) {
    // 2500 bytes split into 1024, 1024 and 2500-2048=452. Only the default-named file's content is
    // sent, and no start request follows.
    WriteImage(ImageText(2500));
    WriteImage("0xEE\n", "DSPFirmwareLV90"); // "blackfin.ldr" takes precedence
    device.DownloadDspFirmware("DSPFirmwareLV90");
    const auto calls = fake->VendorCalls();
    ASSERT_EQ(calls.size(), 3u);
    const std::uint16_t offsets[] = {0, 1024, 2048};
    const std::uint16_t lengths[] = {1024, 1024, 452};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[k].Request, usbreq::DspChunk);
        EXPECT_EQ(calls[k].Value, offsets[k]);
        EXPECT_EQ(calls[k].Index, lengths[k]);
        ASSERT_EQ(calls[k].Data.size(), lengths[k]);
        for (std::size_t i = 0; i < lengths[k]; ++i)
            ASSERT_EQ(calls[k].Data[i], static_cast<std::uint8_t>((offsets[k] + i) * 7)) << k << " " << i;
    }
}

TEST_F(FirmwareLoaderTest, ParsesOneOrTwoDigitsAndSkipsBlankLines) {
    // One or two hex digits are accepted, the 0x prefix is case-insensitive, spaces and CR are
    // trimmed, blank lines are skipped, and a last line without a newline is kept.
    EXPECT_EQ(ParseDspImage("0x1\n\n  0xaB \r\n0XFF"), (std::vector<std::uint8_t>{0x01, 0xAB, 0xFF}));
}

TEST_F(FirmwareLoaderTest, FailedRequestStopsTheDownload) {
    // 3000 bytes make chunks at 0, 1024 and 2048. Failing call 1 hits offset 1024, which the error
    // must name. The third chunk is never sent, and the fake still records the failed call, hence
    // 2 calls.
    WriteImage(ImageText(3000));
    fake->FailVendorCall(1);
    test::ExpectError<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV90"); }, "1024");
    EXPECT_EQ(fake->VendorCalls().size(), 2u);
}

TEST_F(FirmwareLoaderTest, ImageBeyondTheOffsetRangeIsRefusedWhole) {
    // 0x10001 bytes would need a chunk at offset 0x10000, which does not fit the 16-bit Value, so
    // nothing is sent. 0x10000 bytes make 64 chunks, the last at 63*1024 = 0xFC00, and
    // SendDspImage adds no start request.
    EXPECT_THROW(SendDspImage(device, std::vector<std::uint8_t>(0x10001)), EFirmwareError);
    EXPECT_TRUE(fake->VendorCalls().empty());
    SendDspImage(device, std::vector<std::uint8_t>(0x10000));
    EXPECT_EQ(fake->VendorCalls().size(), 64u);
    EXPECT_EQ(fake->VendorCalls().back().Value, 0xFC00);
}

// The model's image: 2500 bytes go as 1024, 1024 and 452 at offsets 0, 1024 and 2048, then the start request.
TEST_F(FirmwareLoaderTest, ModelImageGoesInChunksThenStartsTheDsp) {
    // Only the model-named file exists here, so its image is sent and the start request follows.
    WriteImage(ImageText(2500), "DSPFirmwareLV90");
    device.DownloadDspFirmware("DSPFirmwareLV90");
    const auto calls = fake->VendorCalls();
    ASSERT_EQ(calls.size(), 4u);
    const std::uint16_t offsets[] = {0, 1024, 2048};
    const std::uint16_t lengths[] = {1024, 1024, 452};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[k].Request, usbreq::DspChunk);
        EXPECT_EQ(calls[k].Value, offsets[k]);
        EXPECT_EQ(calls[k].Index, lengths[k]);
        ASSERT_EQ(calls[k].Data.size(), lengths[k]);
        for (std::size_t i = 0; i < lengths[k]; ++i)
            ASSERT_EQ(calls[k].Data[i], static_cast<std::uint8_t>((offsets[k] + i) * 7)) << k << " " << i;
    }
    EXPECT_EQ(calls[3].Request, usbreq::DspStart);
    EXPECT_EQ(calls[3].Value, 0);
    EXPECT_EQ(calls[3].Index, 0);
    EXPECT_TRUE(calls[3].Data.empty());
}

TEST_F(FirmwareLoaderTest, FailedChunkOfTheModelImageStopsAndNeverStartsTheDsp) {
    WriteImage(ImageText(2500), "DSPFirmwareLV90");
    // Call 1 is the second chunk. The download stops there, so DspStart is never sent. The error
    // carries both the offset and the library's reason from TransferError.
    fake->FailVendorCall(1);
    fake->TransferError = "Pipe error";
    test::ExpectErrorThat<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV90"); },
                                          [](const EFirmwareError& e) {
                                              EXPECT_EQ(dynamic_cast<const EFirmwareMissing*>(&e), nullptr)
                                                  << "a failed transfer is not a missing file: " << e.what();
                                              const std::string text = e.what();
                                              EXPECT_NE(text.find("1024"), std::string::npos) << text;
                                              EXPECT_NE(text.find("Pipe error"), std::string::npos) << text;
                                          });
    EXPECT_EQ(fake->VendorCalls().size(), 2u);
}

TEST_F(FirmwareLoaderTest, FailedStartRequestIsReported) {
    // 10 bytes fit in one chunk (call 0), so failing call 1 targets the start request.
    WriteImage(ImageText(10), "DSPFirmwareLV90");
    fake->FailVendorCall(1);
    fake->TransferError = "Operation timed out";
    // A start request that failed must not be reported as success.
    test::ExpectError<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV90"); },
                                      "Operation timed out");
}

TEST_F(FirmwareLoaderTest, DamagedModelImageIsNamedAndNothingIsSent) {
    // "0x1G" is not hex. The error names the file in quotes, then the line.
    WriteImage("0x01\n0x1G\n", "DSPFirmwareLV");
    test::ExpectError<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV"); },
                                      "\"DSPFirmwareLV\": line 2 ");
    EXPECT_TRUE(fake->VendorCalls().empty());
}

// ---- 8051 firmware ----

// One Intel-HEX line with its checksum.
std::string HexLine(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    static const char* hex = "0123456789ABCDEF";
    // A record is the byte count, address high, address low, type, data, then a checksum. The
    // checksum is the two's complement of the low byte of the sum, so all bytes sum to 0 mod 256.
    // Example: the EOF record 00 00 00 01 sums to 1, giving checksum 0xFF.
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string line = ":";
    for (auto b : bytes) {
        line += hex[b >> 4];
        line += hex[b & 15];
    }
    return line;
}

const char* const kEof = ":00000001FF";

TEST(IntelHex, LineHelperAgreesWithAKnownRecord) {
    // Also checks that an empty type-1 record reproduces kEof.
    EXPECT_EQ(HexLine(0x0100, 0,
                      {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2,
                       0x19, 0x01}),
              ":10010000214601360121470136007EFE09D2190140");
    EXPECT_EQ(HexLine(0, 1, {}), kEof);
}

class Firmware8051Test : public FirmwareLoaderTest {
protected:
    static constexpr const char* kName = "EZFirmware1031";
    // Every line, including the last, ends in CRLF.
    void WriteHex(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines)
            text += l + "\r\n";
        WriteImage(text, kName);
    }
    // The 8051 is written by vendor request 0xA0 only: (address, bytes) of each call.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> Writes() const {
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> out;
        for (const auto& c : fake->VendorCalls()) {
            EXPECT_EQ(c.Request, usbreq::AnchorLoad);
            EXPECT_EQ(c.Index, 0);
            out.emplace_back(c.Value, c.Data);
        }
        return out;
    }
    using Table = std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>;
};

TEST_F(Firmware8051Test, RecordsGoToTheirAddressesBetweenResetHoldAndRelease) {
    // The blank second line is skipped, and text after the end record is ignored. The expected
    // order is hold reset (0xE600 gets 1), each record in file order, then release (0xE600 gets
    // 0).
    WriteHex({HexLine(0x0000, 0, {0x02, 0x01, 0x00}), "", HexLine(0x0100, 0, {0x90, 0x7F, 0x92, 0x74, 0x01}),
              HexLine(0x1F00, 0, {0xAA}), kEof,
              "trailing text after the end record is not part of the image"});
    device.Download8051Firmware(kName);
    EXPECT_EQ(Writes(), (Table{{0xE600, {1}},
                               {0x0000, {0x02, 0x01, 0x00}},
                               {0x0100, {0x90, 0x7F, 0x92, 0x74, 0x01}},
                               {0x1F00, {0xAA}},
                               {0xE600, {0}}}));
}

TEST_F(Firmware8051Test, DamagedFileIsRefusedWithItsLineBeforeAnythingIsSent) {
    const std::string good = HexLine(0x0000, 0, {0x01, 0x02});
    std::string badSum = HexLine(0x0010, 0, {0x03, 0x04});
    // Flips the last checksum digit so the sum no longer comes to zero.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string shortLine = HexLine(0x0020, 0, {0x05, 0x06, 0x07});
    // Removes the two hex digits just before the checksum, so one data byte is gone while the
    // count still says 3.
    shortLine.erase(shortLine.size() - 4, 2); // one data byte lost
    const struct {
        const char* what;
        std::vector<std::string> lines;
        const char* named;
    } cases[] = {
        {"wrong checksum on line 3", {good, good, badSum, kEof}, "line 3 "},
        {"length not as counted", {good, shortLine, kEof}, "line 2 "},
        {"not hexadecimal", {good, ":02000000G10200", kEof}, "line 2 "},
        {"no colon", {"02000000010200FB", kEof}, "line 1 "},
        {"odd digit count", {good, ":0100000001FE0", kEof}, "line 2 "},
        {"extended address record", {HexLine(0, 4, {0x00, 0x01}), good, kEof}, "line 1 "},
        {"start address record", {good, HexLine(0, 3, {0, 0, 0, 0}), kEof}, "line 2 "},
        {"past the end of memory", {HexLine(0xFFFF, 0, {0x01, 0x02}), kEof}, "line 1 "},
        {"no end record", {good, good}, "line 2 "},
        {"no data", {kEof}, "no data"},
    };
    // Each case rewrites the file. VendorCalls accumulates across cases, so one leaked request
    // would fail every later case too. Each error must name both the line and the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHex(c.lines);
        test::ExpectError<EFirmwareError>([&] { device.Download8051Firmware(kName); }, {c.named, kName});
        EXPECT_TRUE(fake->VendorCalls().empty()) << c.what;
    }
}

TEST_F(Firmware8051Test, FailedTransferStopsWithTheLibrarysReasonAndKeepsTheResetHeld) {
    WriteHex({HexLine(0x0000, 0, {1}), HexLine(0x0010, 0, {2}), HexLine(0x0020, 0, {3}), kEof});
    fake->TransferError = "Input/Output Error";
    fake->FailVendorCall(2); // the second record
    test::ExpectError<EFirmwareError>([&] { device.Download8051Firmware(kName); },
                                      {"0x0010", "line 2", "Input/Output Error"});
    // No release: a partly written 8051 must not run.
    EXPECT_EQ(Writes(), (Table{{0xE600, {1}}, {0x0000, {1}}, {0x0010, {2}}}));
}

TEST_F(Firmware8051Test, ResetThatCannotBeHeldSendsNoRecord) {
    WriteHex({HexLine(0x0000, 0, {1}), kEof});
    // Call 0 is the reset hold. After it fails, only that call is recorded.
    fake->FailVendorCall(0);
    EXPECT_THROW(device.Download8051Firmware(kName), EFirmwareError);
    EXPECT_EQ(fake->VendorCalls().size(), 1u);
}

TEST_F(Firmware8051Test, MissingFileOrNameIsSaidAndNothingIsSent) {
    test::ExpectError<EFirmwareMissing>([&] { device.Download8051Firmware(kName); },
                                        {"\"EZFirmware1031\"", folder.Path()});
    // Models whose table row names no image.
    EXPECT_THROW(device.Download8051Firmware(""), EFirmwareMissing);
    EXPECT_TRUE(fake->VendorCalls().empty());
}

} // namespace
} // namespace zorvat
