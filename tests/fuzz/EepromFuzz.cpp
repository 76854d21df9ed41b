// The system calibration image in the EEPROM, read through the scanner's memory requests from an
// instrument whose memory holds the input from the image's base on: the header's extents never reach
// past the EEPROM window or wrap, and a read that is not taken leaves both system sets empty.
#include "FuzzSupport.h"

#include "CalibrationSeal.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace zorvat;

// Memory requests answer from the image; past its end the memory reads 0.
class ImageLink : public test::ScriptedLink {
public:
    std::vector<std::uint8_t> Image;

    std::optional<std::size_t> VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                          std::span<std::uint8_t> buffer) override {
        if (request != usbreq::ReadMemory)
            return ScriptedLink::VendorRead(request, value, index, buffer);
        const std::uint64_t address = value | (static_cast<std::uint64_t>(index) << 16);
        fuzz::Require(address >= kEepromBase && address + buffer.size() <= kEepromLimit + 4);
        for (std::size_t k = 0; k < buffer.size(); ++k) {
            const std::uint64_t at = address - kEepromBase + k;
            buffer[k] = at < Image.size() ? Image[at] : 0;
        }
        return buffer.size();
    }
};

struct Bench : test::ScannerFixture {
    Bench() {
        scanner->SetLinkFactory([this] {
            auto l = std::make_unique<ImageLink>();
            link = l.get();
            image = l.get();
            return l;
        });
        ConnectReady();
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
    }
    ~Bench() override {
        cal.reset();
        module.reset();
    }
    void TestBody() override {}

    void Read(std::vector<std::uint8_t> bytes) {
        image->Image = std::move(bytes);
        link->Vendor.clear();
        TEepromStatus status = TEepromStatus::Abandoned;
        bool done = false;
        cal->ReadEeprom([&](TEepromStatus s) {
            status = s;
            done = true;
        });
        // One block per turn: the window holds at most 64 of them.
        for (int turn = 0; turn < 100 && !done; ++turn)
            dispatcher.RunPending();
        fuzz::Require(done);
        if (status != TEepromStatus::Done)
            fuzz::Require(!cal->SystemCalHigh->HasCalibration() && !cal->SystemCalLow->HasCalibration());
    }

    ImageLink* image = nullptr;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
};

// The image's checksum, and both streams' own, written anew where the header places them.
void Seal(std::vector<std::uint8_t>& image) {
    const std::span<const std::uint8_t> view(image);
    const std::uint64_t first = fuzz::GetAt<std::uint32_t>(view, 37);
    const std::uint64_t size1 = fuzz::GetAt<std::uint32_t>(view, 41);
    const std::uint64_t second = fuzz::GetAt<std::uint32_t>(view, 45);
    const std::uint64_t size2 = fuzz::GetAt<std::uint32_t>(view, 49);
    const std::uint64_t end = second + size2;
    if (first < kEepromBase || second < kEepromBase || end + 4 > kEepromLimit)
        return;
    image.resize(std::max<std::size_t>(image.size(), end + 4 - kEepromBase));
    const auto stream = [&](std::uint64_t at, std::uint64_t length) {
        if (at + length <= end)
            fuzz::SealStream(std::span(image).subspan(at - kEepromBase, length));
    };
    stream(first, size1);
    stream(second, size2);
    fuzz::SealAt(image, end - kEepromBase);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    std::vector<std::uint8_t> image(data, data + size);
    bench.Read(image);
    Seal(image);
    bench.Read(std::move(image));
    return 0;
}
