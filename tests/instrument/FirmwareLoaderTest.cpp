#include "instrument/usb/FirmwareLoader.h"

#include "FakeUsbDevice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvat {
namespace {

using test::FakeUsbDevice;
using test::FakeUsbHandle;

class FirmwareLoaderTest : public ::testing::Test {
protected:
    void WriteImage(const std::string& text) {
        std::ofstream(folder / kDspFirmwareFileName, std::ios::binary) << text;
    }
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
    test::ExpectErrorThat<EFirmwareError>(
        [&] { device.DownloadDspFirmware("DSPFirmwareLV90"); },
        [&](const EFirmwareError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("DSP firmware not found", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(folder.Path()), std::string::npos) << e.what();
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
    WriteImage("\n\n");
    EXPECT_THROW(device.DownloadDspFirmware("DSPFirmwareLV90"), EFirmwareError);
    EXPECT_TRUE(fake->VendorCalls().empty());
}

TEST_F(FirmwareLoaderTest, GoodFileGoesInChunksWithoutStartRequest) {
    WriteImage(ImageText(2500));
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
    EXPECT_EQ(ParseDspImage("0x1\n\n  0xaB \r\n0XFF"), (std::vector<std::uint8_t>{0x01, 0xAB, 0xFF}));
}

TEST_F(FirmwareLoaderTest, FailedRequestStopsTheDownload) {
    WriteImage(ImageText(3000));
    fake->FailVendorCall(1);
    test::ExpectError<EFirmwareError>([&] { device.DownloadDspFirmware("DSPFirmwareLV90"); }, "1024");
    EXPECT_EQ(fake->VendorCalls().size(), 2u);
}

TEST_F(FirmwareLoaderTest, ImageBeyondTheOffsetRangeIsRefusedWhole) {
    EXPECT_THROW(SendDspImage(device, std::vector<std::uint8_t>(0x10001)), EFirmwareError);
    EXPECT_TRUE(fake->VendorCalls().empty());
    SendDspImage(device, std::vector<std::uint8_t>(0x10000));
    EXPECT_EQ(fake->VendorCalls().size(), 64u);
    EXPECT_EQ(fake->VendorCalls().back().Value, 0xFC00);
}

} // namespace
} // namespace zorvat
