// The distance-to-fault settings, the gate dialog and the cable list editor over a main window double and
// a scanner module: distance units and velocity factor in the gate times, the module's limits on the
// cable rows whichever way they come in, and the children run with their opener out of sight.
#include "dialogs/DialogTestSupport.h"

#include "controls/EmiStringGrid.h"
#include "dialogs/CableEditUnit.h"
#include "dialogs/DTFSettingsUnit.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/GatingDialogUnit.h"
#include "dialogs/ScannerModuleDouble.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

#include <filesystem>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// Answers the text keyboard with a given line and the type lists with a given row.
class AnsweringPopups : public RecordingPopups {
public:
    // Records the request through the base, then cancels with 2 unless KeyboardAnswer is set. With
    // an answer it writes the line into text and returns 1.
    int OpenKeyboard(std::string& text) override {
        RecordingPopups::OpenKeyboard(text);
        if (!KeyboardAnswer)
            return 2;
        text = *KeyboardAnswer;
        return 1;
    }
    // Also cancels with 2 when the request carries no Value to write into, so such a list is never
    // answered.
    int OpenPickList(const TPickListRequest& request) override {
        RecordingPopups::OpenPickList(request);
        if (!PickAnswer || request.Value == nullptr)
            return 2;
        *request.Value = *PickAnswer;
        return 1;
    }
    std::optional<std::string> KeyboardAnswer;
    std::optional<int> PickAnswer;
};

class DistanceDialogs : public DialogFixture {
protected:
    // answering is built from answers, which is declared before it and is therefore already
    // constructed. The range is set to 100 to 200 over 101 points, and RangeChange passes that to
    // the view. ChooseFile records each file kind asked for and hands back chosen, cancelling with
    // 2 while chosen is empty; Ask always agrees.
    DistanceDialogs() : answering(answers) {
        TRange& range = view().GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        p.NPoints = 101;
        range.SetParam(true, p, range.GetSegments());
        view().RangeChange(&range);
        prompts.ChooseFile = [this](const std::string&, std::string& path, int kind) {
            kinds.push_back(kind);
            path = chosen;
            return chosen.empty() ? 2 : 1;
        };
        prompts.Ask = [](const std::string&) { return true; };
    }
    TScannerModule& scanner() { return *module; }
    // Types a number on the keypad that the press opens.
    void TypeIn(const TDialogBase& dialog, const char* name, double value) {
        answers.KeypadAnswer = value;
        Press(dialog, name);
        answers.KeypadAnswer.reset();
    }
    // Reads the cable names afresh from the module on each call, in module order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < module->CableStdsCount(); ++i)
            names.push_back(module->CableStdsItem(i).Name);
        return names;
    }

    ScopedDataFolder data;
    std::unique_ptr<TScannerModule> module = MakeIdleScannerModule();
    AnsweringPopups answers;
    ScopedPopupFactory answering;
    TFilesPrompts prompts;
    std::string chosen;
    std::vector<int> kinds;
    TempDir dir;
};

// ---- Gating ----

TEST_F(DistanceDialogs, GateTimesShowInTheDistanceUnit) {
    // The gate stop is 10 ns of round trip. One way at VF 1 that is 1e-8 × 299792458 / 2 ≈
    // 1.498962 m, or 1.498962 / 0.3048 ≈ 4.917855 ft, and at VF 0.5 it halves to 74.948115 cm. A
    // zero start shows as 0 ps, 0 mm or 0 in.
    const struct {
        int units;
        double vf;
        const char* start;
        const char* stop;
        const char* span;
    } cases[] = {
        {TScannerModule::kUnitsTime, 1.0, " 0 ps", " 10 ns", " 10 ns"},
        {TScannerModule::kUnitsMetric, 1.0, " 0 mm", " 1.498962 m", " 1.498962 m"},
        {TScannerModule::kUnitsFeet, 1.0, " 0 in", " 4.917855 ft", " 4.917855 ft"},
        {TScannerModule::kUnitsMetric, 0.5, " 0 mm", " 74.948115 cm", " 74.948115 cm"},
    };
    view().SetGatingStart(0);
    view().SetGatingStop(1e-8);
    for (const auto& c : cases) {
        scanner().SetDistanceUnits(c.units);
        scanner().SetVelocityFactor(c.vf);
        TGatingFrm dialog(nullptr);
        EXPECT_EQ(dialog.PanelText("pnStartValue"), c.start) << c.units << " at " << c.vf;
        EXPECT_EQ(dialog.PanelText("pnStopValue"), c.stop) << c.units << " at " << c.vf;
        EXPECT_EQ(dialog.PanelText("pnSpanValue"), c.span) << c.units << " at " << c.vf;
        EXPECT_EQ(dialog.PanelText("pnTypeValue"), " BandPass");
        EXPECT_EQ(dialog.PanelText("pnShapeValue"), " Normal");
    }
}

