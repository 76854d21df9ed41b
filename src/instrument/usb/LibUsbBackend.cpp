/*
 * Finds the maker's instruments among attached USB devices by vendor ID and orders them by bus and
 * port path, so instance n is the n-th of that list. Open then claims the first interface that has
 * bulk endpoints in both directions. Control transfers run synchronously with a 5 s limit. Bulk
 * transfers are submitted asynchronously, and the caller waits on a condition variable until the
 * backend's event thread, which runs libusb event handling in 200 ms slices, delivers the
 * completion. Without hotplug that same thread re-enumerates once a second and calls the change
 * handler when the list differs.
 */
#include "instrument/usb/LibUsbBackend.h"
#include "platform/TextUtil.h"

#include "platform/Registry.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>

namespace zorvat {

namespace {

// Used for every control transfer; bulk transfers have no limit and end only by completion, cancel
// or device failure.
constexpr unsigned kControlTimeoutMs = 5000;
// Request types of the control transfers (the libusb enumerators are of different enum types).
constexpr auto kStandardIn = static_cast<std::uint8_t>(0x80 | 0x00 | 0x00);
// Bit 0x80 is the IN direction, 0x40 the vendor type and the low bits the device recipient, so
// vendor OUT is 0x40 and vendor IN is 0xC0.
constexpr auto kVendorOut = static_cast<std::uint8_t>(0x00 | 0x40 | 0x00);
constexpr auto kVendorIn = static_cast<std::uint8_t>(0x80 | 0x40 | 0x00);
// Only used when no hotplug callback is registered.
constexpr auto kPollInterval = std::chrono::seconds(1);

// One device opened with its interface claimed. Bulk transfers run asynchronously so that AbortPipe can
// cancel them; the backend's event thread completes them.
class LibUsbDevice : public UsbDevice {
public:
    LibUsbDevice(libusb_device_handle* handle, int interfaceNumber, std::uint8_t inEndpoint,
                 std::uint8_t outEndpoint)
        : Handle(handle), Interface(interfaceNumber), InEndpoint(inEndpoint), OutEndpoint(outEndpoint) {}

    ~LibUsbDevice() override {
        libusb_release_interface(Handle, Interface);
        libusb_close(Handle);
    }

    std::optional<UsbIdentity> ReadIdentity() override {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(libusb_get_device(Handle), &d) != 0)
            return std::nullopt;
        return UsbIdentity{d.idVendor, d.idProduct, d.bcdDevice};
    }

    bool IsAlive() override {
        // GET_STATUS of the device: answered by every device that is still there.
        std::uint8_t status[2] = {};
        // Only a full two-byte reply counts as alive; a negative error code or a short reply
        // counts as gone.
        return libusb_control_transfer(Handle, kStandardIn, LIBUSB_REQUEST_GET_STATUS, 0, 0, status, 2,
                                       kControlTimeoutMs) == 2;
    }

    std::optional<std::size_t> BulkRead(std::span<std::uint8_t> buffer) override {
        return Transfer(In, InEndpoint, buffer.data(), buffer.size());
    }

    bool BulkWrite(std::span<const std::uint8_t> bytes) override {
        // libusb takes a writable pointer for both directions; an OUT transfer only reads it.
        auto* data = const_cast<std::uint8_t*>(bytes.data());
        // A write counts only when every byte went out, so a partial or cancelled write gives
        // false.
        const auto n = Transfer(Out, OutEndpoint, data, bytes.size());
        return n && *n == bytes.size();
    }

    // Cancels only a transfer that is submitted and not yet completed, and does nothing when none
    // is pending. Transfer sets and clears Pending under the same mutex, so the transfer cannot be
    // freed during the cancel. The waiting Transfer then wakes through Completed.
    void AbortPipe(UsbPipe pipe) override {
        PipeState& p = pipe == UsbPipe::BulkIn ? In : Out;
        std::lock_guard lock(p.Mutex);
        if (p.Pending && !p.Done)
            libusb_cancel_transfer(p.Pending);
    }

    bool VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   std::span<const std::uint8_t> data) override {
        // wLength is 16 bits. Larger data is refused without any transfer, and LastTransferError
        // keeps its earlier text.
        if (data.size() > 0xFFFF)
            return false;
        const int n = libusb_control_transfer(Handle, kVendorOut, request, value, index,
                                              const_cast<std::uint8_t*>(data.data()),
                                              static_cast<std::uint16_t>(data.size()), kControlTimeoutMs);
        // A negative result is a libusb error code; its text is kept for LastTransferError.
        if (n < 0) {
            NoteControlError(libusb_strerror(n));
            return false;
        }
        // For example, 1024 bytes offered and 512 taken notes "only 512 of 1024 bytes were taken".
        if (static_cast<std::size_t>(n) != data.size()) {
            NoteControlError("only " + std::to_string(n) + " of " + std::to_string(data.size()) +
                             " bytes were taken");
            return false;
        }
        return true;
    }

