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

UsbBackend* GetUsbBackend() {
    return gUsbBackend.load();
}
void SetUsbBackend(UsbBackend* backend) {
    gUsbBackend.store(backend);
}

} // namespace zorvat
