// SERVice: the limits and present shape of the program for a client sizing its requests: channels,
// traces and ports it can have, the active channel and trace, the largest sweep and the instrument's
// frequency range. Read only.
#include "automation/ScpiMembers.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

namespace zorvat {

using namespace scpimembers;

namespace {

// Looks up the active channel view on each call, so the frequency queries follow whichever view is
// active at that moment. With no active view it throws the channel-index coded error instead of
// dereferencing a null view.
const TRange& ActiveRange() {
    TRangeView* view = MainWindow().GetActiveView();
    if (view == nullptr)
        ThrowCoded("Channel index out of range", scpierr::kChannelIndex);
    return view->GetChannelRange();
}

// ACTive turns the node's zero-based active measurement index into a one-based answer: index 0
// reads as 1. COUNt does not ask the model; it always answers 4.
const TScpiNodeClass& ChannelTraceClass() {
    static const TScpiNodeClass cls{
        "SCPI_SERVice_CHANnel_TRACe",
        {
            Property(
                "ACTive", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return TracesOf(n).GetActiveMeasurementIndex() + 1; }),
            Property("COUNt", TScpiType::Long,
                     [](const TScpiNode&) -> TScpiValue { return std::int32_t{4}; }),
        }};
    return cls;
}

// ACTive is the active view index plus one, so the first view reads as 1. COUNt answers the
// constant kViewCount. TRACe below it answers for the traces of the node's channel.
const TScpiNodeClass& ChannelClass() {
    static const TScpiNodeClass cls{
        "SCPI_SERVice_CHANnel",
        {
            Child("TRACe", ChannelTraceClass),
            Property("ACTive", TScpiType::Long,
                     [](const TScpiNode&) -> TScpiValue { return MainWindow().GetActiveViewIndex() + 1; }),
            Property("COUNt", TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return kViewCount; }),
        }};
    return cls;
}

// Answers a port count of 1 whatever the instrument.
const TScpiNodeClass& PortClass() {
    static const TScpiNodeClass cls{
        "SCPI_SERVice_PORT",
        {Property("COUNt", TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return std::int32_t{1}; })}};
    return cls;
}

const TScpiNodeClass& SweepFrequencyClass() {
    static const TScpiNodeClass cls{"SCPI_SERVice_SWEep_FREQuency",
                                    {
                                        Property("MAXimum", TScpiType::Double,
                                                 [](const TScpiNode&) -> TScpiValue {
                                                     // The range's device maximum is multiplied by
                                                     // kHzPerMHz before it goes out: a stored value of
                                                     // 3000 answers 3000 × kHzPerMHz. MINimum below is
                                                     // scaled the same way.
                                                     return ActiveRange().GetDeviceMaxFrequency() * kHzPerMHz;
                                                 }),
                                        Property("MINimum", TScpiType::Double,
                                                 [](const TScpiNode&) -> TScpiValue {
                                                     return ActiveRange().GetDeviceMinFrequency() * kHzPerMHz;
                                                 }),
                                    }};
    return cls;
}

// POINts answers the constant kMaxPoints, the largest sweep a client may ask for, not the point
// count of any channel.
const TScpiNodeClass& SweepClass() {
    static const TScpiNodeClass cls{
        "SCPI_SERVice_SWEep",
        {
            Child("FREQuency", SweepFrequencyClass),
            Property("POINts", TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return kMaxPoints; }),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& ServiceClass() {
    // Only CHANnel takes an index, under the ServiceChannel rule; PORT and SWEep take none. Every
    // member below here only reads.
    static const TScpiNodeClass cls{"SCPI_SERVice",
                                    {
                                        Child("CHANnel", ChannelClass, TScpiIndexRule::ServiceChannel),
                                        Child("PORT", PortClass),
                                        Child("SWEep", SweepClass),
                                    }};
    return cls;
}

} // namespace zorvat
