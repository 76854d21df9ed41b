// The analysis dialog over a main window double: the fixture page of the channel's range (port 1 only),
// the conversion, limit and ripple pages of the active trace, the fixture files through injected
// prompts, and the table editors run with the dialog out of sight.
#include "dialogs/DialogTestSupport.h"

#include "analysis/LimitLine.h"
#include "dialogs/AnalysisDialogUnit.h"
#include "dialogs/FileBrowser.h"
#include "model/Range.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

#include <fstream>

namespace zorvat::test {
namespace {

// The range of 100..200 MHz with 11 points matches the span of kThru.
class AnalysisDialog : public DialogFixture {
protected:
    void SetUp() override {
        TRange& r = range();
        RangeParam p = r.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        p.NPoints = 11;
        r.SetParam(true, p, r.GetSegments());
        view().RangeChange(&r);
        // The file prompt double records each title, path and kind it is handed, replaces the path
        // with chosen, and returns result: 1 to accept, 2 to cancel, as the tests set it.
        prompts.ChooseFile = [this](const std::string& title, std::string& path, int kind) {
            browsed.push_back({title, path, kind});
            path = chosen;
            return result;
        };
    }
    TRange& range() { return view().GetChannelRange(); }
    // Writes text to a file in the temporary folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // A thru of 100..200 MHz.
    static constexpr const char* kThru = "# MHZ S RI R 50\n100 0 0 1 0 1 0 0 0\n200 0 0 1 0 1 0 0 0\n";

