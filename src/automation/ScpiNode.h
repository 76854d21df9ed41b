// The automation node family: a tree of node classes that mirrors the SCPI command tree. A node is a class
// plus the indices its getters stored (channel, then trace, marker or port); it holds no pointer to the
// model and looks its objects up anew on every call, so a node never dangles. Members are listed in the
// order clients were promised; every failure is an ECodedError (code 0 when it has none). Protocol-neutral
// and free of Qt: the SCPI layer and the in-process tests reach the model through the same members.
#pragma once

#include "instrument/CodedError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvat {

class IMainServices;
class TMeasureList;
class TMeasurement;
class TRange;
class TRangeView;
class TScannerModule;
class TScpiWait;

// Messages of the coded errors the nodes raise themselves.
namespace scpierr {
inline constexpr int kHeaderSuffix = 114;
inline constexpr int kExecution = 200;
inline constexpr int kChannelIndex = 201;
inline constexpr int kTraceIndex = 202;
inline constexpr int kMarkerIndex = 203;
inline constexpr int kMarkerNotActive = 204;
inline constexpr int kNotWaitState = 211;
inline constexpr int kParameterError = 220;
inline constexpr int kInitIgnored = 213;
inline constexpr int kLimitData = 214;
inline constexpr int kSegmentData = 215;
inline constexpr int kDataRange = 222;
} // namespace scpierr

// ---- Values at the interface ----

enum class TScpiType {
    None,
    Long,   // 32-bit signed
    Double, // Hz, s, dBm as each member says
    Bool,   // answered as 1 or 0; any non-zero value sets
    Word,   // an enumerated word or a short text, passed unchanged to the model
    Text,   // free text answered as it stands (the identity)
    Array,  // doubles, lower bound 0
};

using TScpiArray = std::vector<double>;
using TScpiValue = std::variant<std::monostate, std::int32_t, double, bool, std::string, TScpiArray>;

// ---- Nodes and members ----

struct TScpiNodeClass;

struct TScpiNode {
    const TScpiNodeClass* Class = nullptr; // not owned: the classes are static
    std::int32_t Channel = 0;              // 0-based; unused by nodes of no channel
    std::int32_t Second = 0;               // 0-based trace, marker, port or standard
    std::int32_t Third = 0;                // 0-based; only below a node that holds a second index
    std::int32_t Stored = 0;               // how many of Second and Third hold an index
};

enum class TScpiMemberKind { Child, Property, Call, WaitCall };

// How a member checks the number it is given (1 when the client gives none). A child getter stores it,
// less 1, as the channel or in the next free of Second and Third; a value member receives it as its
// first argument.
enum class TScpiIndexRule {
    None,           // the member takes no number
    Channel,        // 1 .. channels shown, else 201; stored as the channel
    Trace,          // 1 .. traces of the node's channel, else 202
    Marker,         // 1 .. 16, else 203
    Port,           // 1 .. 2, else 114
    Standard,       // 1 .. 4, else 114
    ServiceChannel, // 1 .. channels shown, else 114; stored as the channel
    Kit,            // 1 .. calibration kits, else 114
    Unchecked,      // stored (or passed) unvalidated
    Color,          // a colour slot 1 .. 8, else 114; stored as the second index
};

// What a number at the interface measures, for the unit suffixes a client may write behind it.
enum class TScpiQuantity { None, Hertz, Second, DecibelMilliwatt, Decibel };

// Arguments of a member besides its value: the header's suffix first (for a member with an index rule),
// then the parameters the member lists, in order.
using TScpiArgs = std::vector<TScpiValue>;

struct TScpiMember {
    std::string_view Name; // SCPI form: short form in capitals, the rest in lower case ("STARt")
    TScpiMemberKind Kind = TScpiMemberKind::Property;
    TScpiType Type = TScpiType::None;
    // Child
    const TScpiNodeClass& (*ChildClass)() = nullptr;
    TScpiIndexRule Index = TScpiIndexRule::None;
    // Property (either may be missing) and calls
    TScpiValue (*Get)(const TScpiNode&) = nullptr;
    void (*Put)(const TScpiNode&, const TScpiValue&) = nullptr;
    void (*Call)(const TScpiNode&) = nullptr;
    std::shared_ptr<TScpiWait> (*Wait)(const TScpiNode&) = nullptr;
    // Members with arguments (an index rule or parameters) use these instead.
    std::vector<TScpiType> Params;
    TScpiValue (*GetWith)(const TScpiNode&, const TScpiArgs&) = nullptr;
    void (*PutWith)(const TScpiNode&, const TScpiArgs&, const TScpiValue&) = nullptr;
    void (*CallWith)(const TScpiNode&, const TScpiArgs&) = nullptr;
    // A put that waits for the instrument (the calibration standards); the wait reports its end.
    std::shared_ptr<TScpiWait> (*PutWait)(const TScpiNode&, const TScpiValue&) = nullptr;
    // SCPI marks the node optional: a header may leave it out, and a header that ends at the parent
    // means this member.
    bool Optional = false;
    // A command that may start a sweep (INITiate, *TRG, TRIGger:IMMediate): the session's *OPC? and *WAI
    // wait for the sweep it started.
    bool StartsSweep = false;
    TScpiQuantity Unit = TScpiQuantity::None;

