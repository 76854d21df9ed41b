// Whole state files recalled into the running demo program (the window's section, the four views with
// their traces and memories in "RawData", the display and scanner settings, the user calibration): a
// recall either takes the file or throws EFileError and leaves the setup as it was.
#include "FuzzSupport.h"

#include "DemoProgram.h"
#include "app/StateFile.h"
#include "calibration/CalibratorDM.h"
#include "platform/FileUtil.h"

namespace {

// The setup as it would be saved. A calibration put back is dated anew: compared at one fixed date.
std::string Setup(const zorvat::TStateFile& states) {
    zorvat::CalibratorModule->UserCalibration().CalDate = 46000.5;
    return states.Build("fuzz.cfg").GetText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    // Never freed: at exit Qt's thread storage may already be gone when the windows would be destroyed.
    static fuzz::DemoProgram& demo = *new fuzz::DemoProgram(fuzz::Folder());
    static TStateFile& states = *new TStateFile(demo.Main());
    // Under "Autosave.cfg" the file's calibration is read whatever its save type says.
    for (const char* name : {"fuzz.cfg", "Autosave.cfg"}) {
        const std::string path = fuzz::WriteInput(name, data, size);
        const std::string before = Setup(states);
        try {
            states.Recall(path);
        } catch (const EFileError&) {
            fuzz::Require(Setup(states) == before);
        }
    }
    // Whatever was recalled is redrawn and swept on hold as the program would.
    QCoreApplication::processEvents();
    return 0;
}
