// CALCulate:SELected:TRANsform and :FILTer: the time-domain transform and the time gate of a channel.
// The settings belong to the channel view and are shared by its traces; times are round-trip seconds,
// distances in the distance unit of the scanner settings. Every setter clamps; none reports a range.
#include "automation/TraceNodes.h"

#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

namespace zorvat {

using namespace scpimembers;

namespace {

using ViewGetter = double (TRangeView::*)() const;
using ViewSetter = void (TRangeView::*)(double);

// A number of the channel view read and written through its own getter and setter.
template <ViewGetter Get, ViewSetter Set> TScpiMember ViewNumber(std::string_view name) {
    // The getter and setter are template arguments, so each instantiation gets its own
    // capture-less lambdas that convert to plain function pointers. No per-member state is stored.
    // ViewOf(n) resolves the channel view at each call.
    return Property(
        name, TScpiType::Double, [](const TScpiNode& n) -> TScpiValue { return (ViewOf(n).*Get)(); },
        [](const TScpiNode& n, const TScpiValue& v) { (ViewOf(n).*Set)(AsDouble(v)); });
}

// The resolution belongs to the present response type: both nodes read and set the same value.
const TScpiNodeClass& ImpulseClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_TRANsform_TIME_IMPulse",
        {ViewNumber<&TRangeView::GetResolution, &TRangeView::SetResolution>("WIDTh")}};
    return cls;
}

const TScpiNodeClass& StepClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_TRANsform_TIME_STEP",
        {ViewNumber<&TRangeView::GetResolution, &TRangeView::SetResolution>("RTIMe")}};
    return cls;
}

const TScpiNodeClass& TimeClass() {
    // LPFRequency is accepted and does nothing. STATe ignores writes, so its value can only change
    // by switching the active trace to or from a distance display. STIMulus and TYPE pass the
    // client's word to the view, which parses it and reports it.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_TRANsform_TIME",
        {
            ViewNumber<&TRangeView::GetTransformCenter, &TRangeView::SetTransformCenter>("CENTer"),
            Child("IMPulse", ImpulseClass),
            ViewNumber<&TRangeView::GetBeta, &TRangeView::SetBeta>("KBESsel"),
            Command("LPFRequency", [](const TScpiNode&) {}),
            ViewNumber<&TRangeView::GetTransformSpan, &TRangeView::SetTransformSpan>("SPAN"),
            ViewNumber<&TRangeView::GetTransformStart, &TRangeView::SetTransformStart>("STARt"),
            // The transform is on exactly while the active trace shows distance.
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).IsDistanceActive(); },
                [](const TScpiNode&, const TScpiValue&) {}),
            Child("STEP", StepClass),
            Property(
                "STIMulus", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetStimulusTypeScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetStimulusTypeScpi(AsWord(v)); }),
            ViewNumber<&TRangeView::GetTransformStop, &TRangeView::SetTransformStop>("STOP"),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetTransformTypeScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetTransformTypeScpi(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& DistanceClass() {
    // MINimum and MAXimum map to the view's start and stop distance, so both groups move one
    // window. A write here changes what TIME:STARt and TIME:STOP then read, in time units.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_TRANsform_DISTance",
        {
            ViewNumber<&TRangeView::GetTransformStartDistance, &TRangeView::SetTransformStartDistance>(
                "MINimum"),
            ViewNumber<&TRangeView::GetTransformCenterDistance, &TRangeView::SetTransformCenterDistance>(
                "CENTer"),
            ViewNumber<&TRangeView::GetTransformSpanDistance, &TRangeView::SetTransformSpanDistance>("SPAN"),
            ViewNumber<&TRangeView::GetTransformStopDistance, &TRangeView::SetTransformStopDistance>(
                "MAXimum"),
        }};
    return cls;
}

const TScpiNodeClass& GateTimeClass() {
    // The gate has the same centre, span, start and stop members as the transform window, but
    // stored separately; STATe switches gating on and off. SHAPe and TYPE pass words to the view
    // in the same way as STIMulus.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_FILTer_GATE_TIME",
        {
            ViewNumber<&TRangeView::GetGatingCenter, &TRangeView::SetGatingCenter>("CENTer"),
            Property(
                "SHAPe", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetGatingShapeWord(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetGatingShapeWord(AsWord(v)); }),
            ViewNumber<&TRangeView::GetGatingSpan, &TRangeView::SetGatingSpan>("SPAN"),
            ViewNumber<&TRangeView::GetGatingStart, &TRangeView::SetGatingStart>("STARt"),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetEnableGating(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetGatingEnabled(AsBool(v)); }),
            ViewNumber<&TRangeView::GetGatingStop, &TRangeView::SetGatingStop>("STOP"),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetGatingTypeWord(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetGatingTypeWord(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& GateClass() {
    // TIME is the only child of GATE.
    static const TScpiNodeClass cls{"SCPI_CALCulate_SELected_FILTer_GATE", {Child("TIME", GateTimeClass)}};
    return cls;
}

} // namespace

const TScpiNodeClass& SelectedTransformClass() {
    // KWINdow is the transform window, passed as a word to the channel view. It sits beside TIME
    // and DISTance because it applies to both.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_TRANsform",
        {
            Child("TIME", TimeClass),
            Child("DISTance", DistanceClass),
            Property(
                "KWINdow", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ViewOf(n).GetTransformWindowWord(); },
                [](const TScpiNode& n, const TScpiValue& v) { ViewOf(n).SetTransformWindowWord(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& SelectedFilterClass() {
    // GATE is the only child of FILTer.
    static const TScpiNodeClass cls{"SCPI_CALCulate_SELected_FILTer", {Child("GATE", GateClass)}};
    return cls;
}

} // namespace zorvat
