#include "instrument/usb/UsbDevice.h"

#include "instrument/usb/FirmwareLoader.h"
#include "platform/DataFolder.h"

#include <atomic>

namespace zorvat {

namespace {
std::atomic<UsbBackend*> gUsbBackend{nullptr};
}

bool UsbDevice::UsbAnchorDownload(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    return VendorOut(usbreq::AnchorLoad, address, 0, bytes);
}

bool UsbDevice::Set8051Reset(std::uint8_t value) {
    const std::uint8_t byte[1] = {value};
    return UsbAnchorDownload(k8051ResetRegister, byte);
}

void UsbDevice::DownloadDspFirmware(const std::string& resourceName) {
    // The maker's images do not ship with this program: the user supplies them as files.
    DownloadDspFirmwareFromFolder(*this, GetDataFolder(), resourceName);
}

void UsbDevice::Download8051Firmware(const std::string& resourceName) {
    Download8051FirmwareFromFolder(*this, GetDataFolder(), resourceName);
}

std::string DescribeUsbOpenFailure(const UsbOpenFailure& failure) {
    std::string text = "Cannot open the instrument \"Ezusb-" + std::to_string(failure.Instance) + "\"";
    if (!failure.Reason.empty())
        text += ": " + failure.Reason;
    switch (failure.Kind) {
    case UsbOpenError::AccessDenied:
        return text + ". The udev rule that lets the user at the seat open it is missing: copy " +
               kUdevRuleFile +
               " to /etc/udev/rules.d/, put the instrument maker's USB vendor ID in place of VVVV, run "
               "\"sudo udevadm control --reload && sudo udevadm trigger\" and plug the instrument in again";
    case UsbOpenError::Busy:
        return text + ". Another program or a kernel driver holds it: close that program and plug the "
                      "instrument in again";
    case UsbOpenError::NotFound:
        return text + ". It went away while it was being opened: plug it in again";
    case UsbOpenError::Other:
        break;
    }
    return text;
}

UsbBackend* GetUsbBackend() {
    return gUsbBackend.load();
}
void SetUsbBackend(UsbBackend* backend) {
    gUsbBackend.store(backend);
}

} // namespace zorvat
