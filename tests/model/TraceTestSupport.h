// Test doubles for traces: a channel view that owns a range and a trace list, and recording stand-ins
// for the marker, limit/ripple and memory units that a trace reaches through its environment.
#pragma once

#include "RangeTestSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "instrument/CodedError.h"
#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MeasurementHost.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorvat::test {

// Stand-ins for the analysis and memory units' objects: the real classes (the trace keeps pointers to
// them and never looks inside), plus what the tests record. Each fake is only ever made by the fake unit
// below, so the unit's static_cast back to the fake is sound.
class FakeMarkerList : public TMarkerList {
public:
    explicit FakeMarkerList(TObject* owner) : TMarkerList(owner) {}
    // Raised once by each FakeAnalysis::UpdateMarkers call on this list, so a test can read how
    // often the trace asked for a marker update.
    std::int32_t Updates = 0;
    std::string Text; // saved and loaded under the key "Markers"
};
// One template gives both line fakes: Tests counts the TestLimit or TestRipple calls, and Table is
// what FakeAnalysis writes and reads with SaveTable and LoadTable under the prefix "Limit" or
// "Ripple".
template <class Line> class FakeLineOf : public Line {
public:
    explicit FakeLineOf(TObject* owner) : Line(owner) {}
    std::int32_t Tests = 0;
    std::vector<double> Table; // a small segment table
};
using FakeLimitLine = FakeLineOf<TLimitLine>;
using FakeRippleLine = FakeLineOf<TRippleLine>;
// Every field is read or set only by FakeMemories: Filled is the memory count (1 or 0) and the
// saved TraceCount, Matches answers ActiveMatchesTrace, Data is the active processed data and
// Recalculations counts RecalculateAll calls.
class FakeMemoryList : public TMemoryList {
public:
    FakeMemoryList(TObject* owner, TMeasurement& trace) : TMemoryList(owner, trace) {}
    bool Filled = false;
    bool Matches = true;
    // GetActiveRange dereferences this pointer as it is, so a test must set it before the trace
    // asks for the active range.
    TRange* Range = nullptr; // the stored range (owned by the test)
    std::vector<TComplex> Data;
    std::int32_t Recalculations = 0;
};

inline FakeMarkerList& AsFake(TMarkerList& m) {
    return static_cast<FakeMarkerList&>(m);
}
inline const FakeMarkerList& AsFake(const TMarkerList& m) {
    return static_cast<const FakeMarkerList&>(m);
}
inline FakeLimitLine& AsFake(TLimitLine& l) {
    return static_cast<FakeLimitLine&>(l);
}
inline const FakeLimitLine& AsFake(const TLimitLine& l) {
    return static_cast<const FakeLimitLine&>(l);
}
inline FakeRippleLine& AsFake(TRippleLine& l) {
    return static_cast<FakeRippleLine&>(l);
}
inline const FakeRippleLine& AsFake(const TRippleLine& l) {
    return static_cast<const FakeRippleLine&>(l);
}
inline FakeMemoryList& AsFake(TMemoryList& l) {
    return static_cast<FakeMemoryList&>(l);
}
inline const FakeMemoryList& AsFake(const TMemoryList& l) {
    return static_cast<const FakeMemoryList&>(l);
}
// These helpers reach the trace's object through its getter and cast it without a check, so that
// object must have come from FakeAnalysis or FakeMemories.
inline FakeMarkerList& Markers(TMeasurement& t) {
    return AsFake(*t.GetMarkers());
}
inline FakeLimitLine& Limit(TMeasurement& t) {
    return AsFake(*t.GetLimitLine());
}
inline FakeRippleLine& Ripple(TMeasurement& t) {
    return AsFake(*t.GetRippleLine());
}
inline FakeMemoryList& Memory(TMeasurement& t) {
    return AsFake(*t.GetMemories());
}

