// The synthesizer sections of both models: a load converts every present key or changes nothing, and
// never leaves the frequency limits inverted.
#include "FuzzSupport.h"

#include "instrument/CodedError.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "platform/IniFile.h"

namespace {

template <class Synth> void Load(zorvat::Owned<Synth>& synth, const zorvat::IniFile& ini) {
    try {
        synth->LoadFromIni(ini);
    } catch (const zorvat::EConvertError&) {
    }
    zorvat::fuzz::Require(synth->MinFrequency < synth->MaxFrequency);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    static Owned<TSynthesizerLV> kt3 = CreateOwned<TSynthesizerLV>(nullptr);
    static Owned<TSynthesizerLV90> kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
    IniFile ini;
    ini.LoadFromBytes({data, size});
    Load(kt3, ini);
    Load(kt90, ini);
    return 0;
}
