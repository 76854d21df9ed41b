// SENSe:CORRection: the user calibration of the reflectometer over automation. A client requests a
// method (COLLect:METHod or COEFficient:METHod), measures the standards (COLLect:ACQuire, which waits for
// each standard's sweep), computes the error terms (SAVE) and reads them back (COEFficient:DATA). All of
// it works on the calibrator's one user set; the channel index only matters to TYPE. The port extension
// and receiver branches are declared for clients and do nothing; IMPedance sets the system impedance.
#include "automation/ScpiMembers.h"
#include "automation/ScpiWait.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "platform/Dispatcher.h"

#include <cmath>

namespace zorvat {

using namespace scpimembers;

// The kit nodes (CalKitNodes.cpp).
const TScpiNodeClass& CalKitClass();

namespace {

// Every node below reaches the calibrator through here, so an absent module turns any call into an
// error with code 0 before anything is read or changed.
TCalibratorModule& Calibrator() {
    if (CalibratorModule == nullptr)
        ThrowCoded("The calibrator is not available", 0);
    return *CalibratorModule;
}

// This is the one user set that method requests, acquisitions, SAVE and coefficient reads share;
// the channel a node is reached through never selects a different set.
TCalibr& UserSet() {
    return Calibrator().UserCalibration();
}

// Used for a value of the right shape that lies outside what is allowed; ParameterError below is
// used for a wrong shape or a source equal to the receiver.
[[noreturn]] void DataOutOfRange() {
    ThrowCoded("Data out of range", scpierr::kDataRange);
}

[[noreturn]] void ParameterError() {
    ThrowCoded("Parameter error", scpierr::kParameterError);
}

// A port pair {receiver, source} as 0-based indices; any other shape is 220 before anything is read.
struct TPortPair {
    std::int32_t Receiver;
    std::int32_t Source;
};
// Only an array of exactly two numbers is taken. Each number x becomes the index nearbyint(x - 1)
// under the default rounding mode, so {2, 1} gives Receiver 1 and Source 0, and 2.4 gives 1.
TPortPair PortPair(const TScpiValue& v) {
    const auto* a = std::get_if<TScpiArray>(&v);
    if (a == nullptr || a->size() != 2)
        ParameterError();
    const auto index = [](double x) {
        const double r = std::nearbyint(x - 1);
        // The negated test also catches NaN, whose comparisons are all false. Values beyond ±1e9
        // are refused as out of range, which keeps the cast within int32.
        if (!(r >= -1e9 && r <= 1e9))
            DataOutOfRange();
        return static_cast<std::int32_t>(r);
    };
    return {index((*a)[0]), index((*a)[1])};
}

// Only port 1 is accepted for the reflection standards and methods. Any other number is out of
// range, and the check runs before a sweep starts or a slot is written.
void RequireReflectionPort(const TScpiValue& v) {
    if (AsLong(v) != 1)
        DataOutOfRange();
}

// ERESponse of both method branches: {2, 1} only. The second element names the source port and the
// request slots exist for ports 1 and 2 alone, so anything but 1 is refused before a slot is written.
void RequestOnePath(const TScpiValue& v) {
    // Worked cases: {2, 1} passes; {2, 2} puts the source on the receiver and is a parameter
    // error; {2, 3} is out of range. The receiver check runs first, so {1, 2} is out of range
    // rather than a parameter error.
    const TPortPair pair = PortPair(v);
    if (pair.Receiver != 1)
        DataOutOfRange();
    if (pair.Source == 1)
        ParameterError();
    if (pair.Source != 0)
        DataOutOfRange();
    // Source is 0 by now, so both the port 1 slot and the port 2 slot of the set get the one-path
    // method.
    UserSet().SelectMethod(pair.Source, kMethodOP);
    UserSet().SelectMethod(1, kMethodOP);
}

// COLLect:SAVE and COEFficient:SAVE: the requested method of the channel written last.
void ComputeUserCalibration() {
    TCalibratorModule& calibrator = Calibrator();
    TCalibr& set = calibrator.UserCalibration();
    // The channel written last is clamped into the set's channel range: -1 picks channel 0, and a
    // value past the end picks the last channel.
    const std::int32_t channel = std::clamp(set.LastChannel, 0, kCalChannelCount - 1);
    // Without a device, the default slots kSlotA and kSlotB are used.
    const int a = Device != nullptr ? Device->SlotA : kSlotA;
    const int b = Device != nullptr ? Device->SlotB : kSlotB;
    try {
        // ECalibrationRefused is rethrown as an execution error with the same text, so OnChange
        // below runs only after the terms were computed.
        set.ComputeErrorTerms(a, b, set.RequestedMethod[static_cast<std::size_t>(channel)]);
    } catch (const ECalibrationRefused& e) {
        // Nothing changed: the client hears why, and no change is announced.
        ThrowCoded(e.what(), scpierr::kExecution);
    }
    // The change is announced with MainServices as sender when it is a TObject, and with null
    // otherwise.
    if (calibrator.OnChange)
        calibrator.OnChange(MainServices != nullptr ? dynamic_cast<TObject*>(MainServices) : nullptr);
}

// ---- Measuring a standard ----

// Reports when the calibrator's sweep of one standard has ended: success when it completed, 200 when it
// was cancelled or the instrument was lost, for then nothing was stored.
class TStandardWait : public TScpiWait, public std::enable_shared_from_this<TStandardWait> {
public:
    // Start must run on an object owned by a shared_ptr, as MeasureStandard below arranges.
    // Otherwise weak_from_this is empty, and the end of the sweep would reach no one.
    void Start(int reflection, int transmission) {
        TCalibratorModule& calibrator = Calibrator();
        // Another standard is being measured (by this or another client, or the user).
        if (calibrator.IsCalibrationSweepRunning())
            ThrowCoded("Execution error", scpierr::kExecution);
        // The calibrator's callback holds only a weak pointer, so it does not keep the wait alive;
        // if the wait is gone when the sweep ends, the result is dropped.
        std::weak_ptr<TStandardWait> self = weak_from_this();
        // A refused start is an execution error, and the throw leaves no wait for the caller.
        if (!calibrator.MeasureStandard(reflection, transmission, false, [self](int result) {
                if (auto wait = self.lock())
                    wait->Ended(result);
            }))
            ThrowCoded("Execution error", scpierr::kExecution);
    }

