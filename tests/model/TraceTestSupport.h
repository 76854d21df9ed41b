// Test doubles for traces: a channel view that owns a range and a trace list, and recording stand-ins
// for the marker, limit/ripple and memory units that a trace reaches through its environment.
#pragma once

#include "RangeTestSupport.h"

#include "instrument/CodedError.h"
#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorvat::testing {

// Stand-ins for the analysis and memory units' objects: only what a trace needs of them. The trace
// keeps them as opaque pointers of the real classes' names (it never looks inside), so the doubles
// travel through those pointers and come back as what they are.
class FakeMarkerList : public TFObject {
public:
    explicit FakeMarkerList(TObject* owner) : TFObject(owner) {}
    std::int32_t Updates = 0;
    std::string Text; // saved and loaded under the key "Markers"
};
class FakeLine : public TFObject {
public:
    explicit FakeLine(TObject* owner) : TFObject(owner) {}
    std::int32_t Tests = 0;
    std::vector<double> Table; // a small segment table
};
class FakeMemoryList : public TFObject {
public:
    explicit FakeMemoryList(TObject* owner) : TFObject(owner) {}
    bool Filled = false;
    bool Matches = true;
    TRange* Range = nullptr; // the stored range (owned by the test)
    std::vector<TComplex> Data;
    std::int32_t Recalculations = 0;
};

template <class Fake, class Opaque> Fake& Unwrap(Opaque& o) {
    return *reinterpret_cast<Fake*>(&o);
}
template <class Fake, class Opaque> const Fake& Unwrap(const Opaque& o) {
    return *reinterpret_cast<const Fake*>(&o);
}
template <class Opaque, class Fake> Opaque* Wrap(Fake* f) {
    return reinterpret_cast<Opaque*>(f);
}
inline FakeMarkerList& Markers(TMeasurement& t) {
    return Unwrap<FakeMarkerList>(*t.GetMarkers());
}
inline FakeLine& Limit(TMeasurement& t) {
    return Unwrap<FakeLine>(*t.GetLimitLine());
}
inline FakeLine& Ripple(TMeasurement& t) {
    return Unwrap<FakeLine>(*t.GetRippleLine());
}
inline FakeMemoryList& Memory(TMeasurement& t) {
    return Unwrap<FakeMemoryList>(*t.GetMemories());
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
    table.assign(static_cast<std::size_t>(std::max(0, ini.ReadInteger(section, prefix + "Count", 0))), 0.0);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = ini.ReadFloat(section, prefix + std::to_string(i), 0.0);
}

class FakeAnalysis : public ITraceAnalysis {
public:
    std::vector<std::string> Calls;
    bool FailLoad = false;

    TLimitLine* CreateLimitLine(TMeasurement& t) override { return Wrap<TLimitLine>(Create<FakeLine>(&t)); }
    TRippleLine* CreateRippleLine(TMeasurement& t) override {
        return Wrap<TRippleLine>(Create<FakeLine>(&t));
    }
    TMarkerList* CreateMarkerList(TMeasurement& t) override {
        return Wrap<TMarkerList>(Create<FakeMarkerList>(&t));
    }
    void UpdateMarkers(TMarkerList& m) override { ++Unwrap<FakeMarkerList>(m).Updates; }
    void SetEnableReference(TMarkerList& m, bool on) override {
        Calls.push_back(Name(m) + (on ? ".RefOn" : ".RefOff"));
    }
    // As the real one: switching all markers off ends the coupling too.
    void AllOff(TMarkerList& m) override {
        Calls.push_back(Name(m) + ".AllOff");
        static_cast<TMeasurement*>(Unwrap<FakeMarkerList>(m).GetOwner())->GetList().SetMarkerCouple(false);
    }
    void CoupleFrom(TMarkerList& target, TMarkerList& source) override {
        Calls.push_back(Name(target) + "<" + Name(source));
    }
    void DeleteCoupledMarker(TMarkerList& m, TMeasurement& source, std::int32_t n) override {
        Calls.push_back(Name(m) + ".Delete" + std::to_string(n) + "from" +
                        std::to_string(source.GetTraceIndex()));
    }
    void SaveMarkers(const TMarkerList& m, IniFile& ini, std::string_view section) override {
        ini.WriteString(section, "Markers", Unwrap<FakeMarkerList>(m).Text);
    }
    void LoadMarkers(TMarkerList& m, const IniFile& ini, std::string_view section) override {
        Unwrap<FakeMarkerList>(m).Text = ini.ReadString(section, "Markers", "");
    }
    void TestLimit(TLimitLine& l) override { ++Unwrap<FakeLine>(l).Tests; }
    void SaveLimitLine(const TLimitLine& l, IniFile& ini, std::string_view section) override {
        SaveTable(Unwrap<FakeLine>(l).Table, ini, section, "Limit");
    }
    void LoadLimitLine(TLimitLine& l, const IniFile& ini, std::string_view section) override {
        if (FailLoad)
            throw std::runtime_error("bad limit table");
        LoadTable(Unwrap<FakeLine>(l).Table, ini, section, "Limit");
    }
    void TestRipple(TRippleLine& l) override { ++Unwrap<FakeLine>(l).Tests; }
    void SaveRippleLine(const TRippleLine& l, IniFile& ini, std::string_view section) override {
        SaveTable(Unwrap<FakeLine>(l).Table, ini, section, "Ripple");
    }
    void LoadRippleLine(TRippleLine& l, const IniFile& ini, std::string_view section) override {
        LoadTable(Unwrap<FakeLine>(l).Table, ini, section, "Ripple");
    }