    std::optional<std::size_t> VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                        std::span<std::uint8_t> buffer) override {
        // A buffer larger than 65535 bytes asks for 65535 only. A short reply is returned as its
        // count, not as an error.
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size(), 0xFFFF));
        const int n = libusb_control_transfer(Handle, kVendorIn, request, value, index, buffer.data(), length,
                                              kControlTimeoutMs);
        if (n < 0) {
            NoteControlError(libusb_strerror(n));
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }

    std::string LastTransferError() const override {
        std::lock_guard lock(ErrorMutex);
        return LastControlError;
    }

private:
    // A failure in either control direction overwrites the earlier text; bulk failures are not
    // noted.
    void NoteControlError(std::string text) {
        std::lock_guard lock(ErrorMutex);
        LastControlError = std::move(text);
    }

    // One per bulk direction. Pending is the submitted transfer, or null when none is submitted,
    // and Done is set by Completed; Mutex guards both.
    struct PipeState {
        std::mutex Mutex;
        std::condition_variable Cv;
        libusb_transfer* Pending = nullptr;
        bool Done = false;
    };

    // Runs on the event thread inside libusb event handling. It only flags the pipe and wakes the
    // waiter, which reads the result and frees the transfer.
    static void LIBUSB_CALL Completed(libusb_transfer* t) {
        auto* p = static_cast<PipeState*>(t->user_data);
        {
            std::lock_guard lock(p->Mutex);
            p->Done = true;
        }
        p->Cv.notify_all();
    }

    // One bulk transfer without time limit: it ends when done, cancelled by AbortPipe, or the device fails.
    std::optional<std::size_t> Transfer(PipeState& p, std::uint8_t endpoint, std::uint8_t* data,
                                        std::size_t length) {
        // libusb takes the length as an int.
        if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        libusb_transfer* t = libusb_alloc_transfer(0);
        if (!t)
            return std::nullopt;
        libusb_fill_bulk_transfer(t, Handle, endpoint, data, static_cast<int>(length), &Completed, &p, 0);
        // The lock is held across resetting Done, submitting and setting Pending, so Completed and
        // AbortPipe block until the wait releases it. The predicate still catches a completion
        // that lands before the wait.
        std::unique_lock lock(p.Mutex);
        p.Done = false;
        if (libusb_submit_transfer(t) != 0) {
            libusb_free_transfer(t);
            return std::nullopt;
        }
        p.Pending = t;
        p.Cv.wait(lock, [&p] { return p.Done; });
        p.Pending = nullptr;
        lock.unlock();
        // Empty means failure. For example, a read cancelled after 64 of 512 bytes gives 64, but a
        // write that did not complete gives nothing even if some bytes went out.
        std::optional<std::size_t> result;
        // A cancelled or timed-out read keeps what had arrived.
        if (t->status == LIBUSB_TRANSFER_COMPLETED || (t->actual_length > 0 && endpoint == InEndpoint))
            result = static_cast<std::size_t>(t->actual_length);
        libusb_free_transfer(t);
        return result;
    }

    libusb_device_handle* Handle;
    int Interface;
    std::uint8_t InEndpoint;
    std::uint8_t OutEndpoint;
    PipeState In;
    PipeState Out;
    mutable std::mutex ErrorMutex;
    std::string LastControlError;
};