    // The sweep may end before or after Begin. A nonzero Result is taken as an end already seen,
    // so the report is posted now; otherwise Ended posts it later.
    void Begin(DoneHandler done) override {
        Done = std::move(done);
        Begun = true;
        if (Result != 0)
            PostReport();
    }

    // Dropping the handler is enough: a report already posted finds Done empty and does nothing.
    void Cancel() override { Done = nullptr; }

private:
    // Before Begin only the result is kept, and Begin then posts the report.
    void Ended(int result) {
        Result = result;
        if (Begun)
            PostReport();
    }

    // Never inside Begin, nor inside the calibrator's own sweep end.
    void PostReport() {
        // The weak pointer lets the posted call skip a wait that was released before it runs.
        std::weak_ptr<TStandardWait> self = weak_from_this();
        GetDispatcher().Post([self] {
            auto wait = self.lock();
            if (!wait || !wait->Done)
                return;
            // The handler is moved out and cleared before it is called, so the client gets at most
            // one reply, even if a second report was posted.
            DoneHandler done = std::move(wait->Done);
            wait->Done = nullptr;
            // Only kCalSweepCompleted counts as success. Any other result, such as a cancelled
            // sweep or a lost instrument, answers an execution error.
            if (wait->Result == kCalSweepCompleted)
                done(std::nullopt);
            else
                done(TScpiFailure{scpierr::kExecution, "Execution error"});
        });
    }

