/*
 * Tests the scanner module, which sits between the settings and a scanner control. The fixture
 * provides `module`, a recording fake `scanner`, and `changes`. `Take()` returns the calls the
 * fake has recorded, and the tests compare that list with what they expect. `changes` gathers the
 * value that each module change event reports. The tests cover defaults, the built-in cable table,
 * starting and triggering sweeps, clamping setters, automation words, cable rows, preset, and INI
 * persistence. Several setters stop the sweep, rebuild the scan list or restart it, and the order
 * of those recorded calls is checked exactly.
 */
#include "ScannerModuleTestSupport.h"

#include "instrument/CodedError.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// Expected defaults: trigger mode 2 is continuous, since out-of-range modes clamp to 2. Distance
// units 1 reads back as "METR", and sources 0 mean internal. The table holds 14 cable rows, and
// row 0, "User Defined", starts at velocity 1 and loss 0.
TEST_F(ScannerModuleTest, DefaultsAndBuiltInCables) {
    // The constructed module is reachable through the `ScannerModule` pointer and as the fixture's
    // owner.
    EXPECT_EQ(ScannerModule, module.get());
    EXPECT_EQ(owner_, module.get());
    EXPECT_EQ(module->GetScanner(), scanner);
    EXPECT_EQ(module->TriggerMode, 2);
    EXPECT_EQ(module->TriggerSource, 0);
    EXPECT_EQ(module->ReferenceSource, 0);
    EXPECT_EQ(module->StartIndex, 0);
    EXPECT_EQ(module->VelocityFactor, 1.0);
    EXPECT_EQ(module->CableLoss, 0.0);
    EXPECT_EQ(module->DistanceUnits, 1);
    EXPECT_FALSE(module->Attenuator20dB);
    EXPECT_FALSE(module->EnableCableLoss);
    EXPECT_EQ(module->CableStdIndex, 0);
    EXPECT_EQ(module->CableListFile, "");

    const struct {
        const char* name;
        double velocity, loss;
    } rows[] = {
        {"User Defined", 1.0, 0.0},
        {"RG142", 0.69, 0.443},
        {"RG17, 17A", 0.659, 0.18},
        {"RG174", 0.66, 0.984},
        {"RG178B", 0.69, 1.509},
        {"RG187, 188", 0.69, 1.017},
        {"RG213/U", 0.66, 0.292},
        {"RG214", 0.659, 0.292},
        {"RG223", 0.659, 0.165},
        {"RG55, 55A, 55B", 0.659, 0.541},
        {"RG58, 58B", 0.659, 1.574},
        {"RG58A, 58C", 0.659, 0.787},
        {"RG8, 8A, 10, 10A", 0.659, 0.262},
        {"RG9, 9A", 0.659, 0.289},
    };
    // Asserting the count first keeps the loop below from indexing past a shorter table.
    ASSERT_EQ(module->CableStdsCount(), 14);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(rows[i].name);
        const TCableStd& row = module->CableStdsItem(i);
        EXPECT_EQ(row.Name, rows[i].name);
        EXPECT_EQ(row.Velocity, rows[i].velocity);
        EXPECT_EQ(row.CableLoss, rows[i].loss);
        // Every built-in row carries the same frequency of 1000.
        EXPECT_EQ(row.Frequency, 1000.0);
    }
}

// Destroying a module disconnects the scanner only when it is connected. `finalCalls` keeps the
// calls the scanner saw before it went.
TEST_F(ScannerModuleTest, DestructionDisconnectsAConnectedScannerAndFreesIt) {
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        auto m = MakeModule();
        scanner->connected = connected;
        Calls last;
        scanner->finalCalls = &last;
        m.reset();
        EXPECT_EQ(last, connected ? Calls{"Disconnect"} : Calls{});
    }
    // Once the fixture's own module is destroyed, the `ScannerModule` pointer is cleared again.
    module.reset();
    EXPECT_EQ(ScannerModule, nullptr);
}