// Keys prefix + "Count", then prefix + "0", prefix + "1", ...
inline void SaveTable(const std::vector<double>& table, IniFile& ini, std::string_view section,
                      const std::string& prefix) {
    ini.WriteInteger(section, prefix + "Count", static_cast<std::int32_t>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i)
        ini.WriteFloat(section, prefix + std::to_string(i), table[i]);
}

inline void LoadTable(std::vector<double>& table, const IniFile& ini, std::string_view section,
                      const std::string& prefix) {
    // assign replaces the whole table. A missing count reads as 0 and std::max clamps a negative
    // one to 0, so both leave an empty table. A missing entry reads as 0.0: LimitCount=2 with only
    // Limit0 stored gives {Limit0, 0.0}.
    table.assign(static_cast<std::size_t>(std::max(0, ini.ReadInteger(section, prefix + "Count", 0))), 0.0);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = ini.ReadFloat(section, prefix + std::to_string(i), 0.0);
}

// Calls that carry no state of their own are recorded as strings in Calls, naming each list "T"
// plus its trace index. CoupleFrom of trace 2 from trace 0 adds "T2<T0", and DeleteCoupledMarker
// on trace 1 with n = 4 and source trace 3 adds "T1.Delete4from3".
class FakeAnalysis : public ITraceAnalysis {
public:
    std::vector<std::string> Calls;
    // When set, LoadLimitLine throws before reading anything, so the line keeps its old table;
    // ripple loading ignores this flag.
    bool FailLoad = false;

    TLimitLine* CreateLimitLine(TMeasurement& t) override { return Create<FakeLimitLine>(&t); }
    TRippleLine* CreateRippleLine(TMeasurement& t) override { return Create<FakeRippleLine>(&t); }
    TMarkerList* CreateMarkerList(TMeasurement& t) override { return Create<FakeMarkerList>(&t); }
    void UpdateMarkers(TMarkerList& m) override { ++AsFake(m).Updates; }
    void SetEnableReference(TMarkerList& m, bool on) override {
        Calls.push_back(Name(m) + (on ? ".RefOn" : ".RefOff"));
    }
    // As the real one: switching all markers off ends the coupling too.
    void AllOff(TMarkerList& m) override {
        Calls.push_back(Name(m) + ".AllOff");
        m.GetMeasurement().GetList().SetMarkerCouple(false);
    }
    void CoupleFrom(TMarkerList& target, TMarkerList& source) override {
        Calls.push_back(Name(target) + "<" + Name(source));
    }
    void DeleteCoupledMarker(TMarkerList& m, TMeasurement& source, std::int32_t n) override {
        Calls.push_back(Name(m) + ".Delete" + std::to_string(n) + "from" +
                        std::to_string(source.GetTraceIndex()));
    }
    void SaveMarkers(const TMarkerList& m, IniFile& ini, std::string_view section) override {
        ini.WriteString(section, "Markers", AsFake(m).Text);
    }
    void LoadMarkers(TMarkerList& m, const IniFile& ini, std::string_view section) override {
        // A missing key gives an empty string, so loading a section without markers clears the
        // earlier Text.
        AsFake(m).Text = ini.ReadString(section, "Markers", "");
    }
    void TestLimit(TLimitLine& l) override { ++AsFake(l).Tests; }
    void SaveLimitLine(const TLimitLine& l, IniFile& ini, std::string_view section) override {
        SaveTable(AsFake(l).Table, ini, section, "Limit");
    }
    void LoadLimitLine(TLimitLine& l, const IniFile& ini, std::string_view section) override {
        if (FailLoad)
            throw std::runtime_error("bad limit table");
        LoadTable(AsFake(l).Table, ini, section, "Limit");
    }
    void TestRipple(TRippleLine& l) override { ++AsFake(l).Tests; }
    void SaveRippleLine(const TRippleLine& l, IniFile& ini, std::string_view section) override {
        SaveTable(AsFake(l).Table, ini, section, "Ripple");
    }
    void LoadRippleLine(TRippleLine& l, const IniFile& ini, std::string_view section) override {
        LoadTable(AsFake(l).Table, ini, section, "Ripple");
    }

