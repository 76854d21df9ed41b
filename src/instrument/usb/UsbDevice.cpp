#include "instrument/usb/UsbDevice.h"

#include "instrument/usb/FirmwareLoader.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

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

// The backend's one device-change hook shared by any number of listeners. Lock order: Membership, then
// the backend's own handler lock (inside SetDeviceChangeHandler), then Listeners; the backend's thread
// takes only the last two, so installing or removing the hook never waits on a notice that waits on it.
class UsbChangeFanOut : public std::enable_shared_from_this<UsbChangeFanOut> {
public:
    explicit UsbChangeFanOut(UsbBackend& backend) : Backend(&backend) {}

    std::uint64_t Add(Dispatcher& ui, std::function<void()> onChange) {
        std::lock_guard membership(Membership);
        bool first = false;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(ListLock);
            first = Listeners.empty();
            id = ++LastId;
            Listeners.push_back({id, &ui, std::make_shared<std::function<void()>>(std::move(onChange))});
        }
        if (first && Backend != nullptr)
            Backend->SetDeviceChangeHandler([hub = shared_from_this()] { hub->Notify(); });
        return id;
    }

    void Remove(std::uint64_t id) {
        std::lock_guard membership(Membership);
        bool last = false;
        {
            // Waits for a notice going out, so the removed listener gets none after this.
            std::lock_guard lock(ListLock);
            std::erase_if(Listeners, [id](const Listener& l) { return l.Id == id; });
            last = Listeners.empty();
        }
        if (last && Backend != nullptr)
            Backend->SetDeviceChangeHandler({});
    }

    // The backend is going: nothing to unhook from any more.
    void Detach() {
        std::lock_guard membership(Membership);
        Backend = nullptr;
    }

    std::size_t Count() const {
        std::lock_guard lock(ListLock);
        return Listeners.size();
    }

private:
    struct Listener {
        std::uint64_t Id;
        Dispatcher* Ui;
        // Shared with the posted notices, which run only while the listener is still subscribed.
        std::shared_ptr<std::function<void()>> OnChange;
    };

    void Notify() {
        std::lock_guard lock(ListLock);
        for (const Listener& l : Listeners)
            l.Ui->Post([weak = std::weak_ptr(l.OnChange)] {
                if (auto fn = weak.lock())
                    (*fn)();
            });
    }

    std::mutex Membership;
    mutable std::mutex ListLock;
    UsbBackend* Backend; // under Membership
    std::vector<Listener> Listeners;
    std::uint64_t LastId = 0;
};

UsbChangeSubscription::UsbChangeSubscription(UsbChangeSubscription&& other) noexcept
    : Hub(std::move(other.Hub)), Id(std::exchange(other.Id, 0)) {}

UsbChangeSubscription& UsbChangeSubscription::operator=(UsbChangeSubscription&& other) noexcept {
    if (this != &other) {
        Reset();
        Hub = std::move(other.Hub);
        Id = std::exchange(other.Id, 0);
    }
    return *this;
}

void UsbChangeSubscription::Reset() {
    if (auto hub = std::move(Hub))
        hub->Remove(std::exchange(Id, 0));
}

UsbBackend::UsbBackend() : ChangeHub(std::make_shared<UsbChangeFanOut>(*this)) {}

UsbBackend::~UsbBackend() {
    ChangeHub->Detach();
}

UsbChangeSubscription UsbBackend::SubscribeDeviceChange(Dispatcher& ui, std::function<void()> onChange) {
    return UsbChangeSubscription(ChangeHub, ChangeHub->Add(ui, std::move(onChange)));
}

std::size_t UsbBackend::DeviceChangeListeners() const {
    return ChangeHub->Count();
}

UsbBackend* GetUsbBackend() {
    return gUsbBackend.load();
}
void SetUsbBackend(UsbBackend* backend) {
    gUsbBackend.store(backend);
}

} // namespace zorvat
