// The current user's registry file: reads never throw, and a write keeps the file readable.
#include "FuzzSupport.h"

#include "platform/FileUtil.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    const std::string path = fuzz::WriteInput("registry.ini", data, size);
    SetRegistryPaths(fuzz::Folder() + "/machine.ini", path);
    Registry user(RegistryRoot::CurrentUser);
    const std::string key = "\\Software\\zorvat";
    user.KeyExists(key);
    user.ReadString(key, "Language");
    user.ReadInteger(key, "CalKitNumber");
    user.ReadInteger(key, "UsbVendorId");
    try {
        user.WriteInteger(key, "CalKitNumber", 7);
        fuzz::Require(user.ReadInteger(key, "CalKitNumber") == 7);
    } catch (const EFileError&) {
        // A file too large to read is refused, and the write with it.
    }
    SetRegistryPaths("", "");
    return 0;
}