// `Start(3)` follows the trigger source. Source 0 starts at the given item; source 1 starts a
// triggered sweep from item 0; source 2 only arms, waiting for the bus trigger. An unknown source
// does nothing, and an empty scan list or standby stops the sweep instead.
TEST_F(ScannerModuleTest, StartFollowsTheTriggerSource) {
    const struct {
        int source;
        int items;
        bool standby;
        Calls calls;
    } cases[] = {
        {0, 2, false, {"StartItem 3"}},
        {1, 2, false, {"StartTriggered"}}, // always from item 0
        {2, 2, false, {"SetState 1"}},     // armed, nothing sent
        {7, 2, false, {}},                 // unknown source: nothing
        {0, 0, false, {"StopSweep"}},      // empty scan list
        {2, 0, false, {"StopSweep"}},
        {0, 2, true, {"StopSweep"}}, // standby
        {1, 2, true, {"StopSweep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + " items " + std::to_string(c.items) +
                     (c.standby ? " standby" : ""));
        module->TriggerSource = c.source;
        scanner->items = c.items;
        scanner->standby = c.standby;
        // Resetting the state to idle keeps the armed state of one case from leaking into the
        // next.
        scanner->state = 0;
        module->Start(3);
        EXPECT_EQ(Take(), c.calls);
    }
}

// A bus trigger starts item 0 only while the scanner is armed, which is state 1. Once the sweep
// runs, a second trigger finds nothing to start.
TEST_F(ScannerModuleTest, BusTriggerStartsAnArmedSweepOnce) {
    module->TriggerSource = 2;
    module->Start(0);
    EXPECT_EQ(Take(), Calls{"SetState 1"});
    module->TriggerBus();
    EXPECT_EQ(Take(), Calls{"StartItem 0"});
    module->TriggerBus(); // sweeping: nothing
    EXPECT_EQ(Take(), Calls{});

    // Not connected, empty list or standby: the trigger is ignored.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Each variant is re-armed and connected, so only the one condition under test (variant 0
        // no connection, 1 empty list, 2 standby) can block the trigger.
        scanner->state = 1;
        scanner->connected = variant != 0;
        scanner->items = variant == 1 ? 0 : 2;
        scanner->standby = variant == 2;
        module->TriggerBus();
        EXPECT_EQ(Take(), Calls{});
    }
}

// `Stop` sends one `StopSweep`; `Rebuild` stops and then rebuilds the scan list.
// `RestartAveraging` passes the scanner's result straight back, which is 4 here.
TEST_F(ScannerModuleTest, SweepControlPassesThrough) {
    module->Stop();
    module->Rebuild();
    EXPECT_EQ(module->RestartAveraging(), 4);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "StopSweep", "RebuildScanList", "RestartAveraging"}));
}

// The module hooks the scanner's sweep-end callback and relays it to `OnSweepEnd`, with itself as
// sender and the scanner as the second argument. A null sender is dropped.
TEST_F(ScannerModuleTest, SweepEndIsRelayedWithModuleAndScanner) {
    int ends = 0;
    module->OnSweepEnd = [&](TObject* sender, ScannerControl* s) {
        EXPECT_EQ(sender, module.get());
        EXPECT_EQ(s, scanner);
        ++ends;
    };
    ASSERT_TRUE(scanner->sweepEnd);
    scanner->sweepEnd(nullptr); // no sender: nothing
    EXPECT_EQ(ends, 0);
    TObject someone;
    scanner->sweepEnd(&someone);
    EXPECT_EQ(ends, 1);
    module->OnSweepEnd = nullptr;
    scanner->sweepEnd(&someone); // unhooked: nothing to call
}

