// TRIGger, INITiate, the IEEE 488.2 common commands, OUTPut and STATus. Triggering is global: the
// INITiate node's channel was checked when it was made and is never read.
#include "automation/ScpiMembers.h"
#include "automation/ScpiWait.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"

namespace zorvat {

using namespace scpimembers;

namespace {

ScannerControl& SweepEngine() {
    // The module may have no scanner object. Every trigger action goes through this check, so each
    // one fails with coded error 0 instead of dereferencing null.
    ScannerControl* scanner = Scanners().GetScanner();
    if (scanner == nullptr)
        ThrowCoded("The scanner is not available", 0);
    return *scanner;
}

void RequireTriggerWait() {
    // Any scanner state other than 1 gives the not-wait-state error. Both IMMediate and SINGle
    // check this before they trigger.
    if (SweepEngine().GetState() != 1)
        ThrowCoded("Trigger system is not in the trigger wait state", scpierr::kNotWaitState);
}

std::shared_ptr<TScpiWait> SingleSweep(const TScpiNode&) {
    // The state check comes first, then the refusal of a second pending wait. The wait is created
    // before TriggerBus is called, so it already exists when the sweep starts. It is handed back
    // to the caller, which waits for the sweep to end.
    RequireTriggerWait();
    // A second wait would leave one sweep-end watcher behind the other's back.
    if (IsSweepWaitPending())
        ThrowCoded("Execution error", scpierr::kExecution);
    auto wait = MakeSweepWait();
    Scanners().TriggerBus();
    return wait;
}

const TScpiNodeClass& SequenceClass() {
    static const TScpiNodeClass cls{
        "SCPI_TRIGger_SEQuence",
        {
            Property(
                "SOURce", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return Scanners().GetTriggerSourceText(); },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetTriggerSourceText(AsWord(v)); }),
            Optional(StartingSweep(Command("IMMediate",
                                           [](const TScpiNode&) {
                                               // Makes the same state check as SINGle, but returns
                                               // without waiting for the sweep to end.
                                               RequireTriggerWait();
                                               Scanners().TriggerBus();
                                           }))),
            WaitingCommand("SINGle", SingleSweep),
        }};
    return cls;
}

// The status registers are declared for clients but not kept: reads answer 0, writes change nothing.
TScpiMember Register(std::string_view name, bool writable) {
    // Only writable registers get a putter. The static_cast is needed because the two arms of the
    // conditional, a lambda and nullptr, have no common type without it. A null putter leaves the
    // register query-only.
    return Property(
        name, TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return std::int32_t{0}; },
        writable ? static_cast<Putter>([](const TScpiNode&, const TScpiValue&) {}) : nullptr);
}

const TScpiNodeClass& OperationClass() {
    // CONDition and EVENt are query-only; ENABle and both transition filters accept writes and
    // discard them.
    static const TScpiNodeClass cls{"SCPI_STATus_OPERation",
                                    {
                                        Register("CONDition", false),
                                        Register("ENABle", true),
                                        Register("EVENt", false),
                                        Register("NTRansition", true),
                                        Register("PTRansition", true),
                                    }};
    return cls;
}

// LIMit and RLIMit lead to no node: anything below them is an undefined header.
const TScpiNodeClass& QuestionableClass() {
    // Has the same five members as OPERation, and each behaves the same way.
    static const TScpiNodeClass cls{"SCPI_STATus_QUEStionable",
                                    {
                                        Register("CONDition", false),
                                        Register("ENABle", true),
                                        Register("EVENt", false),
                                        Register("NTRansition", true),
                                        Register("PTRansition", true),
                                    }};
    return cls;
}

} // namespace

const TScpiNodeClass& TriggerClass() {
    // SEQuence is optional, so under the optional-mnemonic rule TRIGger:SOURce can be written
    // without it.
    static const TScpiNodeClass cls{"SCPI_TRIGger", {Optional(Child("SEQuence", SequenceClass))}};
    return cls;
}

const TScpiNodeClass& InitiateClass() {
    static const TScpiNodeClass cls{
        "SCPI_INITiate",
        {
            Property(
                "CONTinuous", TScpiType::Bool,
                [](const TScpiNode&) -> TScpiValue {
                    // Only continuous mode reads true; hold and single both read false. Writing
                    // false sets hold, never single.
                    return Scanners().TriggerMode == TScannerModule::kTriggerContinuous;
                },
                [](const TScpiNode&, const TScpiValue& v) {
                    Scanners().SetTriggerMode(AsBool(v) ? TScannerModule::kTriggerContinuous
                                                        : TScannerModule::kTriggerHold);
                }),
            Optional(StartingSweep(Command("IMMediate",
                                           [](const TScpiNode&) {
                                               TScannerModule& module = Scanners();
                                               // A single sweep is started only from hold. In
                                               // continuous or single mode the command gives "Init
                                               // ignored", and the trigger mode is left as it was.
                                               if (module.TriggerMode != TScannerModule::kTriggerHold)
                                                   ThrowCoded("Init ignored", scpierr::kInitIgnored);
                                               module.SetTriggerMode(TScannerModule::kTriggerSingle);
                                           }))),
        }};
    return cls;
}

const TScpiNodeClass& Ieee4882Class() {
    // RST does a preset and then sets the trigger mode to hold, the one mode from which
    // INITiate:IMMediate is accepted.
    static const TScpiNodeClass cls{
        "SCPI_IEEE4882",
        {
            Property("IDN", TScpiType::Text,
                     [](const TScpiNode&) -> TScpiValue { return ApplicationName(); }),
            Command("RST",
                    [](const TScpiNode&) {
                        MainWindow().Preset();
                        Scanners().SetTriggerMode(TScannerModule::kTriggerHold);
                    }),
            StartingSweep(Command("TRG",
                                  [](const TScpiNode&) {
                                      TScannerModule& module = Scanners();
                                      // With any trigger source other than the bus, TRG does
                                      // nothing and gives no error.
                                      if (module.TriggerSource == TScannerModule::kSourceBus)
                                          module.TriggerBus();
                                  })),
            Command("WAI", [](const TScpiNode&) {}),
            Command("CLS", [](const TScpiNode&) {}),
        }};
    return cls;
}

const TScpiNodeClass& OutputClass() {
    // STATe always reads true, and writes are accepted and discarded.
    static const TScpiNodeClass cls{
        "SCPI_OUTPut",
        {
            Property(
                "STATe", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return true; },
                [](const TScpiNode&, const TScpiValue&) {}),
        }};
    return cls;
}

const TScpiNodeClass& StatusClass() {
    // PRESet does nothing; the registers below it are not kept and always read 0.
    static const TScpiNodeClass cls{"SCPI_STATus",
                                    {
                                        Command("PRESet", [](const TScpiNode&) {}),
                                        Child("OPERation", OperationClass),
                                        Child("QUEStionable", QuestionableClass),
                                    }};
    return cls;
}

} // namespace zorvat