// The first interface of the active configuration that has a bulk IN and a bulk OUT endpoint.
bool FindBulkInterface(libusb_device* device, int& interfaceNumber, std::uint8_t& in, std::uint8_t& out) {
    // Falls back to configuration 0 when the active one cannot be read.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return false;
    bool found = false;
    // Alternate settings are scanned in order; the first with both directions wins, using its
    // first bulk IN and first bulk OUT endpoint.
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& d = itf.altsetting[a];
            int bulkIn = -1, bulkOut = -1;
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = d.endpoint[e];
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                    if (bulkIn < 0)
                        bulkIn = ep.bEndpointAddress;
                } else if (bulkOut < 0) {
                    bulkOut = ep.bEndpointAddress;
                }
            }
            if (bulkIn >= 0 && bulkOut >= 0) {
                interfaceNumber = d.bInterfaceNumber;
                in = static_cast<std::uint8_t>(bulkIn);
                out = static_cast<std::uint8_t>(bulkOut);
                found = true;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

// Holds libusb's device list for one scope; a failed listing counts as empty.
struct DeviceList {
    libusb_device** Devices = nullptr;
    ssize_t Count = 0;
    explicit DeviceList(libusb_context* ctx) {
        Count = libusb_get_device_list(ctx, &Devices);
        if (Count < 0)
            Count = 0;
    }
    ~DeviceList() {
        // The 1 releases the devices' references. Device pointers from the list are used only
        // while it lives, which is why Open calls libusb_open inside that scope.
        if (Devices)
            libusb_free_device_list(Devices, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
};

std::optional<UsbLocation> LocationOf(libusb_device* device) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != 0)
        return std::nullopt;
    UsbLocation loc;
    loc.Bus = libusb_get_bus_number(device);
    std::uint8_t ports[8];
    // libusb_get_port_numbers returns 0 for a device with no port path and a negative value on
    // error; both leave Ports empty.
    const int n = libusb_get_port_numbers(device, ports, 8);
    if (n > 0)
        loc.Ports.assign(ports, ports + n);
    // Identity takes part in == but not in the ordering. A device that comes back on the same port
    // with another product ID therefore counts as a change in EventLoop without moving in instance
    // order.
    loc.Identity = {d.idVendor, d.idProduct, d.bcdDevice};
    return loc;
}

// Turns a libusb error code into a failure kind; Reason is the library's own text.
UsbOpenFailure OpenFailureOf(int instance, int rc) {
    UsbOpenFailure f;
    f.Instance = instance;
    f.Reason = libusb_strerror(rc);
    switch (rc) {
    case LIBUSB_ERROR_ACCESS:
        f.Kind = UsbOpenError::AccessDenied;
        break;
    case LIBUSB_ERROR_BUSY:
        f.Kind = UsbOpenError::Busy;
        break;
    case LIBUSB_ERROR_NOT_FOUND:
    case LIBUSB_ERROR_NO_DEVICE:
        f.Kind = UsbOpenError::NotFound;
        break;
    default:
        f.Kind = UsbOpenError::Other;
        break;
    }
    return f;
}

// libusb calls this on the event thread for each arrival or departure of a device with the
// registered vendor ID; self is the backend given at registration.
int LIBUSB_CALL HotplugCallback(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    static_cast<LibUsbBackend*>(self)->NotifyDeviceChange();
    return 0; // stay registered
}

} // namespace

// Spaces and tabs are trimmed at both ends, and a carriage return at the end. "0x" is stripped
// only when digits follow it, so "0x" alone fails on 'x'. Four digits at most, so the value cannot
// overflow: " 0X1209 " gives 0x1209, while "12345" gives nothing.
std::optional<std::uint16_t> ParseUsbVendorId(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::uint16_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = static_cast<std::uint16_t>(value * 16 + d);
    }
    return value;
}

std::optional<std::uint16_t> ReadUsbVendorIdSetting() {
    const char* key = "\\Software\\zorvat";
    // A current-user value that exists but does not parse gives nothing; the local machine's value
    // is not tried then.
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine})
        if (auto text = Registry(root).ReadString(key, kUsbVendorIdValue))
            return ParseUsbVendorId(*text);
    return std::nullopt;
}

LibUsbBackend::LibUsbBackend(std::optional<std::uint16_t> makerVendorId) : VendorId(makerVendorId) {
    // On failure Context stays null and no event thread starts; ConfigurationProblem reports
    // InitError.
    if (const int rc = libusb_init(&Context); rc != 0) {
        Context = nullptr;
        InitError = std::string("USB access is not available: ") + libusb_strerror(rc);
        return;
    }
    // The callback is registered for the vendor ID only. If registration fails, HotplugHandle
    // stays 0 and EventLoop polls instead.
    if (VendorId && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        libusb_hotplug_callback_handle handle = 0;
        const auto events = static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
        if (libusb_hotplug_register_callback(Context, events, LIBUSB_HOTPLUG_NO_FLAGS, *VendorId,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             &HotplugCallback, this, &handle) == LIBUSB_SUCCESS)
            HotplugHandle = handle;
    }
    EventThread = std::thread([this] { EventLoop(); });
}