// Setting the current mode again has no effect. A real change stops the sweep and raises the
// scanner's status change with the module as the source. Single mode (1) also restarts at item 0.
// Values outside 0..2 clamp to the nearer end.
TEST_F(ScannerModuleTest, TriggerMode) {
    module->SetTriggerMode(2); // unchanged
    EXPECT_EQ(Take(), Calls{});
    EXPECT_TRUE(scanner->statusChanges.empty());

    module->SetTriggerMode(0);
    EXPECT_EQ(module->TriggerMode, 0);
    EXPECT_EQ(Take(), Calls{"StopSweep"});
    ASSERT_EQ(scanner->statusChanges.size(), 1u);
    EXPECT_EQ(scanner->statusChanges[0].first, module.get());

    module->SetTriggerMode(1);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "StartItem 0"}));

    module->SetTriggerMode(9); // clamped to continuous
    EXPECT_EQ(module->TriggerMode, 2);
    module->SetTriggerMode(-4);
    EXPECT_EQ(module->TriggerMode, 0);
    EXPECT_TRUE(changes.empty()); // the status event, not the module's change event
}

// The source changes only while connected. Leaving internal (0) for external (1) stops the sweep
// and starts a triggered one. Leaving external for bus aborts and re-arms. While connected, each
// call fires the change event, the unchanged one included, which gives three.
TEST_F(ScannerModuleTest, TriggerSourceChangesOnlyWhileConnected) {
    scanner->connected = false;
    module->SetTriggerSource(2);
    EXPECT_EQ(module->TriggerSource, 0);
    EXPECT_EQ(Take(), Calls{});
    EXPECT_TRUE(changes.empty());

    scanner->connected = true;
    module->SetTriggerSource(1); // leaving INT: stop
    EXPECT_EQ(module->TriggerSource, 1);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "StartTriggered"}));
    module->SetTriggerSource(2); // leaving EXT: the armed instrument is resynchronised
    EXPECT_EQ(Take(), (Calls{"Abort", "SetState 1"}));
    module->SetTriggerSource(2); // unchanged: only the change event
    EXPECT_EQ(Take(), Calls{});
    EXPECT_EQ(changes.size(), 3u);
}

// A disconnected scanner leaves the reference source alone and fires nothing. When connected, a
// change stops the sweep, sends the new source, restarts at item 0, and reports the old value 0.
// Repeating the same value does nothing.
TEST_F(ScannerModuleTest, ReferenceSource) {
    scanner->connected = false;
    module->SetReferenceSource(1);
    EXPECT_EQ(module->ReferenceSource, 0);
    EXPECT_TRUE(changes.empty());

    scanner->connected = true;
    module->SetReferenceSource(1);
    EXPECT_EQ(module->ReferenceSource, 1);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "SetReferenceSource ext", "StartItem 0"}));
    EXPECT_EQ(changes, (std::vector<std::optional<int>>{0}));
    module->SetReferenceSource(1); // unchanged
    EXPECT_EQ(Take(), Calls{});
    EXPECT_EQ(changes.size(), 1u);
}

// Toggling the attenuator stops, rebuilds and restarts, and fires one change event. Setting the
// same state again sends nothing.
TEST_F(ScannerModuleTest, AttenuatorRebuildsAndRestarts) {
    module->SetAttenuator(true);
    EXPECT_TRUE(module->Attenuator20dB);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "RebuildScanList", "StartItem 0"}));
    EXPECT_EQ(changes.size(), 1u);
    module->SetAttenuator(true);
    EXPECT_EQ(Take(), Calls{});
    // Works without a connection too: the scan list is rebuilt for when it comes.
    scanner->connected = false;
    module->SetAttenuator(false);
    EXPECT_FALSE(module->Attenuator20dB);
    EXPECT_EQ(Take(), (Calls{"StopSweep", "RebuildScanList", "StartItem 0"}));
}