TEST_F(DistanceDialogs, GateTimesAreTypedInTheDistanceUnit) {
    view().SetTransformStop(1e-7);
    // A typed distance d becomes a time of 2d / (VF × c): 3 m at VF 0.5 is 3 / (0.25c) ≈ 40.03 ns,
    // and 10 ft at VF 1 is 3.048 m / (0.5c). Pressing a caption such as pnStart opens the same
    // keypad as its value field.
    const struct {
        int units;
        double vf;
        const char* field;
        double typed;
        double (TRangeView::*get)() const;
        double seconds;
        int kind;
        int index;
    } cases[] = {
        {TScannerModule::kUnitsMetric, 0.5, "pnStopValue", 6, &TRangeView::GetGatingStop,
         6 / (0.25 * 299792458.0), kMetricDistanceUnits, 0},
        {TScannerModule::kUnitsMetric, 0.5, "pnStart", 3, &TRangeView::GetGatingStart,
         3 / (0.25 * 299792458.0), kMetricDistanceUnits, 0}, // about 40.03 ns
        {TScannerModule::kUnitsTime, 1.0, "pnCenterValue", 50, &TRangeView::GetGatingCenter, 50e-9,
         kTimeUnits, 3},
        {TScannerModule::kUnitsFeet, 1.0, "pnSpan", 10, &TRangeView::GetGatingSpan,
         10 * 0.3048 / (0.5 * 299792458.0), kImperialDistanceUnits, 1},
    };
    for (const auto& c : cases) {
        scanner().SetDistanceUnits(c.units);
        scanner().SetVelocityFactor(c.vf);
        TGatingFrm dialog(nullptr);
        dialog.show();
        TypeIn(dialog, c.field, c.typed);
        ASSERT_FALSE(answers.Keypads.empty());
        EXPECT_EQ(answers.Keypads.back().UnitKind, c.kind) << c.field;
        EXPECT_EQ(answers.Keypads.back().UnitIndex, c.index) << c.field;
        EXPECT_NEAR((view().*c.get)(), c.seconds, 1e-15) << c.field << " typed " << c.typed;
    }
    EXPECT_NEAR(3 / (0.25 * 299792458.0) * 1e9, 40.03, 0.01) << "3 m at VF 0.5";

    // A keypad open while the unit changes converts with the unit valid when it applies.
    scanner().SetDistanceUnits(TScannerModule::kUnitsTime);
    TGatingFrm dialog(nullptr);
    dialog.show();
    Press(dialog, "pnStopValue");
    // The request is kept and applied only after the units switch to metric at VF 1, so the 9 is
    // taken as metres: 9 / (0.5c) ≈ 60.04 ns.
    const TKeypadRequest request = answers.Keypads.back();
    scanner().SetDistanceUnits(TScannerModule::kUnitsMetric);
    scanner().SetVelocityFactor(1.0);
    request.Setter(9);
    EXPECT_NEAR(view().GetGatingStop(), 9 / (0.5 * 299792458.0), 1e-15);
    // With the digital panel off, a press opens no further keypad.
    props.UseDigitalPanel = false;
    const std::size_t opened = answers.Keypads.size();
    Press(dialog, "pnStartValue");
    EXPECT_EQ(answers.Keypads.size(), opened);
}