LibUsbBackend::~LibUsbBackend() {
    // Clearing the handler first means a notification racing with destruction calls nothing.
    // HandlerMutex makes this wait for a handler that is already running.
    SetDeviceChangeHandler({});
    if (!Context)
        return;
    if (HotplugHandle)
        libusb_hotplug_deregister_callback(Context, HotplugHandle);
    // Stopping is set before the interrupt so the woken loop sees it. The join must come before
    // libusb_exit because the thread uses the context.
    Stopping.store(true);
    libusb_interrupt_event_handler(Context);
    if (EventThread.joinable())
        EventThread.join();
    libusb_exit(Context);
}

// The handler runs under HandlerMutex, so it must not call SetDeviceChangeHandler: the mutex is
// not recursive.
void LibUsbBackend::NotifyDeviceChange() {
    std::lock_guard lock(HandlerMutex);
    if (Handler)
        Handler();
}

void LibUsbBackend::SetDeviceChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(HandlerMutex);
    Handler = std::move(handler);
}

void LibUsbBackend::EventLoop() {
    // With hotplug no baseline is needed. Otherwise the list taken here keeps the first poll from
    // reporting devices that were already present.
    std::vector<UsbLocation> last = HotplugHandle ? std::vector<UsbLocation>{} : Enumerate();
    auto nextPoll = std::chrono::steady_clock::now() + kPollInterval;
    while (!Stopping.load()) {
        // The 200 ms slice bounds how long a stop request goes unseen. The same call completes the
        // bulk transfers that Transfer waits for.
        timeval tv{0, 200000};
        libusb_handle_events_timeout_completed(Context, &tv, nullptr);
        if (HotplugHandle || std::chrono::steady_clock::now() < nextPoll)
            continue;
        nextPoll = std::chrono::steady_clock::now() + kPollInterval;
        auto now = Enumerate();
        // For example, going from two instruments to one notifies once, and further polls stay
        // quiet until the list differs again.
        if (now != last) {
            last = std::move(now);
            NotifyDeviceChange();
        }
    }
}

std::vector<UsbLocation> LibUsbBackend::Enumerate() {
    std::vector<UsbLocation> found;
    // Without a context or a vendor ID the list is empty.
    if (!Context || !VendorId)
        return found;
    DeviceList list(Context);
    for (ssize_t i = 0; i < list.Count; ++i)
        if (auto loc = LocationOf(list.Devices[i]); loc && loc->Identity.VendorId == *VendorId)
            found.push_back(std::move(*loc));
    std::sort(found.begin(), found.end());
    return found;
}

std::unique_ptr<UsbDevice> LibUsbBackend::Open(int instance) {
    // Cleared first, so a null return with no failure recorded means no such instance.
    LastFailure.reset();
    if (!Context || !VendorId || instance < 0)
        return nullptr;
    DeviceList list(Context);
    std::vector<std::pair<UsbLocation, libusb_device*>> matching;
    for (ssize_t i = 0; i < list.Count; ++i)
        if (auto loc = LocationOf(list.Devices[i]); loc && loc->Identity.VendorId == *VendorId)
            matching.emplace_back(std::move(*loc), list.Devices[i]);
    std::sort(matching.begin(), matching.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // With two matching devices, instance 2 gives nullptr and no recorded failure.
    if (static_cast<std::size_t>(instance) >= matching.size())
        return nullptr;
    libusb_device* device = matching[static_cast<std::size_t>(instance)].second;
    int itf = 0;
    std::uint8_t in = 0, out = 0;
    if (!FindBulkInterface(device, itf, in, out)) {
        LastFailure = UsbOpenFailure{instance, UsbOpenError::Other, "it has no interface with bulk pipes"};
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    if (const int rc = libusb_open(device, &handle); rc != 0) {
        LastFailure = OpenFailureOf(instance, rc);
        return nullptr;
    }
    // Lets the claim detach a bound kernel driver; where the platform does not support this, the
    // call's result is ignored.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (const int rc = libusb_claim_interface(handle, itf); rc != 0) {
        LastFailure = OpenFailureOf(instance, rc);
        // The handle is closed here because no LibUsbDevice owns it yet.
        libusb_close(handle);
        return nullptr;
    }
    return std::make_unique<LibUsbDevice>(handle, itf, in, out);
}

std::string LibUsbBackend::ConfigurationProblem() const {
    // Init failure takes precedence over a missing vendor ID; an empty result means nothing is
    // wrong.
    if (!InitError.empty())
        return InitError;
    if (!VendorId)
        return "No instrument can be found: the instrument maker's USB vendor ID is not configured (registry "
               "value \"" +
               std::string(kUsbVendorIdValue) + "\" under \\Software\\zorvat, hexadecimal)";
    return {};
}

} // namespace zorvat