    DoneHandler Done;
    bool Begun = false;
    int Result = 0;
};

// The wait is made shared before Start so that weak_from_this works inside Start; if Start throws,
// the new wait is released with the exception.
std::shared_ptr<TScpiWait> MeasureStandard(int reflection, int transmission) {
    auto wait = std::make_shared<TStandardWait>();
    wait->Start(reflection, transmission);
    return wait;
}

// The port is checked before any sweep starts; -1 as the transmission argument asks for the
// reflection standard alone.
std::shared_ptr<TScpiWait> MeasureReflection(const TScpiValue& port, int standard) {
    RequireReflectionPort(port);
    return MeasureStandard(standard, -1);
}

const TScpiNodeClass& AcquireClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_ACQuire",
        {
            Property("ISOLation", TScpiType::Array, nullptr, [](const TScpiNode&, const TScpiValue&) {}),
            WaitingPut("LOAD", TScpiType::Long,
                       [](const TScpiNode&, const TScpiValue& v) { return MeasureReflection(v, kCalLoad); }),
            WaitingPut("OPEN", TScpiType::Long,
                       [](const TScpiNode&, const TScpiValue& v) { return MeasureReflection(v, kCalOpen); }),
            WaitingPut("SHORt", TScpiType::Long,
                       [](const TScpiNode&, const TScpiValue& v) { return MeasureReflection(v, kCalShort); }),
            WaitingPut("THRU", TScpiType::Array,
                       [](const TScpiNode&, const TScpiValue& v) {
                           // Only {2, 1} is accepted (receiver index 1, source index 0); the
                           // reflection argument -1 measures the thru standard alone.
                           const TPortPair pair = PortPair(v);
                           if (pair.Receiver != 1 || pair.Source != 0)
                               DataOutOfRange();
                           return MeasureStandard(-1, kCalThru);
                       }),
        }};
    return cls;
}

// ---- Method requests ----

void RequestReflection(const TScpiValue& v, std::int32_t code) {
    // Slot 0 holds the method requested for port 1, and the port check runs before the slot is
    // written.
    RequireReflectionPort(v);
    UserSet().SelectMethod(0, code);
}

const TScpiNodeClass& CollectResponseClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_METHod_RESPonse",
        {
            Property("OPEN", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodRO); }),
            Property("SHORt", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodRS); }),
            Property("THRU", TScpiType::Array, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) {
                         // This branch is held to exactly {2, 1}; the response-thru method goes
                         // into the port 2 slot.
                         const TPortPair pair = PortPair(v);
                         if (pair.Receiver != 1 || pair.Source != 0)
                             DataOutOfRange();
                         UserSet().SelectMethod(1, kMethodRT);
                     }),
        }};
    return cls;
}

std::string RequestedMethodWord() {
    const TCalibr& set = UserSet();
    // This uses the same clamped channel as SAVE. Only RO, RS and F1 have words here, so a
    // requested RT or OP answers NONE, although MethodWord below names both.
    const std::int32_t channel = std::clamp(set.LastChannel, 0, kCalChannelCount - 1);
    switch (set.RequestedMethod[static_cast<std::size_t>(channel)]) {
    case kMethodRO:
        return "RESPO";
    case kMethodRS:
        return "RESPS";
    case kMethodF1:
        return "SOLT1";
    default:
        return "NONE";
    }
}

const TScpiNodeClass& CollectMethodClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_METHod",
        {
            Child("RESPonse", CollectResponseClass),
            Property("ERESponse", TScpiType::Array, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestOnePath(v); }),
            Property("SOLT1", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodF1); }),
            Property("SOLT2", TScpiType::Array, nullptr, [](const TScpiNode&, const TScpiValue&) {}),
            Property("TYPE", TScpiType::Word,
                     [](const TScpiNode&) -> TScpiValue { return RequestedMethodWord(); }),
        }};
    return cls;
}

// ---- Raw standard data: the port arguments are checked, no data moves ----

TScpiMember StandardData(std::string_view name) {
    // Query and set both require port 1 in args[0], or they answer out of range; the query returns
    // an empty array and the set drops its value.
    return PropertyWith(
        name, TScpiType::Array, TScpiIndexRule::Unchecked, {},
        [](const TScpiNode&, const TScpiArgs& args) -> TScpiValue {
            if (AsLong(args[0]) != 1)
                DataOutOfRange();
            return TScpiArray{};
        },
        [](const TScpiNode&, const TScpiArgs& args, const TScpiValue&) {
            if (AsLong(args[0]) != 1)
                DataOutOfRange();
        });
}