TEST_F(DistanceDialogs, GatingPickListsTakeTheirValueOnlyOnOk) {
    TGatingFrm dialog(nullptr);
    dialog.show();
    // The list answers nothing at first, so the pick is cancelled and the gate type stays 0. Once
    // PickAnswer is set, the answer is written and the field redraws from it.
    Press(dialog, "pnTypeValue");
    ASSERT_EQ(answers.PickLists.size(), 1u);
    EXPECT_EQ(answers.PickLists[0].Kind, TPickListKind::GatingType);
    EXPECT_EQ(view().GetGatingType(), 0) << "cancelled";
    answers.PickAnswer = 1;
    Press(dialog, "pnType");
    EXPECT_EQ(view().GetGatingType(), 1);
    EXPECT_EQ(dialog.PanelText("pnTypeValue"), " Notch");
    answers.PickAnswer = 3;
    Press(dialog, "pnShapeValue");
    EXPECT_EQ(answers.PickLists.back().Kind, TPickListKind::GatingShape);
    EXPECT_EQ(dialog.PanelText("pnShapeValue"), " Maximum");
    // The dialog is still shown after the pick lists closed.
    EXPECT_TRUE(dialog.isVisible());
    // The gating value press toggles gating on.
    Press(dialog, "pnGatingValue");
    EXPECT_TRUE(view().GetEnableGating());
    EXPECT_EQ(dialog.PanelText("pnGatingValue"), " ON");
}

// ---- Cable list editor ----

TEST_F(DistanceDialogs, CableEditorSelectsTheCurrentCableAndEditsMakeTheRowCurrent) {
    // Grid row r holds cable r − 1 because row 0 holds the headers. EditCell on row 5 therefore
    // edits cable 4, and on row 2 it edits cable 1.
    scanner().SetCableStdIndex(3);
    TCableEditFrm editor(nullptr, prompts);
    editor.show();
    EXPECT_EQ(editor.SelectedIndex(), 3);
    EXPECT_EQ(editor.Grid()->Cell(1, 0), "Cable Name");
    EXPECT_EQ(editor.Grid()->Cell(1, 1), "User Defined");
    // Velocity is held between 0.001 and 1, and loss to at most 1000. An edit in any column makes
    // the edited cable current.
    const struct {
        int col;
        double typed;
        double TCableStd::*field;
        double stored;
        int kind;
    } cases[] = {
        {2, 0.0, &TCableStd::Velocity, 0.001, kPlainUnits}, // never a factor of 0
        {2, 1.5, &TCableStd::Velocity, 1.0, kPlainUnits},
        {3, 2000, &TCableStd::CableLoss, 1000, kPlainUnits},
        {4, 0.5, &TCableStd::Frequency, 0.5, kFrequencyUnits},
    };
    for (const auto& c : cases) {
        answers.KeypadAnswer = c.typed;
        editor.EditCell(c.col, 5);
        EXPECT_DOUBLE_EQ(scanner().CableStdsItem(4).*c.field, c.stored) << "column " << c.col;
        EXPECT_EQ(answers.Keypads.back().UnitKind, c.kind) << "column " << c.col;
        EXPECT_EQ(scanner().GetCableStdIndex(), 4) << "the edited row is the current cable";
    }
    EXPECT_EQ(editor.Grid()->Cell(4, 5), "500 kHz");
    EXPECT_EQ(editor.Grid()->Cell(3, 5), "1000 dB/m");
    // A 45-character name is cut to 39.
    answers.KeyboardAnswer = std::string(45, 'n');
    editor.EditCell(1, 2);
    EXPECT_EQ(scanner().CableStdsItem(1).Name, std::string(39, 'n'));
    editor.SelectCell(3, 3);
    // A digit typed on a selected cell opens the keypad with that digit as its first key.
    QTest::keyClick(editor.Grid(), '7');
    EXPECT_EQ(answers.Keypads.back().FirstKey, '7');
    // The edits went to the module as they were made, so Cancel has nothing to undo.
    Press(editor, "btCancel");
    EXPECT_EQ(scanner().CableStdsItem(1).Name, std::string(39, 'n')) << "Cancel keeps what the edits did";
}