    // Trace index 3 gives "T3"; every entry in Calls uses this same naming.
    static std::string Name(const TMarkerList& m) {
        return "T" + std::to_string(m.GetMeasurement().GetTraceIndex());
    }
};

// The memory count is only ever 0 or 1: LoadFromIni sets Filled for any TraceCount above 0, so a
// stored count of 5 loads as one memory and saves back as 1.
class FakeMemories : public ITraceMemories {
public:
    TMemoryList* CreateMemoryList(TMeasurement& t) override { return Create<FakeMemoryList>(&t, t); }
    std::int32_t GetCount(const TMemoryList& l) const override { return AsFake(l).Filled ? 1 : 0; }
    bool ActiveMatchesTrace(const TMemoryList& l) const override { return AsFake(l).Matches; }
    const TRange& GetActiveRange(const TMemoryList& l) const override { return *AsFake(l).Range; }
    const std::vector<TComplex>& GetActiveProcessedData(const TMemoryList& l) const override {
        return AsFake(l).Data;
    }
    void RecalculateAll(TMemoryList& l) override { ++AsFake(l).Recalculations; }
    void SaveToIni(const TMemoryList& l, IniFile& ini, std::string_view section) override {
        ini.WriteInteger(section, "TraceCount", AsFake(l).Filled ? 1 : 0);
    }
    void LoadFromIni(TMemoryList& l, const IniFile& ini, std::string_view section) override {
        AsFake(l).Filled = ini.ReadInteger(section, "TraceCount", 0) > 0;
    }
};

// The channel view: owns its range and trace list and answers the range's change as the channel window
// does (every trace's OnSweepDone).
class FakeChannelView : public TObject, public IChannelView {
public:
    // The range is made and enabled before its change handler is set. The handler returns while
    // Traces is still null or the sender is null, and for each later change it calls OnSweepDone
    // on every trace in list order.
    FakeChannelView() {
        Range = CreateOwned<TRange>(nullptr);
        Range->SetEnabled(true);
        Range->OnChange = [this](TObject* sender) {
            if (sender == nullptr || Traces == nullptr)
                return;
            for (std::int32_t i = 0; i < Traces->GetCount(); ++i)
                Traces->GetTrace(i)->OnSweepDone();
        };
        Traces = CreateOwned<TMeasureList>(this, *this);
    }
    // The traces go before the range, so no trace outlives the range that GetChannelRange hands
    // out.
    ~FakeChannelView() override {
        Traces.reset();
        Range.reset();
    }

    TRange& GetChannelRange() const override { return *Range; }
    std::int32_t GetDivisions() const override { return Divisions; }
    std::int32_t GetMarkerAlign() const override { return MarkerAlign; }
    void SetMarkerAlign(std::int32_t align) override { MarkerAlign = align; }
    TimeDomainParam GetTimeDomain() const override { return Time; }
    // The getters convert Time's transform start and stop with ToDistance. The setters below only
    // record a text such as "start 1.500000" (std::to_string's six decimals), so Time never
    // changes and tests check TransformBounds instead.
    double GetTransformStartDistance() const override { return ToDistance(Time.TransformStart); }
    double GetTransformStopDistance() const override { return ToDistance(Time.TransformStop); }
    void SetTransformStartDistance(double x) override {
        TransformBounds.push_back("start " + std::to_string(x));
    }
    void SetTransformStopDistance(double x) override {
        TransformBounds.push_back("stop " + std::to_string(x));
    }
    void SetTransformCenterDistance(double x) override {
        TransformBounds.push_back("center " + std::to_string(x));
    }
    // The loss grows linearly with time: LossPerSecond 1e9 and t = 2e-9 give 2, and the default of
    // 0 gives no loss.
    double CableLossAtTime(double t) const override { return t * LossPerSecond; }
    void RequestRepaint() override { ++Repaints; }
    void NotifyChange(TObject* sender) override { Changes.push_back(sender); }

