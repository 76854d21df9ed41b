#include "instrument/usb/UsbDevice.h"

#include "instrument/usb/FirmwareLoader.h"
#include "platform/DataFolder.h"

#include <atomic>

namespace zorvat {

namespace {
std::atomic<UsbBackend*> gUsbBackend{nullptr};
}

void UsbDevice::DownloadDspFirmware(const std::string& resourceName) {
    // The built-in images are the instrument maker's and do not ship with this program: only the user's
    // file is sent, whatever the model's resource name.
    (void)resourceName;
    DownloadDspFirmwareFile(*this, DataPath(kDspFirmwareFileName));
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
