// The channel view's section of state files.
#include "model/RangeViewFrame.h"

#include "RangeViewTestSupport.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// ---- State files ----

TEST_F(RangeViewTest, StateSectionRoundTrip) {
    // This builds three traces: the default, S11 Phase with smoothing, and AbsA LinMag carrying
    // the marker text. Trace 1 is active and markers are coupled, so horizontal alignment is
    // allowed.
    SetLinear(1000, 2000, 201);
    list().AddTrace(kModeS11, kFormatPhase);
    list().AddTrace(kModeAbsA, kFormatLinMag);
    trace(1).SetSmoothing(true);
    list().SetActiveIndex(1);
    list().SetMarkerCouple(true);
    Markers(trace(2)).Text = "M1 1500 MHz";
    // A painter is needed for ShowCaption and OneMeasurementMarkers to take effect.
    view->SetPainter(&painter);
    view->SetDivisions(12);
    // The caption holds ';' and '=' to check that it survives the file unharmed.
    view->SetCaption("Antenna; port=1");
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    view->SetMarkerAlign(kMarkerAlignHor);
    view->SetResponseType(2);
    view->SetBeta(7.25);
    // The transform stop is set before the start so that a 12.5 ns start is not measured against
    // the default 10 ns stop.
    view->SetTransformStop(4.5e-8);
    view->SetTransformStart(1.25e-8);
    view->SetGatingEnabled(true);
    // The gate stop comes first too: setting a 20 ns start against the default 10 ns stop would
    // drag the stop to 20 ns.
    view->SetGatingStop(3e-8);
    view->SetGatingStart(2e-8);
    view->SetGatingType(1);
    view->SetGatingShape(0);
    view->SetTimeCenterPriority(true);
    // Centring the 20..30 ns gate on 25 ns keeps its values but sets GatingCenterPriority, which
    // must round-trip.
    view->SetGatingCenter(2.5e-8);

    IniFile ini;
    view->SaveToIni(ini, "RangeView2");
    // The range, the view's keys with the trace list's after them, then one section per trace.
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"RangeView2Range", "RangeView2", "RangeView2Measurement0",
                                        "RangeView2Measurement1", "RangeView2Measurement2"}));
    const std::vector<std::string> keys = ini.ReadSection("RangeView2");
    // That makes 16 view keys from Divisions to GatingCenterPriority, then the trace list's three
    // keys.
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ(keys.front(), "Divisions");
    EXPECT_EQ(keys[15], "GatingCenterPriority");
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 16, keys.end()),
              (std::vector<std::string>{"ActiveMeasurement", "CountMeasurement", "MarkerCouple"}));

    // A fresh view takes everything from the file, including the 1000..2000 MHz range it did not
    // have.
    TRangeView other(nullptr);
    other.LoadFromIni(ini, "RangeView2");

    EXPECT_DOUBLE_EQ(other.GetChannelRange().GetMinFrequency(), 1000);
    EXPECT_DOUBLE_EQ(other.GetChannelRange().GetMaxFrequency(), 2000);
    const TMeasureList& loaded = other.GetMeasureList();
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetActiveMeasurementIndex(), 1);
    EXPECT_TRUE(loaded.GetMarkerCouple());
    const struct {
        std::int32_t mode, format;
        bool smoothing;
    } traces[] = {{kModeS11, kFormatReturnLoss, false},
                  {kModeS11, kFormatPhase, true},
                  {kModeAbsA, kFormatLinMag, false}};
    // Each loaded trace keeps its mode, format and smoothing, is renumbered to its position, and
    // is bound to the new view's range.
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto& t = traces[i];
        EXPECT_EQ(loaded.GetTrace(i)->GetMeasMode(), t.mode) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetTraceFormat(), t.format) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetSmoothing(), t.smoothing) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetTraceIndex(), i);
        EXPECT_EQ(&loaded.GetTrace(i)->GetChannelRange(), other.GetRange());
    }
    EXPECT_EQ(Markers(*loaded.GetTrace(2)).Text, "M1 1500 MHz");
    EXPECT_EQ(other.GetDivisions(), 12);
    EXPECT_EQ(other.GetCaption(), "Antenna; port=1");
    EXPECT_TRUE(other.GetShowCaption());
    EXPECT_FALSE(other.GetOneMeasurementMarkers());
    EXPECT_EQ(other.GetMarkerAlign(), kMarkerAlignHor);
    EXPECT_EQ(other.GetResponseType(), 2);
    EXPECT_DOUBLE_EQ(other.GetBeta(), 7.25);
    EXPECT_DOUBLE_EQ(other.GetTransformStart(), 1.25e-8);
    EXPECT_DOUBLE_EQ(other.GetTransformStop(), 4.5e-8);
    EXPECT_TRUE(other.GetEnableGating());
    // These are compared with the source view rather than with literals, because the gate was last
    // entered as a centre.
    EXPECT_DOUBLE_EQ(other.GetGatingStart(), view->GetGatingStart());
    EXPECT_DOUBLE_EQ(other.GetGatingStop(), view->GetGatingStop());
    EXPECT_EQ(other.GetGatingType(), 1);
    EXPECT_EQ(other.GetGatingShape(), 0);
    EXPECT_TRUE(other.GetTimeCenterPriority());
    EXPECT_TRUE(other.GetGatingCenterPriority());
}