    struct Browse {
        std::string title;
        std::string path;
        int kind;
    };
    ScopedDataFolder data;
    TempDir dir;
    TFilesPrompts prompts;
    std::vector<Browse> browsed;
    std::string chosen;
    int result = 1;
};

// Each pressed name, caption or value panel, turns its field from " OFF" to " ON" and sets the
// model flag. Z conversion lives on the channel's range and the rest on the active trace, and
// channel 1's range is not touched.
TEST_F(AnalysisDialog, TogglesWriteTheRangeAndTheActiveTrace) {
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    EXPECT_EQ(dialog.FrontPage(), TAnalysisFrm::kFixture);
    const struct {
        const char* press;
        const char* field;
        std::function<bool()> model;
    } cases[] = {
        {"pnPortZConversion", "pnPortZConversionValue", [this] { return range().GetZConvEnabled(); }},
        {"pnConversionValue", "pnConversionValue", [this] { return trace().GetConversionOn(); }},
        {"pnLimitTestState", "pnLimitTestValue", [this] { return trace().GetLimitTest(); }},
        {"pnLimitLineValue", "pnLimitLineValue", [this] { return trace().GetShowLimit(); }},
        {"pnFailSign", "pnFailSignValue", [this] { return trace().GetShowFailSign(); }},
        {"pnRippleTestValue", "pnRippleTestValue", [this] { return trace().GetRippleTest(); }},
        {"pnRippleLine", "pnRippleLineValue", [this] { return trace().GetShowRippleLimit(); }},
        {"pnRippleFailSignValue", "pnRippleFailSignValue",
         [this] { return trace().GetShowRippleFailSign(); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialog.PanelText(c.field), " OFF") << c.press;
        Press(dialog, c.press);
        EXPECT_TRUE(c.model()) << c.press;
        EXPECT_EQ(dialog.PanelText(c.field), " ON") << c.press;
    }
    EXPECT_FALSE(view(1).GetChannelRange().GetZConvEnabled()) << "the active channel only";
}

// Z0 is clamped to 10000 and 0.001 Ohm. The stimulus offset shows seven decimals in MHz, and the
// response offset shows the trace's response unit when it has one. Only port 1's value changes,
// and every keypad opens with unit kind 5.
TEST_F(AnalysisDialog, NumbersTypedAsShownAndLimitedByTheModel) {
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnPortZ0Value"), " 50 Ohm");
    const struct {
        const char* field;
        double typed;
        const char* shownField;
        std::string shown;
    } cases[] = {
        {"pnPortZ0Value", 75, "pnPortZ0Value", " 75 Ohm"},
        {"pnPortZ0", 20000, "pnPortZ0Value", " 10000 Ohm"},
        {"pnPortZ0", 0, "pnPortZ0Value", " 0.001 Ohm"},
        {"pnStimulusOffsetValue", 2.5, "pnStimulusOffsetValue", "  2.5000000 MHz"},
        {"pnResponseOffset", -1, "pnResponseOffsetValue",
         " -1.0000" + (trace().GetResponseUnit().empty() ? "" : " " + trace().GetResponseUnit())},
    };
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText(c.shownField), c.shown) << c.field << " typed " << c.typed;
    }
    EXPECT_DOUBLE_EQ(range().GetZConvValue(0), 0.001);
    EXPECT_DOUBLE_EQ(range().GetZConvValue(1), 50) << "port 2 is not the dialog's";
    EXPECT_DOUBLE_EQ(trace().GetLimitLine()->GetRelativeArgument(), 2.5);
    for (const TKeypadRequest& k : popups.Keypads)
        EXPECT_EQ(k.UnitKind, 5);
    // With the digital panel off, a press opens no keypad.
    props.UseDigitalPanel = false;
    const std::size_t opened = popups.Keypads.size();
    Press(dialog, "pnPortZ0Value");
    EXPECT_EQ(popups.Keypads.size(), opened);
}

// With no file chosen, pressing de-embedding leaves it " OFF" and the file field reads " -".
TEST_F(AnalysisDialog, FixtureFilesLoadOnlyWhenTheyExistAndSwitchNothingOn) {
    std::vector<std::string> errors;
    prompts.ReportError = [&errors](const std::string& message) { errors.push_back(message); };
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    Press(dialog, "pnDeEmbeddingValue");
    EXPECT_EQ(dialog.PanelText("pnDeEmbeddingValue"), " OFF") << "no data, no de-embedding";
    EXPECT_EQ(dialog.PanelText("pnDESparamValue"), " -");

    // A chosen file that does not exist is not taken. The browser was handed an empty path because
    // no file was set yet.
    chosen = dir.Path() + "/absent.s2p";
    Press(dialog, "pnDESparamValue");
    ASSERT_EQ(browsed.size(), 1u);
    EXPECT_EQ(browsed[0].title, "Load Touchstone File");
    EXPECT_EQ(browsed[0].kind, kFileKindTouchstone2);
    EXPECT_EQ(browsed[0].path, "") << "no file yet";
    EXPECT_EQ(range().GetDeembFile(0), "");

    const std::string thru = Write("thru.s2p", kThru);
    // This path has no extension and names no file, so it is rejected before ".s2p" would be
    // added.
    chosen = dir.Path() + "/thru"; // no such file: the extension comes only after the test
    Press(dialog, "pnDESparam");
    EXPECT_EQ(range().GetDeembFile(0), "");
    chosen = thru;
    Press(dialog, "pnDESparam");
    EXPECT_EQ(range().GetDeembFile(0), thru);
    EXPECT_EQ(dialog.PanelText("pnDESparamValue"), " thru.s2p");
    EXPECT_FALSE(range().GetDeembEnabled(0)) << "choosing a file switches nothing on";
    EXPECT_EQ(browsed.back().path, "") << "the bare name of the current file, none yet";
    Press(dialog, "pnDeEmbedding");
    EXPECT_EQ(dialog.PanelText("pnDeEmbeddingValue"), " ON");

    // A file without extension that exists is completed with ".s2p" after the test, and then fails to
    // load: the name goes and de-embedding with it, and the user is told why.
    chosen = Write("bare", kThru);
    // Completing "bare" as "bare.s2p" fails to read. The error names the completed path, the file
    // name is cleared, and de-embedding falls back to OFF.
    Press(dialog, "pnDESparamValue");
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot read Touchstone file \"" + chosen +
                                               ".s2p\": No such file or directory"});
    EXPECT_EQ(browsed.back().path, "thru.s2p") << "the current file, without its folder";
    EXPECT_EQ(dialog.PanelText("pnDESparamValue"), " -");
    EXPECT_EQ(dialog.PanelText("pnDeEmbeddingValue"), " OFF");

    // A result of 2 acts as a cancelled browser.
    result = 2;
    chosen = thru;
    Press(dialog, "pnESparamValue");
    EXPECT_EQ(range().GetEmbFile(0), "") << "a cancelled browser changes nothing";
    result = 1;
    Press(dialog, "pnESparamValue");
    EXPECT_EQ(dialog.PanelText("pnESparamValue"), " thru.s2p");
    // The embedding file is set for port 1 only.
    EXPECT_EQ(range().GetEmbFile(1), "");
    EXPECT_TRUE(dialog.isVisible());
}

