// The translation table (UTF-16BE lines "English"="translation").
#include "FuzzSupport.h"

#include "platform/LanguageDM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zorvat::TLangModule::ParseTable({data, size});
    return 0;
}