// Unchanged values fire nothing. Each change reports the previous value: units 1→2 reports 1, then
// −3 clamps to 0 and reports 2, then enabling cable loss reports 0 for the earlier false.
TEST_F(ScannerModuleTest, DistanceUnitsAndCableLossSwitchReportThePreviousValue) {
    module->SetDistanceUnits(1);
    module->SetCableLossEnabled(false);
    EXPECT_TRUE(changes.empty());
    module->SetDistanceUnits(2);
    module->SetDistanceUnits(-3); // clamped to time
    module->SetCableLossEnabled(true);
    EXPECT_EQ(module->DistanceUnits, 0);
    EXPECT_TRUE(module->EnableCableLoss);
    EXPECT_EQ(changes, (std::vector<std::optional<int>>{1, 2, 0}));
}

// Words are matched without regard to case when they begin with a keyword. "BUSY" gives BUS,
// "extern" gives EXT and "Metres" gives METR, while "METER" and "FEET" fail. A refused word throws
// and leaves the setting where the previous case left it, so the expected values depend on the
// order of the cases. Trigger words fail with code 205; the others fail with 224.
TEST_F(ScannerModuleTest, AutomationWords) {
    scanner->connected = true;
    enum Setting { Trigger, Reference, Units, Power };
    const struct {
        Setting setting;
        const char* text;
        int value; // expected setting afterwards
        int code;  // expected error code, 0 for none
    } cases[] = {
        {Trigger, "internal", 0, 0}, {Trigger, "BUSY", 2, 0},       {Trigger, "extern", 1, 0},
        {Trigger, "Int", 0, 0},      {Trigger, "IMM", 0, 205},      {Trigger, "", 0, 205},
        {Reference, "ext", 1, 0},    {Reference, "INTERNAL", 0, 0}, {Reference, "BUS", 0, 224},
        {Units, "sec", 0, 0},        {Units, "Metres", 1, 0},       {Units, "ft", 2, 0},
        {Units, "METER", 2, 224},    {Units, "M", 2, 224},          {Power, "low", 1, 0},
        {Power, "High", 0, 0},       {Units, "FEET", 2, 224},       {Power, "MEDIUM", 0, 224},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" setting " + std::to_string(c.setting));
        const auto set = [&] {
            switch (c.setting) {
            case Trigger:
                module->SetTriggerSourceText(c.text);
                break;
            case Reference:
                module->SetReferenceSourceText(c.text);
                break;
            case Units:
                module->SetDistanceUnitsText(c.text);
                break;
            case Power:
                module->SetPowerLevelText(c.text);
                break;
            }
        };
        if (c.code == 0)
            EXPECT_NO_THROW(set());
        else
            test::ExpectCodedError(
                set, c.code, c.code == 205 ? "Invalid trigger source specifier" : "Illegal parameter value");
        // The array is indexed by the `Setting` enum, so each case reads only the setting it
        // touched; power reads as 1 when the attenuator is on.
        const int value[] = {module->TriggerSource, module->ReferenceSource, module->DistanceUnits,
                             module->Attenuator20dB ? 1 : 0};
        EXPECT_EQ(value[c.setting], c.value);
    }
}

// Without a connection the word is still checked, so an unknown word throws, but the source stays
// put.
TEST_F(ScannerModuleTest, TriggerSourceWordWithoutConnectionIsMatchedButChangesNothing) {
    scanner->connected = false;
    EXPECT_NO_THROW(module->SetTriggerSourceText("BUS"));
    EXPECT_EQ(module->TriggerSource, 0);
    EXPECT_THROW(module->SetTriggerSourceText("nothing"), ECodedError);
}

