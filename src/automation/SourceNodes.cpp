// SOURce: the stimulus power of one channel (output power and slope of a frequency sweep, the start, stop,
// centre and span of a power sweep) and the instrument's output level, which belongs to no channel. The
// port branch (power correction) is declared for clients and does nothing.
#include "automation/ScpiMembers.h"
#include "instrument/ScannerDM.h"
#include "model/Range.h"

namespace zorvat {

using namespace scpimembers;

namespace {

// ACQuire is accepted and returns at once, so a script that runs a power-correction sweep gets no
// error and nothing is measured.
const TScpiNodeClass& CollectClass() {
    static const TScpiNodeClass cls{"SCPI_SOURce_POWer_PORT_CORRection_COLLect",
                                    {Command("ACQuire", [](const TScpiNode&) {})}};
    return cls;
}

const TScpiNodeClass& PortCorrectionClass() {
    // STATe always reports true and cannot be written, because it is a Constant and not a
    // Property.
    static const TScpiNodeClass cls{
        "SCPI_SOURce_POWer_PORT_CORRection",
        {
            Constant("STATe", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return true; }),
            Child("COLLect", CollectClass),
            // Writes nothing into the client's result: an empty array.
            Constant("DATA", TScpiType::Array, [](const TScpiNode&) -> TScpiValue { return TScpiArray{}; }),
        }};
    return cls;
}

const TScpiNodeClass& PortClass() {
    // PORT leads only to CORRection; its index is checked under the Port rule where PowerClass
    // adds it, and no member here reads it.
    static const TScpiNodeClass cls{"SCPI_SOURce_POWer_PORT", {Child("CORRection", PortCorrectionClass)}};
    return cls;
}

const TScpiNodeClass& ImmediateClass() {
    // AMPLitude is Optional and IMMediate is Optional in LevelClass, so under SCPI's rule for
    // optional mnemonics a client may leave them out of the header and still reach this output
    // power of the node's channel range. Its values are tagged in dBm.
    static const TScpiNodeClass cls{
        "SCPI_SOURce_POWer_LEVel_IMMediate",
        {
            Optional(WithUnit(
                Property(
                    "AMPLitude", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetOutputPower(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetOutputPower(AsDouble(v)); }),
                TScpiQuantity::DecibelMilliwatt)),
        }};
    return cls;
}

const TScpiNodeClass& SlopeClass() {
    // The power slope of the channel range is tagged in dB because it is a ratio, not an absolute
    // level. DATA may be left out of the header.
    static const TScpiNodeClass cls{
        "SCPI_SOURce_POWer_LEVel_SLOPe",
        {
            Optional(WithUnit(
                Property(
                    "DATA", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetPowerSlope(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetPowerSlope(AsDouble(v)); }),
                TScpiQuantity::Decibel)),
        }};
    return cls;
}

const TScpiNodeClass& LevelClass() {
    // STATe does not go through the channel range. It reads and writes the scanner module's
    // power-level text, so it is the same for every channel.
    static const TScpiNodeClass cls{
        "SCPI_SOURce_POWer_LEVel",
        {
            Optional(Child("IMMediate", ImmediateClass)),
            Child("SLOPe", SlopeClass),
            Property(
                "STATe", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return Scanners().GetPowerLevelText(); },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetPowerLevelText(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& PowerClass() {
    // CENTer, STARt and STOP are levels in dBm, while SPAN is a difference of levels in dB. A
    // query of STARt answers the range's minimum power and a write goes through SetStartPower;
    // STOP pairs the maximum power with SetStopPower in the same way.
    static const TScpiNodeClass cls{
        "SCPI_SOURce_POWer",
        {
            WithUnit(
                Property(
                    "CENTer", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetPowerCenter(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetPowerCenter(AsDouble(v)); }),
                TScpiQuantity::DecibelMilliwatt),
            Optional(Child("LEVel", LevelClass)),
            WithUnit(
                Property(
                    "SPAN", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetPowerSpan(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetPowerSpan(AsDouble(v)); }),
                TScpiQuantity::Decibel),
            WithUnit(
                Property(
                    "STARt", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetMinPower(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetStartPower(AsDouble(v)); }),
                TScpiQuantity::DecibelMilliwatt),
            WithUnit(
                Property(
                    "STOP", TScpiType::Double,
                    [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetMaxPower(); },
                    [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetStopPower(AsDouble(v)); }),
                TScpiQuantity::DecibelMilliwatt),
            Child("PORT", PortClass, TScpiIndexRule::Port),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SourceClass() {
    // POWer is the only child of SOURce, and it carries the channel of the SOURce node.
    static const TScpiNodeClass cls{"SCPI_SOURce", {Child("POWer", PowerClass)}};
    return cls;
}

} // namespace zorvat
