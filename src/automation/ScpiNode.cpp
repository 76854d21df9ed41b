/*
 * Walks and runs the SCPI node tree for in-process callers and the session. GetChild checks a
 * child member's number with CheckIndex, then copies the parent and stores the number as the
 * channel or in the next free of Second and Third; ScpiPath chains such steps from a node or the
 * root. ScpiGet, ScpiPut and ScpiCall find a member by exact name, complete its arguments and hand
 * them to the ScpiInvoke functions, which prefer the argument-taking pointers. Checks, model
 * lookups and value conversions raise coded errors through ThrowCoded, and ScpiGuard turns
 * anything thrown into a TScpiFailure.
 */
#include "automation/ScpiNode.h"

#include "automation/ScpiMembers.h"
#include "automation/ScpiWait.h"
#include "calibration/CalKitsDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>

namespace zorvat {

// ---- Names ----

const TScpiMember* TScpiNodeClass::Find(std::string_view name) const {
    // A linear scan in listed order by exact, case-sensitive name: "FREQuency" is found, "FREQ" or
    // "frequency" is not.
    for (const TScpiMember& m : Members) {
        if (m.Name == name)
            return &m;
    }
    return nullptr;
}

std::string_view ScpiShortForm(std::string_view name) {
    std::size_t n = 0;
    while (n < name.size() && (std::isupper(static_cast<unsigned char>(name[n])) ||
                               std::isdigit(static_cast<unsigned char>(name[n]))))
        ++n;
    return name.substr(0, n);
}

bool ScpiMnemonicMatches(std::string_view name, std::string_view token) {
    // For "STARt", the tokens "star" and "START" match, but "STA" matches neither form.
    return SameText(token, name) || SameText(token, ScpiShortForm(name));
}

void ThrowCoded(const std::string& message, int code) {
    throw CreateAbortErrorWithCode(message, code);
}

// ---- Children ----

void CheckIndex(const TScpiNode& node, TScpiIndexRule rule, std::int32_t number) {
    // Port, Standard, ServiceChannel, Color and Kit share this bounds test and error 114; only
    // their upper bound differs.
    const auto suffix = [&](std::int32_t last) {
        if (number < 1 || number > last)
            ThrowCoded("Header suffix out of range", scpierr::kHeaderSuffix);
    };
    switch (rule) {
    case TScpiIndexRule::None:
    case TScpiIndexRule::Unchecked:
        break;
    case TScpiIndexRule::Channel:
        // Channel and ServiceChannel share this bound but report different codes: 201 here, 114
        // below.
        if (number < 1 || number > MainWindow().GetChannelCount())
            ThrowCoded("Channel index out of range", scpierr::kChannelIndex);
        break;
    case TScpiIndexRule::Trace:
        // The traces are counted on the given node's channel, so the parent must already hold the
        // channel.
        if (number < 1 || number > TracesOf(node).GetCount())
            ThrowCoded("Trace index out of range", scpierr::kTraceIndex);
        break;
    case TScpiIndexRule::Marker:
        if (number < 1 || number > 16)
            ThrowCoded("Marker index out of range", scpierr::kMarkerIndex);
        break;
    case TScpiIndexRule::Port:
        suffix(2);
        break;
    case TScpiIndexRule::Standard:
        suffix(4);
        break;
    case TScpiIndexRule::ServiceChannel:
        suffix(MainWindow().GetChannelCount());
        break;
    case TScpiIndexRule::Color:
        suffix(8);
        break;
    case TScpiIndexRule::Kit:
        // Without the calibration module or its kit list the bound is 0, so every kit number fails
        // with 114.
        suffix(CalKitsModule != nullptr && CalKitsModule->GetKits() != nullptr
                   ? CalKitsModule->GetKits()->GetCount()
                   : 0);
        break;
    }
}

TScpiNode GetChild(const TScpiNode& parent, const TScpiMember& member, std::int32_t number) {
    // Using a property or command as a child fails with code 0 before any index check.
    if (member.Kind != TScpiMemberKind::Child || member.ChildClass == nullptr)
        ThrowCoded("\"" + std::string(member.Name) + "\" leads to no node", 0);
    CheckIndex(parent, member.Index, number);
    // The copy keeps the indices stored above it, so a deep node still carries its channel and
    // earlier indices.
    TScpiNode child = parent;
    child.Class = &member.ChildClass();
    switch (member.Index) {
    case TScpiIndexRule::None:
        break;
    case TScpiIndexRule::Channel:
    // These set only the channel and leave Second, Third and Stored as they were.
    case TScpiIndexRule::ServiceChannel:
        child.Channel = number - 1;
        break;
    // Only Unchecked lets a number below 1 through, so only it can bring INT32_MIN here, which is
    // stored as given.
    default:
        // Unchecked numbers come from the client as given: keep the arithmetic in range.
        const std::int32_t index = number == std::numeric_limits<std::int32_t>::min() ? number : number - 1;
        (child.Stored == 0 ? child.Second : child.Third) = index;
        // The first store goes to Second and later ones to Third, with Stored stopping at 2. E.g.
        // a Trace child given 3 sets Second=2 and Stored=1; a Marker child below it given 5 sets
        // Third=4 and Stored=2; a further indexed child would write Third again.
        child.Stored = std::min(child.Stored + 1, 2);
        break;
    }
    return child;
}

TScpiNode ScpiRoot() {
    return TScpiNode{&ScpiRootClass()};
}

const TScpiMember& ScpiMember(const TScpiNode& node, std::string_view name) {
    if (const TScpiMember* m = node.Class->Find(name))
        return *m;
    // Code 0, naming the class and the member, e.g. "SCPI" has no member "FOO".
    ThrowCoded("\"" + std::string(node.Class->Name) + "\" has no member \"" + std::string(name) + "\"", 0);
}

TScpiNode ScpiPath(const TScpiNode& from, std::initializer_list<TScpiStep> steps) {
    TScpiNode node = from;
    // Each step both resolves and checks, so the path fails at the first unknown name or
    // out-of-range number.
    for (const TScpiStep& step : steps)
        node = GetChild(node, ScpiMember(node, step.Name), step.Number);
    return node;
}

TScpiNode ScpiPath(std::initializer_list<TScpiStep> steps) {
    return ScpiPath(ScpiRoot(), steps);
}

namespace {

// The index left out is 1; the index is checked before the member runs.
TScpiArgs CompleteArgs(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& given) {
    TScpiArgs args;
    args.reserve(given.size() + 1);
    // The index counts as left out only when the given count equals the parameter count. E.g. for
    // a Trace-rule member with one Double parameter, {2.5} becomes {1, 2.5}, {3, 2.5} stays as
    // given, and {} fails below.
    if (m.TakesIndex() && given.size() == m.Params.size())
        args.emplace_back(std::in_place_type<std::int32_t>, 1);
    args.insert(args.end(), given.begin(), given.end());
    if (args.size() != m.Params.size() + (m.TakesIndex() ? 1 : 0))
        ThrowCoded("\"" + std::string(m.Name) + "\" takes " + std::to_string(m.Params.size()) + " parameters",
                   0);
    if (m.TakesIndex())
        CheckIndex(node, m.Index, AsLong(args.front()));
    return args;
}

} // namespace

TScpiValue ScpiInvokeGet(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args) {
    // The argument-taking pointer wins when it is set; the plain pointer is called without the
    // arguments.
    if (m.GetWith != nullptr)
        return m.GetWith(node, args);
    if (m.Get == nullptr)
        ThrowCoded("\"" + std::string(m.Name) + "\" cannot be read", 0);
    return m.Get(node);
}

void ScpiInvokePut(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args,
                   const TScpiValue& value) {
    if (m.PutWith != nullptr)
        return m.PutWith(node, args, value);
    if (m.Put == nullptr)
        ThrowCoded("\"" + std::string(m.Name) + "\" cannot be set", 0);
    m.Put(node, value);
}

void ScpiInvokeCall(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args) {
    if (m.CallWith != nullptr)
        return m.CallWith(node, args);
    if (m.Call == nullptr)
        ThrowCoded("\"" + std::string(m.Name) + "\" is no command", 0);
    m.Call(node);
}

TScpiValue ScpiGet(const TScpiNode& node, std::string_view name) {
    // An empty list still gets index 1 from CompleteArgs for an indexed member that has no
    // parameters.
    return ScpiGet(node, name, {});
}

void ScpiPut(const TScpiNode& node, std::string_view name, const TScpiValue& value) {
    ScpiPut(node, name, {}, value);
}

void ScpiCall(const TScpiNode& node, std::string_view name) {
    ScpiCall(node, name, {});
}

TScpiValue ScpiGet(const TScpiNode& node, std::string_view name, TScpiArgs args) {
    const TScpiMember& m = ScpiMember(node, name);
    // Completion and the index check run before the member, so a bad index never reaches the
    // model.
    return ScpiInvokeGet(node, m, CompleteArgs(node, m, args));
}

void ScpiPut(const TScpiNode& node, std::string_view name, TScpiArgs args, const TScpiValue& value) {
    const TScpiMember& m = ScpiMember(node, name);
    ScpiInvokePut(node, m, CompleteArgs(node, m, args), value);
}

void ScpiCall(const TScpiNode& node, std::string_view name, TScpiArgs args) {
    const TScpiMember& m = ScpiMember(node, name);
    ScpiInvokeCall(node, m, CompleteArgs(node, m, args));
}

// ---- Errors ----

std::optional<TScpiFailure> ScpiGuard(const std::function<void()>& fn) noexcept {
    try {
        fn();
        return std::nullopt;
    } catch (const ECodedError& e) {
        return TScpiFailure{e.Code(), e.what()};
    } catch (const std::exception& e) {
        return TScpiFailure{0, e.what()};
    } catch (...) {
        return TScpiFailure{0, "Unknown error"};
    }
}

// ---- Model lookups ----

TAutomationEnvironment& AutomationEnvironment() {
    // Built on first use; SerialNumber stays empty until the start-up or a test sets it.
    static TAutomationEnvironment environment;
    return environment;
}

IMainServices& MainWindow() {
    // The global is checked on every call, so a node used while it is unset gets a code-0 error
    // instead of a null dereference.
    if (MainServices == nullptr)
        ThrowCoded("The main window is not available", 0);
    return *MainServices;
}

TScannerModule& Scanners() {
    if (ScannerModule == nullptr)
        ThrowCoded("The scanner module is not available", 0);
    return *ScannerModule;
}

TRangeView& ViewOf(const TScpiNode& node) {
    // The index was checked when the node was made; all views exist whatever is shown.
    TRangeView* view = MainWindow().GetView(node.Channel);
    // A missing view reports 201, the same code as a bad channel index.
    if (view == nullptr)
        ThrowCoded("Channel index out of range", scpierr::kChannelIndex);
    return *view;
}

TRange& RangeOf(const TScpiNode& node) {
    return ViewOf(node).GetChannelRange();
}

TMeasureList& TracesOf(const TScpiNode& node) {
    return ViewOf(node).GetMeasureList();
}

TMeasurement& ActiveTraceOf(const TScpiNode& node) {
    TMeasurement* trace = TracesOf(node).GetActiveMeasurement();
    // A channel with no active trace reports the trace error 202.
    if (trace == nullptr)
        ThrowCoded("Trace index out of range", scpierr::kTraceIndex);
    return *trace;
}

TMeasurement& TraceOf(const TScpiNode& node) {
    const TMeasureList& traces = TracesOf(node);
    // Traces deleted after the node was made: never read past the list.
    if (node.Second < 0 || node.Second >= traces.GetCount())
        ThrowCoded("Trace index out of range", scpierr::kTraceIndex);
    return *traces.GetTrace(node.Second);
}

// ---- Values ----

namespace {
[[noreturn]] void WrongType(std::string_view wanted) {
    ThrowCoded("The value is not " + std::string(wanted), 0);
}
} // namespace

std::int32_t AsLong(const TScpiValue& v) {
    if (const auto* x = std::get_if<std::int32_t>(&v))
        return *x;
    WrongType("an integer");
}

double AsDouble(const TScpiValue& v) {
    if (const auto* x = std::get_if<double>(&v))
        return *x;
    // An integer is widened here, so a Long value passes where a Double is wanted; AsLong does not
    // accept a double in return.
    if (const auto* x = std::get_if<std::int32_t>(&v))
        return *x;
    WrongType("a number");
}

bool AsBool(const TScpiValue& v) {
    if (const auto* x = std::get_if<bool>(&v))
        return *x;
    // Integers and doubles count as true when non-zero, e.g. 2 or 0.5.
    if (const auto* x = std::get_if<std::int32_t>(&v))
        return *x != 0;
    if (const auto* x = std::get_if<double>(&v))
        return *x != 0;
    WrongType("a boolean");
}

const std::string& AsWord(const TScpiValue& v) {
    // Returns a reference into v, so it stays valid only while v lives and holds this string.
    if (const auto* x = std::get_if<std::string>(&v))
        return *x;
    WrongType("a word");
}

const TScpiArray& AsArray(const TScpiValue& v) {
    if (const auto* x = std::get_if<TScpiArray>(&v))
        return *x;
    WrongType("an array");
}

// ---- The application object and the root ----

std::string ApplicationName() {
    if (Device == nullptr)
        ThrowCoded("The device module is not available", 0);
    const auto& serial = AutomationEnvironment().SerialNumber;
    // An unset SerialNumber passes serial 0 to GetIdentity.
    return Device->GetIdentity(serial ? serial() : 0);
}

bool ApplicationReady() {
    if (ScannerModule == nullptr || ScannerModule->GetScanner() == nullptr)
        return false;
    const ScannerControl& scanner = *ScannerModule->GetScanner();
    return scanner.IsConnected() && !scanner.IsStandby();
}

void AbortSweep() {
    TScannerModule& module = Scanners();
    // The scanner is stopped first; then a continuous trigger restarts it, single moves to hold,
    // and any other mode stays stopped.
    module.Stop();
    switch (module.TriggerMode) {
    case TScannerModule::kTriggerContinuous:
        module.Start(0);
        break;
    case TScannerModule::kTriggerSingle:
        module.SetTriggerMode(TScannerModule::kTriggerHold);
        break;
    default:
        break;
    }
    AbortSweepWait();
}

// SENSe and SOURce may be left out of a header, as SCPI allows.
const TScpiNodeClass& ScpiRootClass() {
    using scpimembers::Child;
    using scpimembers::Optional;
    // Built once on first call; each child's class function is called only when GetChild descends
    // into that child.
    static const TScpiNodeClass cls{"SCPI",
                                    {
                                        scpimembers::Command("ABORt", [](const TScpiNode&) { AbortSweep(); }),
                                        Child("CALCulate", CalculateClass, TScpiIndexRule::Channel),
                                        Child("IEEE4882", Ieee4882Class),
                                        Child("INITiate", InitiateClass, TScpiIndexRule::Channel),
                                        Child("MMEMory", MmemoryClass),
                                        Optional(Child("SENSe", SenseClass, TScpiIndexRule::Channel)),
                                        Optional(Child("SOURce", SourceClass, TScpiIndexRule::Channel)),
                                        Child("SYSTem", SystemClass),
                                        Child("TRIGger", TriggerClass),
                                        Child("STATus", StatusClass),
                                        Child("OUTPut", OutputClass),
                                        Child("HCOPy", HcopyClass),
                                        Child("SERVice", ServiceClass),
                                        Child("DISPlay", DisplayClass),
                                    }};
    return cls;
}

} // namespace zorvat
