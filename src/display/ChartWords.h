// The short words that every chart shows (title lines, the Pass/Fail sign, the status line, marker
// symbols, hint boxes and readouts). One table for all charts: English until a chart is created, then in
// the language of the moment, translated again by every new chart.
#pragma once

#include <string>

namespace zorvat {

enum class TChartWord {
    // Trace title line.
    Tr,
    Gat,
    Del,
    Smo,
    PhO,
    Emb,
    Dmb,
    Mem,
    // Pass/Fail sign.
    Pass,
    Fail,
    // Status line.
    Center,
    Start,
    Stop,
    Span,
    Adjust,
    Low,
    High,
    // Marker symbols.
    Min,
    Max,
    Pk,
    // Hint box.
    Caption,
    Change,
    Sweep,
    Points,
    IFBW,
    Power,
    Shift,
    Meas,
    Scale,
    Ref,
    RefPosition,
    Marker,
    // Marker readouts.
    Mean,
    SDev,
    PeakToPeak,
    Gain,
    Slope,
    Dev,
    BW,
    Cent,
    LowEdge,
    HighEdge,
    Loss,
    Rej,
    // Trace title line: a low-pass transform that runs band-pass until the sweep grid suits it.
    LowPassGrid,
    Count
};

const std::string& ChartWord(TChartWord word);
// Every word through the language module (the English words while there is none).
void TranslateChartWords();

} // namespace zorvat
