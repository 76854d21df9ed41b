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

// Frequencies: Hz at the interface, MHz in the model.
inline constexpr double kHzPerMHz = 1e6;
// Point delay: seconds at the interface, milliseconds in the model.
inline constexpr double kMsPerSecond = 1000;

} // namespace zorvat::scpimembers
