// CALCulate:FSIMulator: the fixture simulation of one channel (port impedance conversion, de-embedding and
// embedding from Touchstone files). The settings live in the channel's range, which applies them to every
// point; the nodes read and write them. A file that cannot be loaded leaves the name empty and the
// function off, which a client reads back.
#include "automation/ScpiMembers.h"
#include "model/Range.h"

namespace zorvat {

using namespace scpimembers;

namespace {

// The port index is the node's second index, 0 or 1, checked by the PORT getter.
std::int32_t Port(const TScpiNode& n) {
    // Every getter and setter in this file passes this number straight to the range's per-port
    // accessors, so ZCONversion, DEEMbed and PMCircuit all use the same port numbering.
    return n.Second;
}

const TScpiNodeClass& Z0Class() {
    // A function-local static, so the table is built once, on the first call, and every later call
    // returns the same object; tables name their children by accessor function rather than by
    // object.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0",
        {
            Optional(Property(
                "R", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetZConvValue(Port(n)); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // The parsed double goes to the range for the port in Second, and the getter
                    // reads back whatever value the range holds.
                    RangeOf(n).SetZConvValue(Port(n), AsDouble(v));
                })),
        }};
    return cls;
}

const TScpiNodeClass& ZconvPortClass() {
    // PORT carries the index; Z0 and its R sit below it, so R reads and writes the port that this
    // index selects.
    static const TScpiNodeClass cls{"SCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT",
                                    {Child("Z0", Z0Class)}};
    return cls;
}

const TScpiNodeClass& ZconvClass() {
    // STATe here is one switch for the whole channel, with no port argument, while the reference
    // impedances under PORT are kept per port.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_ZCONversion",
        {
            Optional(Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetZConvEnabled(); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetZConvEnabled(AsBool(v)); })),
            Child("PORT", ZconvPortClass, TScpiIndexRule::Port),
        }};
    return cls;
}

const TScpiNodeClass& DeembUserClass() {
    // The file name is the Word exactly as parsed; after a write, reading FILename back shows
    // whether the range kept the name.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER",
        {
            Property(
                "FILename", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetDeembFile(Port(n)); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetDeembFile(Port(n), AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& DeembPortClass() {
    // DEEMbed and PMCircuit have the same shape, USER:FILename plus STATe for each port, and
    // differ only in which range accessors they call.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT",
        {
            Child("USER", DeembUserClass),
            Optional(Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetDeembEnabled(Port(n)); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // The enable is per port, separate from the file name set through USER.
                    RangeOf(n).SetDeembEnabled(Port(n), AsBool(v));
                })),
        }};
    return cls;
}

const TScpiNodeClass& DeembClass() {
    static const TScpiNodeClass cls{"SCPI_CALCulate_FSIMulator_SENDed_DEEMbed",
                                    {Child("PORT", DeembPortClass, TScpiIndexRule::Port)}};
    return cls;
}

const TScpiNodeClass& EmbUserClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER",
        {
            Property(
                "FILename", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetEmbFile(Port(n)); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetEmbFile(Port(n), AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& EmbPortClass() {
    // Mirrors DeembPortClass but uses the range's embedding accessors, so the two settings never
    // share storage through these nodes.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT",
        {
            Child("USER", EmbUserClass),
            Optional(Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetEmbEnabled(Port(n)); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    RangeOf(n).SetEmbEnabled(Port(n), AsBool(v));
                })),
        }};
    return cls;
}

const TScpiNodeClass& EmbClass() {
    static const TScpiNodeClass cls{"SCPI_CALCulate_FSIMulator_SENDed_PMCircuit",
                                    {Child("PORT", EmbPortClass, TScpiIndexRule::Port)}};
    return cls;
}

const TScpiNodeClass& SendedClass() {
    // SENDed is the only branch below FSIMulator and holds all three fixture functions.
    static const TScpiNodeClass cls{"SCPI_CALCulate_FSIMulator_SENDed",
                                    {
                                        Child("DEEMbed", DeembClass),
                                        Child("PMCircuit", EmbClass),
                                        Child("ZCONversion", ZconvClass),
                                    }};
    return cls;
}

} // namespace

const TScpiNodeClass& FsimulatorClass() {
    // This is the only entry point outside the anonymous namespace, so every node above can be
    // reached only through this tree.
    static const TScpiNodeClass cls{"SCPI_CALCulate_FSIMulator", {Child("SENDed", SendedClass)}};
    return cls;
}

} // namespace zorvat