TEST_F(DistanceDialogs, CableRowsAddAndDeleteButTheTableNeverEmpties) {
    TCableEditFrm editor(nullptr, prompts);
    editor.show();
    const std::vector<std::string> before = Names();
    // Row 3 holds cable 2. Add inserts the new cable there, pushes the old one down and makes the
    // new one current, leaving VelocityFactor at 1.0.
    editor.SelectCell(1, 3);
    Press(editor, "btAdd");
    ASSERT_EQ(Names().size(), before.size() + 1);
    EXPECT_EQ(Names()[2], "New cable");
    EXPECT_EQ(Names()[3], before[2]);
    EXPECT_EQ(scanner().GetCableStdIndex(), 2);
    EXPECT_DOUBLE_EQ(scanner().VelocityFactor, 1.0);
    // Deletes the first cable until one is left; a further Delete is refused.
    while (scanner().CableStdsCount() > 1) {
        editor.SelectCell(1, 1);
        Press(editor, "btDel");
    }
    Press(editor, "btDel");
    EXPECT_EQ(scanner().CableStdsCount(), 1) << "the last row stays";
    EXPECT_EQ(scanner().GetCableStdIndex(), 0);
    editor.SelectCell(1, 1);
    // Apply closes the editor.
    Press(editor, "btApply");
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(DistanceDialogs, CableListFilesThroughThePrompts) {
    TCableEditFrm editor(nullptr, prompts);
    editor.show();
    chosen = dir.Path() + "/mine";
    // Save adds the .cbl extension to the chosen path and asks for a file of kind kFileKindCable.
    Press(editor, "btSave");
    ASSERT_TRUE(fs::exists(dir.Path() + "/mine.cbl"));
    EXPECT_EQ(kinds, std::vector<int>{kFileKindCable});
    const std::int32_t rows = scanner().CableStdsCount();
    // An extra row is added after saving. Recall puts back the saved count, and the grid shows one
    // more row than that for its headers.
    AddCableRow(scanner(), 0);
    chosen = dir.Path() + "/mine.cbl";
    Press(editor, "btRecall");
    EXPECT_EQ(scanner().CableStdsCount(), rows);
    EXPECT_EQ(editor.Grid()->rowCount(), rows + 1);

    // An empty table from a file: the editor shows one empty row, and its cells open nothing.
    while (scanner().CableStdsCount() > 0)
        scanner().CableStdsDelete(0);
    // UpdateValues is called by hand because the module changed under the editor.
    editor.UpdateValues();
    EXPECT_EQ(editor.Grid()->rowCount(), 2);
    const std::size_t opened = answers.Keypads.size();
    answers.KeypadAnswer = 0.5;
    // A cell of the empty placeholder row opens no keypad and adds no cable, and Add still works
    // from zero rows.
    editor.EditCell(2, 1);
    EXPECT_EQ(answers.Keypads.size(), opened);
    EXPECT_EQ(scanner().CableStdsCount(), 0);
    Press(editor, "btAdd");
    EXPECT_EQ(Names(), std::vector<std::string>{"New cable"});
}

// ---- Distance-to-fault settings ----

TEST_F(DistanceDialogs, VelocityAndLossAreLimitedAndTurnTheCableUserDefined) {
    // Cable 2 is current before the dialog opens, so the cable field shows its name.
    scanner().SetCableStdIndex(2);
    TDTFSettingsFrm dialog(nullptr, prompts);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnCableValue"), " " + scanner().CableStdsItem(2).Name);
    EXPECT_EQ(dialog.PanelText("pnDTFUnitValue"), " Metric, m");
    // Velocity clamps to 1 and to 0.001 and shows three decimals, so 0.6594 becomes 0.659; loss
    // caps at 1000 dB/m. Each edit, even one within range, turns the cable field to User Defined.
    const struct {
        const char* field;
        double typed;
        const char* value;
        const char* shown;
    } cases[] = {
        {"pnVelocityValue", 1.5, "pnVelocityValue", " 1"},
        {"pnVelocity", 0, "pnVelocityValue", " 0.001"},
        {"pnVelocityValue", 0.6594, "pnVelocityValue", " 0.659"},
        {"pnCableLossValue", 0.157, "pnCableLossValue", " 0.157 dB/m"},
        {"pnCableLoss", 2000, "pnCableLossValue", " 1000 dB/m"},
    };
    for (const auto& c : cases) {
        TypeIn(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText(c.value), c.shown) << c.field << " typed " << c.typed;
        EXPECT_EQ(dialog.PanelText("pnCableValue"), " User Defined") << c.field;
    }
    // Keypad 3 is the fourth one typed, the first loss entry; keypad 0 is the first velocity
    // entry.
    EXPECT_EQ(answers.Keypads[3].UnitKind, kDbPerMeterUnits);
    EXPECT_EQ(answers.Keypads[0].UnitKind, kPlainUnits);
}

TEST_F(DistanceDialogs, KaiserWindowShowsPresetsByNameAndAnyOtherBetaAsCustom) {
    // Betas 0, 6 and 13 show preset names. Any other beta, such as 9, shows as Custom followed by
    // the value.
    const struct {
        double beta;
        const char* shown;
    } cases[] = {{0, " Minimum"}, {6, " Normal"}, {13, " Maximum"}, {9, " Custom 9"}};
    for (const auto& c : cases) {
        view().SetBeta(c.beta);
        TDTFSettingsFrm dialog(nullptr, prompts);
        EXPECT_EQ(dialog.PanelText("pnDTFWindowValue"), c.shown) << c.beta;
    }
    TDTFSettingsFrm dialog(nullptr, prompts);
    dialog.show();
    // The value press and the caption press each open their own pick list, and the dialog is
    // visible again after both.
    Press(dialog, "pnDTFWindowValue");
    EXPECT_EQ(answers.PickLists.back().Kind, TPickListKind::DTFWindow);
    Press(dialog, "pnDTFUnit");
    EXPECT_EQ(answers.PickLists.back().Kind, TPickListKind::Metric);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DistanceDialogs, CableLossCorrectionTogglesAndNotifies) {
    int changes = 0;
    // Counts every module change. Two toggles from OFF give ON and then OFF, with two
    // notifications.
    scanner().OnChange = [&changes](TObject*, std::optional<int>) { ++changes; };
    TDTFSettingsFrm dialog(nullptr, prompts);
    dialog.show();
    Press(dialog, "pnEnableCLValue");
    EXPECT_EQ(dialog.PanelText("pnEnableCLValue"), " ON");
    Press(dialog, "pnEnableCL");
    EXPECT_EQ(dialog.PanelText("pnEnableCLValue"), " OFF");
    EXPECT_FALSE(scanner().EnableCableLoss);
    EXPECT_EQ(changes, 2);
    // The handler is cleared before the test ends because it refers to the local counter, while
    // the module lives on until the fixture goes.
    scanner().OnChange = nullptr;
}

TEST_F(DistanceDialogs, CableEditorAndGateDialogRunAsChildrenOutOfSight) {
    TDTFSettingsFrm dialog(nullptr, prompts);
    dialog.show();
    bool hidden = false;
    // The editor hook sees the dialog hidden, picks cable 5 and returns. Afterwards the dialog is
    // back and the cable field shows cable 5's name.
    dialog.CableEditor = [&](QWidget*) {
        hidden = !dialog.isVisible();
        scanner().SetCableStdIndex(5);
        return 1;
    };
    Press(dialog, "pnCableValue");
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.PanelText("pnCableValue"), " " + scanner().CableStdsItem(5).Name);
    int gates = 0;
    // The gate dialog, launched through btGating, also runs with its opener hidden.
    dialog.GatingDialog = [&](QWidget*) {
        hidden = !dialog.isVisible();
        return ++gates;
    };
    hidden = false;
    Press(dialog, "btGating");
    EXPECT_EQ(gates, 1);
    EXPECT_TRUE(hidden);
}

} // namespace
} // namespace zorvat::test
