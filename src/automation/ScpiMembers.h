// Shorthands for the member tables of the node classes.
#pragma once

#include "automation/ScpiNode.h"

namespace zorvat::scpimembers {

using Getter = TScpiValue (*)(const TScpiNode&);
using Putter = void (*)(const TScpiNode&, const TScpiValue&);
using Caller = void (*)(const TScpiNode&);
using Waiter = std::shared_ptr<TScpiWait> (*)(const TScpiNode&);

inline TScpiMember Child(std::string_view name, const TScpiNodeClass& (*cls)(),
                         TScpiIndexRule rule = TScpiIndexRule::None) {
    TScpiMember m;
    m.Name = name;
    m.Kind = TScpiMemberKind::Child;
    m.ChildClass = cls;
    m.Index = rule;
    return m;
}

inline TScpiMember Property(std::string_view name, TScpiType type, Getter get, Putter put = nullptr) {
    TScpiMember m;
    m.Name = name;
    m.Kind = TScpiMemberKind::Property;
    m.Type = type;
    m.Get = get;
    m.Put = put;
    return m;
}

inline TScpiMember Command(std::string_view name, Caller call) {
    TScpiMember m;
    m.Name = name;
    m.Kind = TScpiMemberKind::Call;
    m.Call = call;
    return m;
}

inline TScpiMember WaitingCommand(std::string_view name, Waiter wait) {
    TScpiMember m;
    m.Name = name;
    m.Kind = TScpiMemberKind::WaitCall;
    m.Wait = wait;
    return m;
}

using GetterWith = TScpiValue (*)(const TScpiNode&, const TScpiArgs&);
using PutterWith = void (*)(const TScpiNode&, const TScpiArgs&, const TScpiValue&);
using CallerWith = void (*)(const TScpiNode&, const TScpiArgs&);
using PutWaiter = std::shared_ptr<TScpiWait> (*)(const TScpiNode&, const TScpiValue&);

// A property with arguments: the rule's number (when it has one) and then the parameters.
inline TScpiMember PropertyWith(std::string_view name, TScpiType type, TScpiIndexRule rule,
                                std::vector<TScpiType> params, GetterWith get, PutterWith put = nullptr) {
    TScpiMember m = Property(name, type, nullptr);
    m.Index = rule;
    m.Params = std::move(params);
    m.GetWith = get;
    m.PutWith = put;
    return m;
}

inline TScpiMember CommandWith(std::string_view name, TScpiIndexRule rule, std::vector<TScpiType> params,
                               CallerWith call) {
    TScpiMember m = Command(name, nullptr);
    m.Index = rule;
    m.Params = std::move(params);
    m.CallWith = call;
    return m;
}

// A put that returns once the instrument has done what it asked.
inline TScpiMember WaitingPut(std::string_view name, TScpiType type, PutWaiter put) {
    TScpiMember m = Property(name, type, nullptr);
    m.PutWait = put;
    return m;
}

inline TScpiMember Optional(TScpiMember m) {
    m.Optional = true;
    return m;
}

inline TScpiMember StartingSweep(TScpiMember m) {
    m.StartsSweep = true;
    return m;
}

inline TScpiMember WithUnit(TScpiMember m, TScpiQuantity unit) {
    m.Unit = unit;
    return m;
}

// Declared for clients, without effect: reads answer the constant, writes are accepted.
inline TScpiMember Constant(std::string_view name, TScpiType type, TScpiValue (*get)(const TScpiNode&)) {
    return Property(name, type, get, [](const TScpiNode&, const TScpiValue&) {});
}

// Frequencies: Hz at the interface, MHz in the model.
inline constexpr double kHzPerMHz = 1e6;
// Point delay: seconds at the interface, milliseconds in the model.
inline constexpr double kMsPerSecond = 1000;

} // namespace zorvat::scpimembers
