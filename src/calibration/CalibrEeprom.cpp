// The system calibration in the instrument's EEPROM and in the KT3's factory files. A transfer moves one
// block per dispatcher turn so that the window repaints the progress between blocks; the main window
// refuses input until the transfer ends.
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"
#include "model/NumericUtils.h"
#include "platform/Diagnostics.h"
#include "platform/Dispatcher.h"
#include "platform/LanguageDM.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zorvat {

namespace {

// Diagnostic area tag passed to Diag for every message this file logs.
constexpr std::string_view kArea = "eeprom";
// A stream shorter than its own header holds nothing.
constexpr std::uint32_t kMinStreamSize = 82;
// Width of the date text in the header: reading stops at the first NUL inside it, and writing
// copies at most one byte less, so the zero-filled image always keeps a NUL there.
constexpr std::size_t kDateTextField = 20;
// Stored in the date field instead of a date when the system calibration is missing.
constexpr const char* kFailureText = "Calibration Failure";

// Header field offsets.
constexpr std::size_t kOffVersion = 1;
constexpr std::size_t kOffSerial = 5;
// The temperature is an 8-byte double, so the date field starts at 9 + 8 = 17.
constexpr std::size_t kOffTemperature = 9;
constexpr std::size_t kOffDate = 17;
// The date field spans 17 .. 36, so the four 4-byte extents follow at 37, 41, 45 and 49.
constexpr std::size_t kOffFirstAddress = 37;
constexpr std::size_t kOffFirstSize = 41;
constexpr std::size_t kOffSecondAddress = 45;
constexpr std::size_t kOffSecondSize = 49;

// memcpy reads an unaligned field in host byte order, the same order Put uses to write it.
template <class T> T Get(const std::uint8_t* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <class T> void Put(std::uint8_t* p, std::size_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}

// Reading and writing both use this CRC-32, seeded with zlib's initial value, so a checksum
// written at the end of the image is checked the same way.
std::uint32_t ImageCrc(std::span<const std::uint8_t> bytes) {
    // The image never exceeds the EEPROM window, far below zlib's 32-bit length.
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Null when there is no scanner or it is not connected. Each step asks again, because the
// connection can drop between blocks.
TScanner* ConnectedScanner() {
    TScanner* s = GetScanner();
    return s != nullptr && s->IsConnected() ? s : nullptr;
}

bool Emulated() {
    return Device != nullptr && Device->Emulated;
}

// At least four uppercase hex digits, so 0x1A0 gives "01A0". The 16-byte buffer holds all eight
// digits of any 32-bit address.
std::string HexAddress(std::uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", address);
    return buf;
}

} // namespace

// Goes to the registered handler when there is one, otherwise only to the diagnostic log as a
// warning.
void TCalibratorModule::ShowMessage(const std::string& text) {
    if (OnMessage)
        OnMessage(this, text);
    else
        Diag(kArea, DiagLevel::Warning, text);
}

void TCalibratorModule::SetMainEnabled(bool on) {
    if (MainServices != nullptr)
        MainServices->SetEnabled(on);
}

// ---- Starting and ending a transfer ----

void TCalibratorModule::BeginEeprom(bool writing, TEepromDoneFn done) {
    // Replaces any current transfer without calling its Done callback, so callers abandon or
    // refuse an existing one first. The fresh Id lets steps already posted for an older transfer
    // see that they are stale.
    Eeprom = std::make_unique<TEepromTransfer>();
    Eeprom->Id = ++EepromCount;
    Eeprom->Writing = writing;
    Eeprom->Done = std::move(done);
    SetMainEnabled(false);
    EepromBusy = true;
    EepromOperation = writing ? 1 : 0;
    Progress = 0;
    FireChange();
}

// The transfer is moved out first, so Done can begin a new one without it being destroyed here.
// Status, the busy flag and observers are updated before the main window is enabled again and Done
// runs.
void TCalibratorModule::EndEeprom(TEepromStatus status, bool fireDone) {
    std::unique_ptr<TEepromTransfer> t = std::move(Eeprom);
    LastEepromStatus = status;
    EepromBusy = false;
    FireChange();
    if (fireDone && OnEepromDone)
        OnEepromDone(this);
    SetMainEnabled(true);
    if (t && t->Done)
        t->Done(status);
}

// Unlike EndEeprom, this fires neither FireChange nor OnEepromDone. Only the transfer's own Done
// hears Abandoned.
void TCalibratorModule::AbandonEeprom() {
    if (!Eeprom)
        return;
    std::unique_ptr<TEepromTransfer> t = std::move(Eeprom);
    LastEepromStatus = TEepromStatus::Abandoned;
    EepromBusy = false;
    SetMainEnabled(true);
    if (t->Done)
        t->Done(TEepromStatus::Abandoned);
}

// With no dispatcher, the whole transfer runs here synchronously. Otherwise one step is posted per
// dispatcher turn. The posted step does nothing once the module is destroyed or a transfer with
// another Id has replaced this one.
void TCalibratorModule::RunEepromSteps(std::uint64_t id) {
    if (!HasDispatcher()) {
        // A step returns false when the transfer has ended, and EndEeprom clears Eeprom, so either
        // condition stops the loop.
        while (Eeprom && Eeprom->Id == id && EepromStep()) {
        }
        return;
    }
    GetDispatcher().Post([this, alive = Life.Watch(), id] {
        if (!alive.Lives() || !Eeprom || Eeprom->Id != id)
            return;
        if (EepromStep())
            RunEepromSteps(id);
    });
}

// Precondition: Eeprom is set. Callers check it first.
bool TCalibratorModule::EepromStep() {
    TEepromTransfer& t = *Eeprom;
    return t.Writing ? WriteStep(t) : ReadStep(t);
}

// ---- Reading ----

void TCalibratorModule::ReadEeprom(TEepromDoneFn done) {
    // Needs a real, connected instrument of the KT3 model or later. Otherwise Done hears
    // NotStarted at once and no state changes.
    TScanner* scanner = ConnectedScanner();
    if (Emulated() || Device == nullptr || Device->ModelIndex < kModelKT3 || scanner == nullptr) {
        if (done)
            done(TEepromStatus::NotStarted);
        return;
    }
    if (Eeprom && Eeprom->Writing) {
        // A write owns the EEPROM until it ends; a lost instrument ends it at its next block.
        if (done)
            done(TEepromStatus::Busy);
        return;
    }
    // A new connection reads again: what an older read would still bring is stale.
    AbandonEeprom();
    BeginEeprom(false, std::move(done));
    SerialNumber = 0;
    Temperature = 0;
    CalDateText.clear();
    // Cleared before anything is read, so any failed or refused read leaves no stale system
    // calibration behind.
    ClearSystemCalibration();

    std::uint8_t h[kEepromHeaderSize] = {};
    if (scanner->ReadDeviceMemory(kEepromBase, sizeof h, h) != sizeof h) {
        Diag(kArea, DiagLevel::Warning, "The EEPROM header could not be read");
        EndEeprom(TEepromStatus::ReadFailed, true);
        return;
    }
    // The extents are checked in 64 bits: sizes near 2^32 must not wrap into a small image.
    const std::uint64_t first = Get<std::uint32_t>(h, kOffFirstAddress);
    const std::uint64_t size1 = Get<std::uint32_t>(h, kOffFirstSize);
    const std::uint64_t second = Get<std::uint32_t>(h, kOffSecondAddress);
    const std::uint64_t size2 = Get<std::uint32_t>(h, kOffSecondSize);
    // End is the first byte after the second stream. The 4-byte checksum sits at End and is not
    // part of the image.
    const std::uint64_t end = second + size2;
    // The streams must not overlap, and the checksum must fit below the limit. In 64 bits, second
    // 0x100 with size2 0xFFFFFFF0 gives end 0x1000000F0 and is refused; in 32 bits it would wrap
    // to 0xF0.
    const bool accepted = h[0] == kEepromMarker && first == kEepromFirstStream && size1 > kMinStreamSize &&
                          size2 > kMinStreamSize && first + size1 <= second && end + 4 <= kEepromLimit;
    if (!accepted) {
        Diag(kArea, DiagLevel::Info, "The EEPROM holds no valid system calibration header");
        EndEeprom(TEepromStatus::HeaderRefused, true);
        return;
    }
    // The identity fields are taken only after the header is accepted, so a refused header leaves
    // them cleared.
    SerialNumber = Get<std::uint32_t>(h, kOffSerial);
    // As stored: the version read from the instrument neither clamps nor restarts anything.
    CalVersion = Get<std::int32_t>(h, kOffVersion);
    Temperature = Get<double>(h, kOffTemperature);
    const auto* date = reinterpret_cast<const char*>(h + kOffDate);
    CalDateText.assign(date, ::strnlen(date, kDateTextField));

    TEepromTransfer& t = *Eeprom;
    t.FirstAddress = static_cast<std::uint32_t>(first);
    t.FirstSize = static_cast<std::uint32_t>(size1);
    t.SecondAddress = static_cast<std::uint32_t>(second);
    t.SecondSize = static_cast<std::uint32_t>(size2);
    t.End = static_cast<std::uint32_t>(end);
    // The image covers kEepromBase up to End, zero-filled. An address maps to image offset address
    // − kEepromBase.
    t.Image.assign(t.End - kEepromBase, 0);
    t.Next = kEepromBase;
    RunEepromSteps(t.Id);
}

// Reads one block of at most kEepromBlock bytes per call. It returns true while blocks remain, and
// false once the transfer has ended for any reason.
bool TCalibratorModule::ReadStep(TEepromTransfer& t) {
    TScanner* scanner = ConnectedScanner();
    const std::uint32_t i = t.Next;
    // The last block is shorter: with 1000 image bytes and 256-byte blocks, the fourth read takes
    // 1000 − 768 = 232 bytes.
    const std::uint32_t n = std::min(kEepromBlock, t.End - i);
    // A short read leaves old bytes in the buffer: nothing of this image may be taken.
    if (scanner == nullptr || scanner->ReadDeviceMemory(i, n, t.Image.data() + (i - kEepromBase)) != n) {
        Diag(kArea, DiagLevel::Warning, "EEPROM read failed at 0x" + HexAddress(i));
        EndEeprom(TEepromStatus::ReadFailed, true);
        return false;
    }
    // The percentage counts the bytes before this block. With 1000 bytes the third block, at
    // offset 512, shows 51.
    Progress =
        static_cast<std::int32_t>(static_cast<std::uint64_t>(i - kEepromBase) * 100 / (t.End - kEepromBase));
    t.Next = i + n;
    FireChange();
    if (t.Next < t.End)
        return true;

    // The checksum is read only after the whole image, from the 4 bytes at End.
    std::uint8_t stored[4] = {};
    scanner = ConnectedScanner();
    if (scanner == nullptr || scanner->ReadDeviceMemory(t.End, sizeof stored, stored) != sizeof stored) {
        Diag(kArea, DiagLevel::Warning, "The EEPROM checksum could not be read");
        EndEeprom(TEepromStatus::ReadFailed, true);
        return false;
    }
    if (Get<std::uint32_t>(stored, 0) != ImageCrc(t.Image)) {
        Diag(kArea, DiagLevel::Warning, "The EEPROM image does not match its checksum");
        EndEeprom(TEepromStatus::CrcFailed, true);
        return false;
    }
    // Both streams are copied out of the image by address. The accepted header guarantees they lie
    // inside it.
    const auto image = std::span<const std::uint8_t>(t.Image);
    const std::vector<std::uint8_t> high(image.begin() + (t.FirstAddress - kEepromBase),
                                         image.begin() + (t.FirstAddress - kEepromBase + t.FirstSize));
    const std::vector<std::uint8_t> low(image.begin() + (t.SecondAddress - kEepromBase),
                                        image.begin() + (t.SecondAddress - kEepromBase + t.SecondSize));
    EepromBusy = false;
    FireChange();
    // A refused stream leaves its set empty, as the read cleared it.
    SystemCalHigh->LoadFromStream(high);
    SystemCalLow->LoadFromStream(low);
    EndEeprom(TEepromStatus::Done, true);
    return false;
}

// ---- Writing ----

void TCalibratorModule::WriteEeprom(TEepromDoneFn done) {
    // Unlike reading, there is no model check here, and any current transfer, read or write, gets
    // Busy.
    TScanner* scanner = ConnectedScanner();
    if (Emulated() || scanner == nullptr) {
        if (done)
            done(TEepromStatus::NotStarted);
        return;
    }
    if (Eeprom) {
        if (done)
            done(TEepromStatus::Busy);
        return;
    }
    BeginEeprom(true, std::move(done));

    std::vector<std::uint8_t> high;
    std::vector<std::uint8_t> low;
    SystemCalHigh->SaveToStream(high);
    SystemCalLow->SaveToStream(low);

    // Layout: header, high stream, low stream, then a 4-byte checksum. Zero fill keeps unused
    // header bytes and the date's NUL at 0.
    std::vector<std::uint8_t> image(kEepromHeaderSize + high.size() + low.size() + 4, 0);
    std::uint8_t* h = image.data();
    h[0] = kEepromMarker;
    Put<std::int32_t>(h, kOffVersion, CalVersion);
    Put<std::uint32_t>(h, kOffSerial, SerialNumber);
    // Without a system calibration, the header stores temperature 0 and the failure text in place
    // of a date.
    const bool missing = IsSystemCalMissing();
    Put<double>(h, kOffTemperature, missing ? 0.0 : scanner->GetTemperature());
    const std::string date = missing ? kFailureText : FormatDateTime(NowDateTime());
    std::memcpy(h + kOffDate, date.data(), std::min(date.size(), kDateTextField - 1));
    Put<std::int32_t>(h, kOffFirstAddress, static_cast<std::int32_t>(kEepromFirstStream));
    Put<std::int32_t>(h, kOffFirstSize, static_cast<std::int32_t>(high.size()));
    Put<std::int32_t>(h, kOffSecondAddress, static_cast<std::int32_t>(kEepromFirstStream + high.size()));
    Put<std::int32_t>(h, kOffSecondSize, static_cast<std::int32_t>(low.size()));
    std::copy(high.begin(), high.end(), image.begin() + kEepromHeaderSize);
    std::copy(low.begin(), low.end(),
              image.begin() + static_cast<std::ptrdiff_t>(kEepromHeaderSize + high.size()));
    // The checksum covers everything before it: the header and both streams.
    const std::size_t crcAt = image.size() - 4;
    Put<std::uint32_t>(image.data(), crcAt, ImageCrc(std::span(image).first(crcAt)));

    // The size is checked only after the image is built. This exit also restarts the scanner and,
    // unlike EndEeprom, fires no OnEepromDone.
    if (image.size() + kEepromBase > kEepromLimit) {
        ShowMessage(Translate("Данный не поместятся в EEPROM!"));
        const std::unique_ptr<TEepromTransfer> t = std::move(Eeprom);
        LastEepromStatus = TEepromStatus::TooLarge;
        EepromBusy = false;
        FireChange();
        if (ScannerModule != nullptr)
            ScannerModule->Start(0);
        SetMainEnabled(true);
        if (t->Done)
            t->Done(TEepromStatus::TooLarge);
        return;
    }
    // Unlike a read, End here includes the 4 checksum bytes, so the checksum is written as part of
    // the last block.
    Eeprom->End = static_cast<std::uint32_t>(image.size() + kEepromBase);
    Eeprom->Image = std::move(image);
    Eeprom->Next = kEepromBase;
    RunEepromSteps(Eeprom->Id);
}

// Each block is written, read back and compared. Any failed write, short read-back or mismatch
// ends the transfer with VerifyFailed.
bool TCalibratorModule::WriteStep(TEepromTransfer& t) {
    TScanner* scanner = ConnectedScanner();
    const std::uint32_t a = t.Next;
    const std::uint32_t n = std::min(kEepromBlock, t.End - a);
    const std::uint8_t* block = t.Image.data() + (a - kEepromBase);
    std::vector<std::uint8_t> back(n, 0);
    const bool same = scanner != nullptr && scanner->WriteDeviceMemory(a, n, block) &&
                      scanner->ReadDeviceMemory(a, n, back.data()) == n &&
                      std::equal(back.begin(), back.end(), block);
    if (!same) {
        ShowMessage(Translate("Ошибка! Адрес: 0x") + HexAddress(a));
        // The header may already promise an image whose later blocks were never written.
        ShowMessage(Translate("The system calibration stored in the instrument is no longer valid."));
        EndEeprom(TEepromStatus::VerifyFailed, true);
        return false;
    }
    Progress =
        static_cast<std::int32_t>(static_cast<std::uint64_t>(a - kEepromBase) * 100 / (t.End - kEepromBase));
    t.Next = a + n;
    FireChange();
    if (t.Next < t.End)
        return true;
    EndEeprom(TEepromStatus::Done, true);
    return false;
}

// ---- Factory files ----

void TCalibratorModule::LoadFactoryFiles() {
    // Only for exactly the KT3 model. The file names are appended directly to the program folder.
    if (Device == nullptr || Device->ModelIndex != kModelKT3)
        return;
    const std::string folder = GetProgramFolder();
    SystemCalHigh->LoadFromFile(folder + kFactoryFileHigh);
    SystemCalLow->LoadFromFile(folder + kFactoryFileLow);
}

} // namespace zorvat