// Reference source values other than 1 read as "INT". An unknown trigger source or distance unit,
// such as 5, reads as an empty string.
TEST_F(ScannerModuleTest, WordsOfTheSettings) {
    const struct {
        int value;
        const char* trigger;
        const char* reference;
        const char* units;
    } rows[] = {
        {0, "INT", "INT", "SEC"},
        {1, "EXT", "EXT", "METR"},
        {2, "BUS", "INT", "FT"},
        {5, "", "INT", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        module->TriggerSource = r.value;
        module->ReferenceSource = r.value;
        module->DistanceUnits = r.value;
        EXPECT_EQ(module->GetTriggerSourceText(), r.trigger);
        EXPECT_EQ(module->GetReferenceSourceText(), r.reference);
        EXPECT_EQ(module->GetDistanceUnitsText(), r.units);
    }
    EXPECT_EQ(module->GetPowerLevelText(), "HIGH");
    module->Attenuator20dB = true;
    EXPECT_EQ(module->GetPowerLevelText(), "LOW");
}

// Velocity clamps to 0.001..1 and loss to 0..1000; NaN is ignored and changes nothing. Only input
// exactly equal to the current value is ignored. Otherwise, even 1.5 against a current 1.0, which
// clamps to the same 1.0, switches the selection to row 0, copies both values into it and fires
// one event. For example, velocity 0.0 becomes 0.001.
TEST_F(ScannerModuleTest, VelocityFactorAndCableLossAreClampedAndGoToTheUserRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        bool velocity; // else cable loss
        double before, in, after;
        bool fires;
    } cases[] = {
        {true, 0.5, 0.66, 0.66, true}, {true, 0.66, 0.66, 0.66, false}, // exactly equal: nothing
        {true, 0.5, 1.5, 1.0, true},   {true, 1.0, 1.5, 1.0, true},     // clamped value equal: row 0 still
        {true, 0.5, 0.0, 0.001, true}, {true, 0.5, nan, 0.5, false},    //
        {false, 0.0, 2.5, 2.5, true},  {false, 3.0, -1.0, 0.0, true},   //
        {false, 3.0, 5e3, 1e3, true},  {false, 3.0, 3.0, 3.0, false},   //
        {false, 3.0, nan, 3.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.velocity ? "velocity " : "loss ") + std::to_string(c.before) + " -> " +
                     std::to_string(c.in));
        // Selecting row 3 first makes a switch to row 0 visible in `CableStdIndex`; the field is
        // then overwritten with the case's starting value.
        module->SetCableStdIndex(3);
        double& field = c.velocity ? module->VelocityFactor : module->CableLoss;
        field = c.before;
        changes.clear();
        if (c.velocity)
            module->SetVelocityFactor(c.in);
        else
            module->SetCableLoss(c.in);
        EXPECT_EQ(field, c.after);
        EXPECT_EQ(changes.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(module->CableStdIndex, c.fires ? 0 : 3);
        if (c.fires) {
            EXPECT_EQ(module->CableStdsItem(0).Velocity, module->VelocityFactor);
            EXPECT_EQ(module->CableStdsItem(0).CableLoss, module->CableLoss);
        }
    }
}

