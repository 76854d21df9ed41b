// Ini text in any encoding: every value reads without error, and what is written reads back the same.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    IniFile ini;
    ini.LoadFromBytes({data, size});
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
            ini.ReadFloat(section, key, 0.0);
            ini.ReadBool(section, key, false);
        }
        ini.CountPresentRows(section, {"SegmentStart", "BegArgument", "CableName"}, 100);
    }
    IniFile copy;
    copy.LoadFromBytes(ini.Encode());
    fuzz::Require(copy.GetText() == ini.GetText());
    return 0;
}
