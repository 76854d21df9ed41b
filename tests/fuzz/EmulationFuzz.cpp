// The emulator's response table: rows rise in frequency, so every lookup finds its interval.
#include "FuzzSupport.h"

#include "instrument/usb/Emulator.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvat;
    const TEmulationTable table = TEmulationTable::FromText(fuzz::Text(data, size));
    const auto& rows = table.GetRows();
    for (std::size_t i = 1; i < rows.size(); ++i)
        fuzz::Require(rows[i].Frequency > rows[i - 1].Frequency);
    if (!table.Empty()) {
        for (double f : {-1.0, 0.0, 85.0, 1000.0, 1e9})
            table.Lookup(f);
    }
    return 0;
}