// The index clamps as unsigned: −1 wraps to a huge value and lands on the last row, 13, just as
// 100 does. Selecting a row copies its velocity and loss into use. An event fires only when the
// selection or a value actually changes.
TEST_F(ScannerModuleTest, CableStdIndexSelectsARowAndClampsAsUnsigned) {
    const struct {
        int in;
        int selected;
    } cases[] = {{3, 3}, {100, 13}, {-1, 13}, {0, 0}, {13, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        module->SetCableStdIndex(c.in);
        EXPECT_EQ(module->CableStdIndex, c.selected);
        EXPECT_EQ(module->VelocityFactor, module->CableStdsItem(c.selected).Velocity);
        EXPECT_EQ(module->CableLoss, module->CableStdsItem(c.selected).CableLoss);
    }
    changes.clear();
    module->SetCableStdIndex(13); // same row, same values
    EXPECT_TRUE(changes.empty());
    module->CableStdsItem(13).Velocity = 0.7; // edited row: selecting it again takes the new value
    module->SetCableStdIndex(13);
    EXPECT_EQ(module->VelocityFactor, 0.7);
    EXPECT_EQ(changes.size(), 1u);
    // Row values are clamped as they are taken into use, so an edited velocity of 3.0 becomes 1.0.
    module->CableStdsItem(12).Velocity = 3.0; // typed out of range: what goes into use is limited
    module->SetCableStdIndex(12);
    EXPECT_EQ(module->VelocityFactor, 1.0);

    // `GetCableStdIndex` clamps a stored out-of-range index and writes the clamped value back.
    module->CableStdIndex = 40;
    EXPECT_EQ(module->GetCableStdIndex(), 13);
    EXPECT_EQ(module->CableStdIndex, 13);

    // With an empty table, any index falls to 0 without an event. The velocity setter then has no
    // row 0 to mirror into but still stores its value.
    module->CableStds.clear();
    changes.clear();
    module->SetCableStdIndex(5);
    EXPECT_EQ(module->CableStdIndex, 0);
    EXPECT_EQ(module->GetCableStdIndex(), 0);
    EXPECT_TRUE(changes.empty());
    module->SetVelocityFactor(0.5); // no row 0 to mirror into; still no fault
    EXPECT_EQ(module->VelocityFactor, 0.5);
}

TEST_F(ScannerModuleTest, CableRowsInsertAndDelete) {
    // The inserted row's 50-character name is cut to 39 characters. Deleting an index past the end
    // leaves the table unchanged.
    module->CableStdsInsert(1, {std::string(50, 'x'), 0.8, 0.1, 500});
    ASSERT_EQ(module->CableStdsCount(), 15);
    EXPECT_EQ(module->CableStdsItem(1).Name, std::string(39, 'x'));
    EXPECT_EQ(module->CableStdsItem(2).Name, "RG142");
    module->CableStdsDelete(1);
    module->CableStdsDelete(99); // no such row
    EXPECT_EQ(module->CableStdsCount(), 14);
    EXPECT_EQ(module->CableStdsItem(1).Name, "RG142");
}

// Preset restores every setting without change events and leaves the table rows alone. Because the
// attenuator was on, it also stops and rebuilds; with the attenuator already off, only the single
// `StopSweep` remains.
TEST_F(ScannerModuleTest, PresetRestoresDefaultsWithoutEvents) {
    module->TriggerMode = 0;
    module->TriggerSource = 2;
    module->ReferenceSource = 1;
    module->VelocityFactor = 0.5;
    module->CableLoss = 3;
    module->CableStdIndex = 4;
    module->CableListFile = "x.cbl";
    module->DistanceUnits = 2;
    module->EnableCableLoss = true;
    module->Attenuator20dB = true;
    module->CableStds.resize(3);
    module->Preset();
    EXPECT_EQ(Take(), (Calls{"StopSweep", "StopSweep", "RebuildScanList"}));
    EXPECT_EQ(module->TriggerMode, 2);
    EXPECT_EQ(module->TriggerSource, 0);
    EXPECT_EQ(module->ReferenceSource, 0);
    EXPECT_EQ(module->VelocityFactor, 1.0);
    EXPECT_EQ(module->CableLoss, 0.0);
    EXPECT_EQ(module->CableStdIndex, 0);
    EXPECT_EQ(module->CableListFile, "");
    EXPECT_EQ(module->DistanceUnits, 1);
    EXPECT_FALSE(module->EnableCableLoss);
    EXPECT_FALSE(module->Attenuator20dB);
    EXPECT_EQ(module->CableStdsCount(), 3); // the table keeps its rows
    EXPECT_TRUE(changes.empty());

    module->Preset(); // attenuator already off: no rebuild
    EXPECT_EQ(Take(), Calls{"StopSweep"});
}

// Settings are saved in a fixed key order, with distance units stored under "MetricSystem".
// Trigger mode 0 is written as 1, so it comes back as single. Loading fires no events, sends no
// calls, and copies the loaded velocity and loss into row 0 even though row 10 is selected. An
// empty INI brings back the defaults.
TEST_F(ScannerModuleTest, IniRoundTripAndKeyOrder) {
    module->DistanceUnits = 2;
    module->Attenuator20dB = true;
    module->EnableCableLoss = true;
    module->TriggerMode = 0;
    module->VelocityFactor = 0.659;
    module->CableLoss = 1.574;
    module->CableStdIndex = 10;
    IniFile ini;
    module->SaveToIni(ini);
    EXPECT_EQ(ini.ReadSection("ScannerModule"),
              (std::vector<std::string>{"MetricSystem", "Attenuator20dB", "EnableCableLoss", "TriggerMode",
                                        "VelocityFactor", "CableLoss", "CableStdIndex", "CableListFile"}));
    EXPECT_EQ(ini.ReadInteger("ScannerModule", "TriggerMode", -1), 1); // hold is stored as single

    auto other = MakeModule();
    int events = 0;
    other->OnChange = [&](TObject*, std::optional<int>) { ++events; };
    other->LoadFromIni(ini);
    EXPECT_EQ(other->DistanceUnits, 2);
    EXPECT_TRUE(other->Attenuator20dB);
    EXPECT_TRUE(other->EnableCableLoss);
    EXPECT_EQ(other->TriggerMode, 1);
    EXPECT_EQ(other->VelocityFactor, 0.659);
    EXPECT_EQ(other->CableLoss, 1.574);
    EXPECT_EQ(other->CableStdIndex, 10);
    EXPECT_EQ(other->CableStdsItem(0).Velocity, 0.659); // row 0 mirrors the loaded values
    EXPECT_EQ(other->CableStdsItem(0).CableLoss, 1.574);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Take(), Calls{}); // no rebuild, no restart

    IniFile empty;
    other->LoadFromIni(empty);
    EXPECT_EQ(other->DistanceUnits, 1);
    EXPECT_FALSE(other->Attenuator20dB);
    EXPECT_EQ(other->TriggerMode, 2);
    EXPECT_EQ(other->VelocityFactor, 1.0);
    EXPECT_EQ(other->CableStdIndex, 0);
}