    // Unit 0 gives nanoseconds, 1 gives metres and any other value gives feet. The distance is
    // half the path light covers in t, scaled by VelocityFactor. For t = 10e-9 and factor 1 the
    // results are 10, about 1.499 m and about 4.918 ft.
    double ToDistance(double t) const {
        const double metres = t * 0.5 * 299792458.0 * VelocityFactor;
        return DistanceUnit == 0 ? t * 1e9 : DistanceUnit == 1 ? metres : metres / 0.3048;
    }

    Owned<TRange> Range;
    Owned<TMeasureList> Traces;
    std::int32_t Divisions = 10;
    std::int32_t MarkerAlign = 0;
    TimeDomainParam Time;
    std::int32_t DistanceUnit = 0;
    double VelocityFactor = 1.0;
    double LossPerSecond = 0.0;
    // Repaints counts RequestRepaint calls; Changes keeps every NotifyChange sender in call order,
    // duplicates included.
    std::int32_t Repaints = 0;
    std::vector<TObject*> Changes;
    std::vector<std::string> TransformBounds;
};

// A channel with a linear sweep and an environment that the test may fill; everything is undone at the end.
class TraceFixture : public ::testing::Test {
protected:
    // setup is declared before installed, so the point setup exists when it is installed and is
    // destroyed only after it is uninstalled. The destructor releases the view first, while the
    // fakes it was made with still exist.
    TraceFixture() : installed(&setup) {}
    ~TraceFixture() override { view.reset(); }

    // A fresh view with a linear sweep; the trace list starts empty.
    void MakeView(double start = 100, double stop = 300, std::int32_t points = 201) {
        // The old view and its traces are destroyed before the new view is built, so two views
        // never exist at once.
        view.reset();
        view = std::make_unique<FakeChannelView>();
        SetLinear(start, stop, points);
    }

    // The range's current parameters are read back and only the mode, bounds and point count are
    // replaced, so other settings and the segment list are kept. mode may name a sweep other than
    // linear.
    void SetLinear(double start, double stop, std::int32_t points, std::int32_t mode = kSweepLinear) {
        TRange& r = range();
        RangeParam p = r.GetParam();
        p.SweepMode = mode;
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        r.SetParam(true, p, r.GetSegments());
    }

    void InstallAnalysis() { TraceEnvironment().Analysis = &analysis; }
    void InstallMemories() { TraceEnvironment().Memories = &memories; }
    void InstallDistanceUnit() {
        // The unit is read from the view at each call, so a test can change DistanceUnit later;
        // the view must exist whenever it is called.
        TraceEnvironment().DistanceUnits = [this] { return view->DistanceUnit; };
    }

    TRange& range() { return *view->Range; }
    TMeasureList& list() { return *view->Traces; }
    TMeasurement& trace(std::int32_t i = 0) { return *list().GetTrace(i); }

    // Writes the same value into every reading that a mode may take of point i.
    void SetPoint(std::int32_t i, TComplex v) {
        TFPoint* p = range().GetPoint(i);
        p->Value[0] = v;
        p->RawValue[0] = v;
        p->RawValue[1] = v;
        p->AuxValue = v;
    }
    // The sweep reads every point of r, as the scanner reports them.
    static void Swept(TRange& r) {
        for (std::int32_t i = 0; i < r.GetCount(); ++i)
            r.PointMeasured(i);
    }
    void SetAllPoints(const std::function<TComplex(std::int32_t)>& f) {
        // The order matters: values first, then the sweep report for every point, then each
        // trace's Recalculate, so the traces compute from the new readings. With f(i) = i, point 5
        // reads 5 in every field that SetPoint writes.
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i)
            SetPoint(i, f(i));
        Swept(range());
        for (std::int32_t i = 0; i < list().GetCount(); ++i)
            trace(i).Recalculate();
    }

    // Declared first, so it is destroyed last, after every member that used the installed
    // environment.
    ScopedTraceEnvironment environment;
    FakePointSetup setup;
    ScopedPointSetup installed;
    FakeAnalysis analysis;
    FakeMemories memories;
    std::unique_ptr<FakeChannelView> view;
};

} // namespace zorvat::test