    static std::string Name(const TMarkerList& m) {
        const auto* trace = static_cast<const TMeasurement*>(Unwrap<FakeMarkerList>(m).GetOwner());
        return "T" + std::to_string(trace->GetTraceIndex());
    }
};

class FakeMemories : public ITraceMemories {
public:
    TMemoryList* CreateMemoryList(TMeasurement& t) override {
        return Wrap<TMemoryList>(Create<FakeMemoryList>(&t));
    }
    std::int32_t GetCount(const TMemoryList& l) const override {
        return Unwrap<FakeMemoryList>(l).Filled ? 1 : 0;
    }
    bool ActiveMatchesTrace(const TMemoryList& l) const override { return Unwrap<FakeMemoryList>(l).Matches; }
    const TRange& GetActiveRange(const TMemoryList& l) const override {
        return *Unwrap<FakeMemoryList>(l).Range;
    }
    const std::vector<TComplex>& GetActiveProcessedData(const TMemoryList& l) const override {
        return Unwrap<FakeMemoryList>(l).Data;
    }
    void RecalculateAll(TMemoryList& l) override { ++Unwrap<FakeMemoryList>(l).Recalculations; }
    void SaveToIni(const TMemoryList& l, IniFile& ini, std::string_view section) override {
        ini.WriteInteger(section, "TraceCount", Unwrap<FakeMemoryList>(l).Filled ? 1 : 0);
    }
    void LoadFromIni(TMemoryList& l, const IniFile& ini, std::string_view section) override {
        Unwrap<FakeMemoryList>(l).Filled = ini.ReadInteger(section, "TraceCount", 0) > 0;
    }
};

// The channel view: owns its range and trace list and answers the range's change as the channel window
// does (every trace's OnSweepDone).
class FakeChannelView : public TObject, public IChannelView {
public:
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
    ~FakeChannelView() override {
        Traces.reset();
        Range.reset();
    }

    TRange& GetChannelRange() const override { return *Range; }
    std::int32_t GetDivisions() const override { return Divisions; }
    std::int32_t GetMarkerAlign() const override { return MarkerAlign; }
    void SetMarkerAlign(std::int32_t align) override { MarkerAlign = align; }
    TimeDomainParam GetTimeDomain() const override { return Time; }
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
    double CableLossAtTime(double t) const override { return t * LossPerSecond; }
    void RequestRepaint() override { ++Repaints; }
    void NotifyChange(TObject* sender) override { Changes.push_back(sender); }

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
    std::int32_t Repaints = 0;
    std::vector<TObject*> Changes;
    std::vector<std::string> TransformBounds;
};

using test::ExpectCodedError;

// A channel with a linear sweep and an environment that the test may fill; everything is undone at the end.
class TraceFixture : public ::testing::Test {
protected:
    TraceFixture() : installed(&setup) {}
    ~TraceFixture() override {
        view.reset();
        TraceEnvironment() = TTraceEnvironment{};
    }

    // A fresh view with a linear sweep; the trace list starts empty.
    void MakeView(double start = 100, double stop = 300, std::int32_t points = 201) {
        view.reset();
        view = std::make_unique<FakeChannelView>();
        SetLinear(start, stop, points);
    }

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
    void SetAllPoints(const std::function<TComplex(std::int32_t)>& f) {
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i)
            SetPoint(i, f(i));
        for (std::int32_t i = 0; i < list().GetCount(); ++i)
            trace(i).Recalculate();
    }

    FakePointSetup setup;
    ScopedPointSetup installed;
    FakeAnalysis analysis;
    FakeMemories memories;
    std::unique_ptr<FakeChannelView> view;
};

} // namespace zorvat::testing