// Pressing the value opens the Conversion pick list through the popup double, which changes
// nothing. After conversion type 3 is set, the caption press reads " Conjugation".
TEST_F(AnalysisDialog, FunctionListAndItsNames) {
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnFunctionValue"), " Impedance Z");
    Press(dialog, "pnFunctionValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::Conversion);
    trace().SetConversionType(3);
    Press(dialog, "pnFunction");
    EXPECT_EQ(dialog.PanelText("pnFunctionValue"), " Conjugation");
}

// The limit editor finds the dialog hidden while it runs. Afterwards the dialog is shown again and
// the limit page is read afresh, so the test state it set shows " ON".
TEST_F(AnalysisDialog, TableEditorsRunConcealedAndTheLimitPageIsReadAgain) {
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    bool hidden = false;
    dialog.LimitEditor = [&](QWidget*) {
        hidden = !dialog.isVisible();
        trace().SetLimitTest(true); // as a restored table file does
        return 1;
    };
    int ripples = 0;
    dialog.RippleEditor = [&](QWidget*) { return ++ripples; };
    Press(dialog, "bt3LimitTest");
    EXPECT_EQ(dialog.FrontPage(), TAnalysisFrm::kLimitTest);
    Press(dialog, "btEditLimitLine");
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.PanelText("pnLimitTestValue"), " ON");
    Press(dialog, "btEditRippleLimit");
    EXPECT_EQ(ripples, 1);
}

// Pressing the same tab twice still leaves the ripple page in front. Every page stays visible. The
// front tab is coloured 0xC0FFFF and the others 0xC0C0C0, and the limit test switched on behind
// the dialog stays " OFF".
TEST_F(AnalysisDialog, TabsOnlyChangeThePageInFront) {
    TAnalysisFrm dialog(nullptr, prompts);
    dialog.show();
    trace().SetLimitTest(true);
    for (const char* tab : {"bt2Conversion", "bt4RippleTest", "bt4RippleTest"})
        Press(dialog, tab);
    EXPECT_EQ(dialog.FrontPage(), TAnalysisFrm::kRippleTest);
    for (const char* field :
         {"pnPortZ0Value", "pnFunctionValue", "pnResponseOffsetValue", "pnRippleLineValue"})
        EXPECT_TRUE(dialog.GetPanel(field)->isVisible()) << field << ": every page is shown, one in front";
    EXPECT_TRUE(dialog.GetButton("btEditLimitLine")->isVisible());
    EXPECT_EQ(dialog.GetButton("bt4RippleTest")->Color, 0xC0FFFFu);
    EXPECT_EQ(dialog.GetButton("bt1Fixture")->Color, 0xC0C0C0u);
    EXPECT_EQ(dialog.PanelText("pnLimitTestValue"), " OFF") << "tabs do not refresh";
}

// An empty name shows "-". Folders are stripped whether they are separated by "/" or "\".
TEST(FixtureFileText, NameWithoutFolder) {
    EXPECT_EQ(FixtureFileText(""), "-");
    EXPECT_EQ(FixtureFileText("/a/b/fix.s2p"), "fix.s2p");
    EXPECT_EQ(FixtureFileText("C:\\fixtures\\fix.s2p"), "fix.s2p");
    EXPECT_EQ(FixtureFileText("fix"), "fix");
}

} // namespace
} // namespace zorvat::test
