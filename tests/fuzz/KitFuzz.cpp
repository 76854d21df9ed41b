// Calibration kit files: a load reads what it can and never throws for the content.
#include "FuzzSupport.h"

#include "calibration/CalKitsDM.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"

#include <memory>

namespace {

std::unique_ptr<zorvat::TCalKitsModule> MakeModule() {
    zorvat::SetDataFolder(zorvat::fuzz::Folder());
    auto module = std::make_unique<zorvat::TCalKitsModule>();
    module->DataModuleCreate();
    return module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    static const std::unique_ptr<TCalKitsModule> module = MakeModule();
    const std::string path = fuzz::WriteInput("kit.dat", data, size);
    try {
        module->GetKits()->GetKit(0)->LoadFromFile(path);
    } catch (const EFileError&) {
    }
    return 0;
}