void RequireThruPorts(const TScpiArgs& args) {
    // Only receiver port 2 with source port 1 is accepted; here they are plain 1-based numbers,
    // not the array PortPair reads.
    if (AsLong(args[0]) != 2 || AsLong(args[1]) != 1)
        DataOutOfRange();
}

TScpiMember ThruData(std::string_view name) {
    return PropertyWith(
        name, TScpiType::Array, TScpiIndexRule::None, {TScpiType::Long, TScpiType::Long},
        [](const TScpiNode&, const TScpiArgs& args) -> TScpiValue {
            RequireThruPorts(args);
            return TScpiArray{};
        },
        [](const TScpiNode&, const TScpiArgs& args, const TScpiValue&) { RequireThruPorts(args); });
}

const TScpiNodeClass& CollectDataThruClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_COLLect_DATA_THRU",
                                    {ThruData("MATCh"), ThruData("TRANsmission")}};
    return cls;
}

const TScpiNodeClass& CollectDataClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COLLect_DATA",
        {
            PropertyWith(
                "ISOLation", TScpiType::Array, TScpiIndexRule::None, {TScpiType::Long, TScpiType::Long},
                [](const TScpiNode&, const TScpiArgs&) -> TScpiValue { return TScpiArray{}; },
                [](const TScpiNode&, const TScpiArgs&, const TScpiValue&) {}),
            StandardData("LOAD"),
            StandardData("OPEN"),
            StandardData("SHORt"),
            Child("THRU", CollectDataThruClass),
        }};
    return cls;
}

const TScpiNodeClass& CollectClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_COLLect",
                                    {
                                        Child("ACQuire", AcquireClass),
                                        Child("CKIT", CalKitClass),
                                        Child("METHod", CollectMethodClass),
                                        Command("CLEar", [](const TScpiNode&) { UserSet().ClearNewMarks(); }),
                                        Command("SAVE", [](const TScpiNode&) { ComputeUserCalibration(); }),
                                        Child("DATA", CollectDataClass),
                                    }};
    return cls;
}

// ---- Coefficients ----

// The error terms of one word as real and imaginary pairs, point by point. Ports name the terms of port
// indices 0 and 1 only: other ports are refused (222) rather than read past the terms.
TScpiArray CoefficientData(const std::string& word, std::int32_t rpt, std::int32_t spt) {
    // ES, ER and ED need equal ports, and EL, ET and EX need different ones. This shape check runs
    // before the range check, so ES with ports 3 and 2 is a parameter error, not out of range. A
    // word outside all six passes the shape check.
    const bool samePort = word == "ES" || word == "ER" || word == "ED";
    const bool otherPort = word == "EL" || word == "ET" || word == "EX";
    if ((samePort && rpt != spt) || (otherPort && rpt == spt))
        ParameterError();
    if (rpt < 1 || rpt > kCalChannelCount || spt < 1 || spt > kCalChannelCount)
        DataOutOfRange();
    // Without terms the point count is 0, and every word answers an empty array.
    const TCalRange* terms = UserSet().Terms;
    const std::int32_t n = terms != nullptr ? terms->GetPointCount() : 0;
    // The array starts as zeros, and EL, EX or any word without a getter below returns it
    // unchanged: 2n zeros for n points.
    TScpiArray out(static_cast<std::size_t>(2 * n), 0.0);
    TComplex (TCalRange::*term)(std::int32_t, std::int32_t) const = nullptr;
    // The column is the source port's index, except for ET, which takes the receiver's: ET with
    // receiver 2 and source 1 reads column 1.
    std::int32_t c = spt - 1;
    if (word == "ES")
        term = &TCalRange::GetSourceMatch;
    else if (word == "ER")
        term = &TCalRange::GetReflectionTracking;
    else if (word == "ED")
        term = &TCalRange::GetDirectivity;
    else if (word == "ET") {
        term = &TCalRange::GetTransmissionTracking;
        c = rpt - 1;
    }
    if (term == nullptr)
        return out;
    // Point i fills indices 2i and 2i + 1, so 201 points answer 402 numbers.
    for (std::int32_t i = 0; i < n; ++i) {
        const TComplex v = (terms->*term)(c, i);
        out[static_cast<std::size_t>(2 * i)] = v.real();
        out[static_cast<std::size_t>(2 * i + 1)] = v.imag();
    }
    return out;
}