    bool TakesIndex() const { return Index != TScpiIndexRule::None; }
    bool Readable() const { return Get != nullptr || GetWith != nullptr; }
    bool Writable() const { return Put != nullptr || PutWith != nullptr || PutWait != nullptr; }
};

struct TScpiNodeClass {
    std::string_view Name; // "SCPI_SENSe_FREQuency"
    std::vector<TScpiMember> Members;

    // The member of that exact name (tests and the application object); null when there is none.
    const TScpiMember* Find(std::string_view name) const;
};

// The short form of a member name: its leading capitals and digits ("STAR" of "STARt", "IEEE4882").
std::string_view ScpiShortForm(std::string_view name);
// True when `token` is the member's short or long form, without regard to case.
bool ScpiMnemonicMatches(std::string_view name, std::string_view token);

// ---- The tree ----

const TScpiNodeClass& ScpiRootClass();
TScpiNode ScpiRoot();

// The child the member leads to, after the member's index check (number: 1-based, as the client gives it).
TScpiNode GetChild(const TScpiNode& parent, const TScpiMember& member, std::int32_t number = 1);
// The index check of a rule on a node, with its coded error.
void CheckIndex(const TScpiNode& node, TScpiIndexRule rule, std::int32_t number);

// In-process access by path of member names ("SENSe", "FREQuency"), each with its number: for tests and
// for callers that hold no parser. Every step runs the same getters and checks as the wire does.
struct TScpiStep {
    std::string_view Name;
    std::int32_t Number = 1;
};
TScpiNode ScpiPath(std::initializer_list<TScpiStep> steps);
TScpiNode ScpiPath(const TScpiNode& from, std::initializer_list<TScpiStep> steps);
// The member of that name; ECodedError 0 when the class has none.
const TScpiMember& ScpiMember(const TScpiNode& node, std::string_view name);
TScpiValue ScpiGet(const TScpiNode& node, std::string_view name);
void ScpiPut(const TScpiNode& node, std::string_view name, const TScpiValue& value);
void ScpiCall(const TScpiNode& node, std::string_view name);
// With arguments: the index first (left out, it is 1), then the parameters. The index is checked by the
// member's rule before the member runs.
TScpiValue ScpiGet(const TScpiNode& node, std::string_view name, TScpiArgs args);
void ScpiPut(const TScpiNode& node, std::string_view name, TScpiArgs args, const TScpiValue& value);
void ScpiCall(const TScpiNode& node, std::string_view name, TScpiArgs args);
// Runs a member of the three kinds with its arguments, as the session does (args complete).
TScpiValue ScpiInvokeGet(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args);
void ScpiInvokePut(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args,
                   const TScpiValue& value);
void ScpiInvokeCall(const TScpiNode& node, const TScpiMember& m, const TScpiArgs& args);

// ---- Errors at the boundary ----

struct TScpiFailure {
    int Code = 0; // the coded error's code; 0 for any other exception
    std::string Message;
};

// Runs fn and turns whatever it throws into a failure; nothing escapes.
std::optional<TScpiFailure> ScpiGuard(const std::function<void()>& fn) noexcept;

[[noreturn]] void ThrowCoded(const std::string& message, int code);

// ---- The application object ----

// The identity text of the device module (`NAME`, `*IDN?`).
std::string ApplicationName();
// Scanner connected and not in standby; never fails.
bool ApplicationReady();

// ---- Where the members reach the model ----

// What the nodes need that the core keeps elsewhere; the start-up fills it, tests may replace it.
struct TAutomationEnvironment {
    // The instrument's serial number for the identity (the calibrator module keeps it).
    std::function<std::uint32_t()> SerialNumber;
};
TAutomationEnvironment& AutomationEnvironment();

IMainServices& MainWindow();
TScannerModule& Scanners();
TRangeView& ViewOf(const TScpiNode& node);
TRange& RangeOf(const TScpiNode& node);
TMeasureList& TracesOf(const TScpiNode& node);
TMeasurement& ActiveTraceOf(const TScpiNode& node);
// The node's trace (second index), checked against the channel's traces at call time (202).
TMeasurement& TraceOf(const TScpiNode& node);

// Value conversions for members; a value of another type is a coded error 0.
std::int32_t AsLong(const TScpiValue& v);
double AsDouble(const TScpiValue& v);
bool AsBool(const TScpiValue& v);
const std::string& AsWord(const TScpiValue& v);
const TScpiArray& AsArray(const TScpiValue& v);

// ---- The node classes by subsystem (each file lists its own) ----

const TScpiNodeClass& SenseClass();
const TScpiNodeClass& TriggerClass();
const TScpiNodeClass& InitiateClass();
const TScpiNodeClass& Ieee4882Class();
const TScpiNodeClass& OutputClass();
const TScpiNodeClass& StatusClass();
const TScpiNodeClass& CalculateClass();
const TScpiNodeClass& SystemClass();
const TScpiNodeClass& DisplayClass();
const TScpiNodeClass& SourceClass();
const TScpiNodeClass& ServiceClass();
const TScpiNodeClass& HcopyClass();
const TScpiNodeClass& MmemoryClass();
const TScpiNodeClass& FsimulatorClass();
const TScpiNodeClass& CorrectionClass();

// The root's ABORt also ends a waiting SINGle (ScpiWait.cpp).
void AbortSweep();

} // namespace zorvat