// Each case writes one key into a fresh INI, so every other value loads at its default.
// Out-of-range numbers are clamped: units 7→2 and −1→0, mode 0→1 and 9→2, velocity 5→1 and
// −1→0.001, loss 1e9→1000 and −inf→0, index 100 or −3→13. A velocity of "nan" or unparseable text
// keeps the default of 1.
TEST_F(ScannerModuleTest, ValuesFromStateFilesAreClamped) {
    const struct {
        const char* key;
        const char* text;
        int units, mode;
        double velocity, loss;
        int index;
    } cases[] = {
        {"MetricSystem", "7", 2, 2, 1.0, 0.0, 0},     {"MetricSystem", "-1", 0, 2, 1.0, 0.0, 0},
        {"TriggerMode", "0", 1, 1, 1.0, 0.0, 0},      {"TriggerMode", "9", 1, 2, 1.0, 0.0, 0},
        {"VelocityFactor", "5", 1, 2, 1.0, 0.0, 0},   {"VelocityFactor", "-1", 1, 2, 0.001, 0.0, 0},
        {"VelocityFactor", "nan", 1, 2, 1.0, 0.0, 0}, {"VelocityFactor", "oops", 1, 2, 1.0, 0.0, 0},
        {"CableLoss", "1e9", 1, 2, 1.0, 1000.0, 0},   {"CableLoss", "-inf", 1, 2, 1.0, 0.0, 0},
        {"CableStdIndex", "100", 1, 2, 1.0, 0.0, 13}, {"CableStdIndex", "-3", 1, 2, 1.0, 0.0, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        IniFile ini;
        ini.WriteString("ScannerModule", c.key, c.text);
        module->LoadFromIni(ini);
        EXPECT_EQ(module->DistanceUnits, c.units);
        EXPECT_EQ(module->TriggerMode, c.mode);
        EXPECT_EQ(module->VelocityFactor, c.velocity);
        EXPECT_EQ(module->CableLoss, c.loss);
        EXPECT_EQ(module->CableStdIndex, c.index);
    }
}

} // namespace
} // namespace zorvat::test