class RangeViewStateFileTest : public RangeViewTest {
protected:
    // A section with a 1000 MHz, 201-point range (axis 0..200 ns) and the given keys.
    IniFile Section(const std::vector<std::pair<const char*, const char*>>& keys) {
        // 1000 MHz of span and 201 points give a time axis of 200/1e9 s, that is 0..200 ns, which
        // bounds the loaded times.
        SetLinear(1000, 2000, 201);
        IniFile ini;
        // The range is stored under the section's Range name, so the loaded view's range gets the
        // same axis.
        range().SaveToIni(ini, "RangeView0Range");
        for (const auto& [key, value] : keys)
            ini.WriteString("RangeView0", key, value);
        return ini;
    }
};

TEST_F(RangeViewStateFileTest, ValuesReadAreBroughtWithinTheSettersLimits) {
    // The loader clamps Divisions and Beta like the setters; Beta "nan" falls back to its default
    // of 6. Out-of-table MarkerAlign, ResponseType, GatingType and GatingShape take their
    // defaults, not the nearest end. TransformStop 1.0 becomes the 200 ns axis end and
    // TransformStart 1.0 becomes 199 ns, 1 ns below it. The GatingStart case reads the stop, which
    // rises from 10 ns to 50 ns to follow the start.
    const struct {
        const char* key;
        const char* value;
        std::function<double(const TRangeView&)> get;
        double expected;
    } cases[] = {
        {"Divisions", "7", [](const TRangeView& v) { return v.GetDivisions(); }, 6},
        {"Divisions", "99", [](const TRangeView& v) { return v.GetDivisions(); }, 20},
        {"Divisions", "-4", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"Divisions", "0", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"Divisions", "1", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"MarkerAlign", "7", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "-1", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "1", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "0", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignVert},
        {"Beta", "20", [](const TRangeView& v) { return v.GetBeta(); }, 13},
        {"Beta", "-1", [](const TRangeView& v) { return v.GetBeta(); }, 0},
        {"Beta", "6.00049", [](const TRangeView& v) { return v.GetBeta(); }, 6},
        {"Beta", "nan", [](const TRangeView& v) { return v.GetBeta(); }, 6},
        // Choices outside their table take their defaults.
        {"ResponseType", "5", [](const TRangeView& v) { return v.GetResponseType(); }, 0},
        {"ResponseType", "-1", [](const TRangeView& v) { return v.GetResponseType(); }, 0},
        {"ResponseType", "2", [](const TRangeView& v) { return v.GetResponseType(); }, 2},
        {"GatingType", "-1", [](const TRangeView& v) { return v.GetGatingType(); }, 0},
        {"GatingType", "2", [](const TRangeView& v) { return v.GetGatingType(); }, 0},
        {"GatingType", "1", [](const TRangeView& v) { return v.GetGatingType(); }, 1},
        {"GatingShape", "9", [](const TRangeView& v) { return v.GetGatingShape(); }, 1},
        {"GatingShape", "-1", [](const TRangeView& v) { return v.GetGatingShape(); }, 1},
        {"GatingShape", "3", [](const TRangeView& v) { return v.GetGatingShape(); }, 3},
        {"TransformStop", "1.0", [](const TRangeView& v) { return v.GetTransformStop(); }, 2e-7},
        {"TransformStart", "-5E-9", [](const TRangeView& v) { return v.GetTransformStart(); }, 0},
        {"TransformStart", "1.0", [](const TRangeView& v) { return v.GetTransformStart(); }, 2e-7 - 1e-9},
        {"GatingStop", "1.0", [](const TRangeView& v) { return v.GetGatingStop(); }, 2e-7},
        {"GatingStart", "5E-8", [](const TRangeView& v) { return v.GetGatingStop(); }, 5e-8},
    };
    // Each case uses a file holding only its own key, loaded into a fresh view so that no earlier
    // case carries over.
    for (const auto& c : cases) {
        const IniFile ini = Section({{c.key, c.value}});
        TRangeView loaded(nullptr);
        loaded.LoadFromIni(ini, "RangeView0");
        EXPECT_NEAR(c.get(loaded), c.expected, 1e-18) << c.key << "=" << c.value;
    }
}

TEST_F(RangeViewStateFileTest, MissingKeysReadAsDefaultsWithinTheAxis) {
    const IniFile ini = Section({});
    // Divisions and Beta are changed first, to show that missing keys reset them to defaults
    // rather than leaving them as they are.
    view->SetDivisions(16);
    view->SetBeta(1.0);
    view->LoadFromIni(ini, "RangeView0");
    EXPECT_EQ(view->GetDivisions(), 10);
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    EXPECT_TRUE(view->GetOneMeasurementMarkers());
    // The files' default start of -10 ns lies before the axis.
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 0.0);
    // Worked: both stops keep their 10 ns default, which lies inside the 200 ns axis.
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-8);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 1e-8);
}

TEST_F(RangeViewStateFileTest, LoadingAnEnabledRangeRestartsItsSweep) {
    // The saved range ends at 2000 MHz; the live range is then moved to 3000 MHz, so loading makes
    // a real change.
    const IniFile ini = Section({{"Divisions", "8"}});
    RangeParam p = range().GetParam();
    p.MaxFrequency = 3000;
    range().SetParam(true, p, range().GetSegments());
    // Enabled on scan item 0, the range passes its changes to the scanner.
    EnableOnScanList(0);
    ClearLogs();

    view->LoadFromIni(ini, "RangeView0");
    EXPECT_DOUBLE_EQ(range().GetMaxFrequency(), 2000);
    // Loading an enabled range stops the scanner, rebuilds the scan list and restarts at the
    // range's item, 0.
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 0"}));
    EXPECT_EQ(view->GetDivisions(), 8);
}

} // namespace
} // namespace zorvat::test