const TScpiNodeClass& CoefficientResponseClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COEFficient_METHod_RESPonse",
        {
            Property("OPEN", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodRO); }),
            Property("SHORt", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodRS); }),
            // Looser than its COLLect twin: only the receiver is held to port 2.
            Property("THRU", TScpiType::Array, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) {
                         // Here {2, 3} is accepted, {2, 2} is a parameter error, and a receiver
                         // other than 2 is out of range. The port 2 slot gets the response-thru
                         // method, as in the COLLect branch.
                         const TPortPair pair = PortPair(v);
                         if (pair.Receiver != 1)
                             DataOutOfRange();
                         if (pair.Source == pair.Receiver)
                             ParameterError();
                         UserSet().SelectMethod(1, kMethodRT);
                     }),
        }};
    return cls;
}

const TScpiNodeClass& CoefficientMethodClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_COEFficient_METHod",
        {
            Property("ERESponse", TScpiType::Array, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestOnePath(v); }),
            Child("RESPonse", CoefficientResponseClass),
            Property("SOLT1", TScpiType::Long, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { RequestReflection(v, kMethodF1); }),
            Property("SOLT2", TScpiType::Array, nullptr, [](const TScpiNode&, const TScpiValue&) {}),
        }};
    return cls;
}

const TScpiNodeClass& CoefficientClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_COEFficient",
                                    {
                                        PropertyWith(
                                            "DATA", TScpiType::Array, TScpiIndexRule::None,
                                            {TScpiType::Word, TScpiType::Long, TScpiType::Long},
                                            [](const TScpiNode&, const TScpiArgs& args) -> TScpiValue {
                                                // The arguments are the term word, the receiver port
                                                // and the source port, both ports 1-based.
                                                return CoefficientData(AsWord(args[0]), AsLong(args[1]),
                                                                       AsLong(args[2]));
                                            },
                                            // Accepted and not stored.
                                            [](const TScpiNode&, const TScpiArgs&, const TScpiValue& v) {
                                                // A non-array value is a parameter error, and an
                                                // array is dropped.
                                                if (!std::holds_alternative<TScpiArray>(v))
                                                    ParameterError();
                                            }),
                                        Child("METHod", CoefficientMethodClass),
                                        Command("SAVE", [](const TScpiNode&) { ComputeUserCalibration(); }),
                                    }};
    return cls;
}

// ---- Method in force per trace ----

std::string MethodWord(std::int32_t code) {
    // Unlike RequestedMethodWord, this also names the response-thru and one-path methods; any
    // other code is NONE.
    switch (code) {
    case kMethodRT:
        return "RESPT";
    case kMethodRO:
        return "RESPO";
    case kMethodRS:
        return "RESPS";
    case kMethodF1:
        return "SOLT1";
    case kMethodOP:
        return "1PATH";
    default:
        return "NONE";
    }
}

// Word, receiver port, source port. Power and Abs R traces (receiver R) have no user calibration: "NONE".
TScpiValue CorrectionType(const TScpiNode& node, std::int32_t trace) {
    // The trace number is 1-based, and the trace list is the one of the node's channel; this is
    // the only place the channel matters here.
    const TMeasureList& traces = TracesOf(node);
    const std::int32_t port = traces.GetTrace(trace - 1)->GetPort();
    std::string word = "NONE";
    // With user correction off, or for a port other than 0 and 1, the word stays NONE. Otherwise
    // it is the method in force in that port's slot, not the one requested.
    if (!Calibrator().UserCorrectionOff && (port == 0 || port == 1))
        word = MethodWord(UserSet().Method[static_cast<std::size_t>(port)]);
    // The receiver field is 1 only for port 0 and 2 for any other port, and the source is always
    // 1: a port-1 trace with the response-thru method in force answers RESPT,2,1.
    return word + "," + (port != 0 ? "2" : "1") + ",1";
}

// ---- Port extension, receiver, impedance ----

TScpiValue ZeroDouble(const TScpiNode&) {
    return 0.0;
}
TScpiValue Off(const TScpiNode&) {
    return false;
}

