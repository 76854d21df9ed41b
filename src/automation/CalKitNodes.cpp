// SENSe:CORRection:COLLect:CKIT: the calibration kit the calibrator uses. A client selects a kit, renames
// it, restores its built-in values and reads and edits its four standards. Kits are global; a STAN node
// keeps the standard number only and always works on the kit selected at the moment of the call.
#include "automation/ScpiMembers.h"
#include "calibration/CalKitsDM.h"

namespace zorvat {

using namespace scpimembers;

namespace {

TCalKitsModule& KitModule() {
    if (CalKitsModule == nullptr || CalKitsModule->GetKits() == nullptr)
        ThrowCoded("The calibration kits are not available", 0);
    return *CalKitsModule;
}

TCalKit& SelectedKit() {
    TCalKit* kit = KitModule().GetKits()->GetSelectedKit();
    if (kit == nullptr)
        ThrowCoded("The calibration kits are not available", 0);
    return *kit;
}

TCalStd& StandardOf(const TScpiNode& n) {
    return *SelectedKit().GetStandard(n.Second);
}

// Client units of the polynomial coefficients: fF, 1e-27 F/Hz ... pH, 1e-24 H/Hz ...
constexpr double kCScale[4] = {1e-15, 1e-27, 1e-36, 1e-45};
constexpr double kLScale[4] = {1e-12, 1e-24, 1e-33, 1e-42};

template <int I> TScpiMember Capacitance(std::string_view name) {
    return Property(
        name, TScpiType::Double,
        [](const TScpiNode& n) -> TScpiValue { return StandardOf(n).GetC(I) / kCScale[I]; },
        [](const TScpiNode& n, const TScpiValue& v) { StandardOf(n).SetC(I, AsDouble(v) * kCScale[I]); });
}

template <int I> TScpiMember Inductance(std::string_view name) {
    return Property(
        name, TScpiType::Double,
        [](const TScpiNode& n) -> TScpiValue { return StandardOf(n).GetL(I) / kLScale[I]; },
        [](const TScpiNode& n, const TScpiValue& v) { StandardOf(n).SetL(I, AsDouble(v) * kLScale[I]); });
}

template <int I> TScpiMember Offset(std::string_view name) {
    return Property(
        name, TScpiType::Double,
        [](const TScpiNode& n) -> TScpiValue { return StandardOf(n).GetOffsetParam(I); },
        [](const TScpiNode& n, const TScpiValue& v) { StandardOf(n).SetOffsetParam(I, AsDouble(v)); });
}

const TScpiNodeClass& StandardClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_CKIT_STAN",
        {
            Constant("ARBitrary", TScpiType::Double, [](const TScpiNode&) -> TScpiValue { return 0.0; }),
            Capacitance<0>("C0"),
            Capacitance<1>("C1"),
            Capacitance<2>("C2"),
            Capacitance<3>("C3"),
            WithUnit(Offset<0>("DELay"), TScpiQuantity::Second),
            Inductance<0>("L0"),
            Inductance<1>("L1"),
            Inductance<2>("L2"),
            Inductance<3>("L3"),
            // The label goes in directly, without a change notice.
            Property(
                "LABel", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return StandardOf(n).GetName(); },
                [](const TScpiNode& n, const TScpiValue& v) { StandardOf(n).SetName(AsWord(v)); }),
            Offset<2>("LOSS"),
            Constant("TYPE", TScpiType::Word,
                     [](const TScpiNode& n) -> TScpiValue { return StdTypeName(n.Second); }),
            Offset<1>("Z0"),
        }};
    return cls;
}

// Connector order of the standards: declared, nothing kept.
TScpiMember Order(std::string_view name, std::vector<TScpiType> params, TScpiIndexRule rule) {
    return PropertyWith(
        name, TScpiType::Long, rule, std::move(params),
        [](const TScpiNode&, const TScpiArgs&) -> TScpiValue { return std::int32_t{0}; },
        [](const TScpiNode&, const TScpiArgs&, const TScpiValue&) {});
}

const TScpiNodeClass& OrderClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_CKIT_ORDer",
        {
            Order("LOAD", {}, TScpiIndexRule::Unchecked),
            Order("OPEN", {}, TScpiIndexRule::Unchecked),
            Order("SHORt", {}, TScpiIndexRule::Unchecked),
            Order("THRU", {TScpiType::Long, TScpiType::Long}, TScpiIndexRule::None),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& CalKitClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_CKIT",
        {
            Child("ORDer", OrderClass),
            Property(
                "LABel", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return SelectedKit().GetName(); },
                [](const TScpiNode&, const TScpiValue& v) { SelectedKit().SetName(AsWord(v)); }),
            Command("RESet", [](const TScpiNode&) { KitModule().ResetSelectedKit(); }),
            // A number outside the list is ignored, as the kit list does.
            Property(
                "SELect", TScpiType::Long,
                [](const TScpiNode&) -> TScpiValue { return KitModule().GetKits()->GetSelectedIndex() + 1; },
                [](const TScpiNode&, const TScpiValue& v) {
                    const std::int32_t kit = AsLong(v);
                    if (kit >= 1)
                        KitModule().GetKits()->SelectKit(kit - 1);
                }),
            Child("STAN", StandardClass, TScpiIndexRule::Standard),
        }};
    return cls;
}

} // namespace zorvat
