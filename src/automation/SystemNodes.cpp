// SYSTem: the preset and the switch between local and remote operation. The window's remote mode takes
// the mouse from the charts and menus while a client is in charge; LOCal or PRESet gives it back.
#include "automation/ScpiMembers.h"
#include "model/MainServices.h"

namespace zorvat {

using namespace scpimembers;

const TScpiNodeClass& SystemClass() {
    static const TScpiNodeClass cls{
        "SCPI_SYSTem",
        {
            Command("PRESet", [](const TScpiNode&) { MainWindow().Preset(); }),
            Command("LOCal", [](const TScpiNode&) { MainWindow().SetRemoteMode(0); }),
            Command("REMote", [](const TScpiNode&) { MainWindow().SetRemoteMode(1); }),
            Command("RWLock", [](const TScpiNode&) { MainWindow().SetRemoteMode(2); }),
        }};
    return cls;
}

} // namespace zorvat