// The query answers 0.0 and a set drops its value; the index is taken under the unchecked rule.
TScpiMember IgnoredWithIndex(std::string_view name) {
    return PropertyWith(
        name, TScpiType::Double, TScpiIndexRule::Unchecked, {},
        [](const TScpiNode&, const TScpiArgs&) -> TScpiValue { return 0.0; },
        [](const TScpiNode&, const TScpiArgs&, const TScpiValue&) {});
}

const TScpiNodeClass& IncludeClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_EXTension_PORT_INCLude",
                                    {Constant("STATe", TScpiType::Bool, Off)}};
    return cls;
}

const TScpiNodeClass& ExtensionPortClass() {
    // TIME and LDC always answer 0, while LOSS and FREQuency accept values and drop them, so
    // nothing here changes a measurement.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_EXTension_PORT",
        {
            WithUnit(Constant("TIME", TScpiType::Double, ZeroDouble), TScpiQuantity::Second),
            Child("INCLude", IncludeClass, TScpiIndexRule::Unchecked),
            Constant("LDC", TScpiType::Double, ZeroDouble),
            IgnoredWithIndex("LOSS"),
            IgnoredWithIndex("FREQuency"),
        }};
    return cls;
}

const TScpiNodeClass& ExtensionClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_EXTension",
                                    {
                                        Child("PORT", ExtensionPortClass, TScpiIndexRule::Unchecked),
                                        Optional(Constant("STATe", TScpiType::Bool, Off)),
                                    }};
    return cls;
}

// ACQuire under RECeiver accepts a number and does nothing with it.
const TScpiNodeClass& ReceiverCollectClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_RECeiver_COLLect",
        {Property("ACQuire", TScpiType::Long, nullptr, [](const TScpiNode&, const TScpiValue&) {})}};
    return cls;
}

const TScpiNodeClass& ReceiverClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_RECeiver",
                                    {
                                        Child("COLLect", ReceiverCollectClass),
                                        Optional(Constant("STATe", TScpiType::Bool, Off)),
                                    }};
    return cls;
}

// Only the module is checked here, not its kit list as the kit nodes do.
TCalKitsModule& Kits() {
    if (CalKitsModule == nullptr)
        ThrowCoded("The calibration kits are not available", 0);
    return *CalKitsModule;
}

const TScpiNodeClass& ImpedanceInputClass() {
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection_IMPedance_INPut",
        {
            Optional(Property(
                "MAGNitude", TScpiType::Double,
                [](const TScpiNode&) -> TScpiValue { return Kits().GetSystemZ0(); },
                [](const TScpiNode&, const TScpiValue& v) { Kits().SetSystemZ0(AsDouble(v)); })),
        }};
    return cls;
}

const TScpiNodeClass& ImpedanceClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_CORRection_IMPedance",
                                    {Optional(Child("INPut", ImpedanceInputClass))}};
    return cls;
}

} // namespace

const TScpiNodeClass& CorrectionClass() {
    // STATe is the inverse of UserCorrectionOff: setting ON stores false, and the query then
    // answers true. TYPE takes the trace number under the trace rule and passes it to
    // CorrectionType as args[0].
    static const TScpiNodeClass cls{
        "SCPI_SENSe_CORRection",
        {
            Optional(Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode&) -> TScpiValue { return !Calibrator().UserCorrectionOff; },
                [](const TScpiNode&, const TScpiValue& v) {
                    Calibrator().SetUserCorrectionOff(!AsBool(v));
                })),
            Child("COLLect", CollectClass),
            Command("CLEar", [](const TScpiNode&) { Calibrator().ClearUserCalibration(); }),
            Child("COEFficient", CoefficientClass),
            Child("EXTension", ExtensionClass),
            Child("IMPedance", ImpedanceClass),
            PropertyWith(
                "TYPE", TScpiType::Text, TScpiIndexRule::Trace, {},
                [](const TScpiNode& n, const TScpiArgs& args) { return CorrectionType(n, AsLong(args[0])); }),
            Child("RECeiver", ReceiverClass, TScpiIndexRule::Unchecked),
        }};
    return cls;
}

} // namespace zorvat
