// A trace's displayed data as a CSV file.
#include "model/Measurement.h"

#include "model/NumericUtils.h"
#include "model/TouchstoneWriter.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"

#include <string>

namespace zorvat {

namespace {

// Values keep nine significant digits; the stimulus gets twelve so that a narrow sweep above 10 GHz
// keeps every point distinct.
constexpr int kValueDigits = 9;
constexpr int kStimulusDigits = 12;

void AppendValue(std::string& line, double x) {
    line += ", ";
    if (!(x < 0))
        line += ' ';
    line += FormatScientific(x, kValueDigits);
}

} // namespace

void TMeasurement::SaveCsvFile(const std::string& fileName) const {
    const std::string name = ResolveDataName(fileName, kCsvFiles);

    std::string text;
    std::string line;
    for (std::int32_t i = 0; i < GetPointCount(); ++i) {
        const TComplex v = GetDisplayPoint(i);
        line = FormatScientific(StimulusToScpi(GetStimulus(i)), kStimulusDigits);
        AppendValue(line, ValueToScpi(v.real()));
        AppendValue(line, v.imag());
        text += line;
        text += "\r\n";
    }
    // The folder is made on first use; a failed write leaves an earlier file of that name as it was.
    try {
        WriteFileAtomic(name, text);
    } catch (const std::exception& e) {
        throw EExportError("Cannot write the CSV file " + name + ": " + e.what());
    }
}

} // namespace zorvat
