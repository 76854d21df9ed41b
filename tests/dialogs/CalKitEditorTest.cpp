// The kit editor: numbers typed in the rows' scales and stored unchanged, the key typed on the grid handed
// to the keypad, the Touchstone file and the database switch, the label, Restore, and the closing rules.
#include "dialogs/DialogTestSupport.h"

#include "calibration/CalKitsDM.h"
#include "controls/DigitalKeyboard.h"
#include "controls/EmiStringGrid.h"
#include "dialogs/EditCalKitUnit.h"
#include "model/NumericUtils.h"
#include "support/TestSupport.h"

#include <QLineEdit>

namespace zorvat::test {
namespace {

// The keyboard answers with a label when one is set.
class LabelPopups : public RecordingPopups {
public:
    // When unset, the keyboard is answered with 2 and the text is left as it was; when set, the
    // text is replaced and 1 is returned.
    std::optional<std::string> Label;
    int OpenKeyboard(std::string& text) override {
        // The base call runs first, so the text the keyboard was opened with is recorded even when
        // the answer is scripted.
        RecordingPopups::OpenKeyboard(text);
        if (!Label)
            return 2;
        text = *Label;
        return 1;
    }
};

class CalKitEditor : public DialogFixture {
protected:
    // labels is declared before labelPopups, so the popup object already exists when the scoped
    // factory is built from it.
    CalKitEditor() : labelPopups(labels) { kits.DataModuleCreate(); }

    // Defaults to kit 2, the kit every editor in these tests is opened on.
    TCalKit& Kit(int i = 2) { return *kits.GetKits()->GetKit(i); }
    TFilesPrompts Prompts() {
        TFilesPrompts p;
        // Records the title, the starting path and the kind, then answers with fileAnswer. An
        // empty answer returns 2 and leaves the path empty; otherwise 1 is returned.
        p.ChooseFile = [this](const std::string& title, std::string& path, int kind) {
            chosen.push_back({title, path, kind});
            path = fileAnswer;
            return fileAnswer.empty() ? 2 : 1;
        };
        return p;
    }

    struct Choice {
        std::string Title, Path;
        int Kind;
    };
    ScopedDataFolder folder;
    TCalKitsModule kits;
    LabelPopups labels;
    ScopedPopupFactory labelPopups;
    // Filled by ChooseFile in call order; the tests index it to see where each browse started.
    std::vector<Choice> chosen;
    std::string fileAnswer;
};

TEST(CalKitCells, ShownNumbersAreTheStoredValuesInTheRowsScale) {
    // A standalone standard with no kit behind it; the cell functions work on it directly.
    TCalStd standard(nullptr, "Open", {});
    const struct {
        int row;
        double shown;
        double stored;
        double (*read)(const TCalStd&);
    } cases[] = {
        {0, 12, 12e-15, [](const TCalStd& s) { return s.GetC(0); }},
        {1, 12.5, 12.5e-27, [](const TCalStd& s) { return s.GetC(1); }},
        {3, -1, -1e-45, [](const TCalStd& s) { return s.GetC(3); }},
        {4, 7, 7e-12, [](const TCalStd& s) { return s.GetL(0); }},
        {7, 2, 2e-42, [](const TCalStd& s) { return s.GetL(3); }},
        {8, 30, 30e-12, [](const TCalStd& s) { return s.GetOffsetDelay(); }},
        {9, 50, 50, [](const TCalStd& s) { return s.GetOffsetZ0(); }},
        {10, 2, 2e9, [](const TCalStd& s) { return s.GetOffsetLoss(); }},
    };
    for (const auto& c : cases) {
        SetKitCellNumber(standard, c.row, c.shown);
        EXPECT_DOUBLE_EQ(c.read(standard), c.stored) << KitRowTitle(c.row);
        // Reading the cell back must give the typed number again, so the scale is undone exactly.
        EXPECT_DOUBLE_EQ(KitCellNumber(standard, c.row), c.shown) << KitRowTitle(c.row);
    }
    // Row 1 still holds 12.5 from the loop; the database row of a standard with no file reads
    // "OFF".
    EXPECT_EQ(KitCellText(standard, 1), "12.5");
    EXPECT_EQ(KitCellText(standard, kKitDatabaseRow), "OFF");
}

TEST_F(CalKitEditor, TypedNumbersGoIntoTheSelectedStandardInTheRowsScale) {
    TCalKitFrm editor(nullptr, 2, Prompts());
    editor.show();
    const struct {
        int standard, row;
        double typed;
    } cases[] = {{kStdOpen, 1, 12.5}, {kStdShort, 10, 2}, {kStdLoad, 8, 30}, {kStdThru, 9, 75}};
    for (const auto& c : cases) {
        // The keypad answer is scripted before the double click, because the click opens the
        // keypad at once.
        editor.SelectCell(c.standard, c.row);
        labels.KeypadAnswer = c.typed;
        // A double click anywhere, the title column included, edits the selected cell.
        QTest::mouseDClick(editor.Grid()->viewport(), Qt::LeftButton, {},
                           editor.Grid()->visualRect(editor.Grid()->model()->index(0, 0)).center());
        // Cleared so later keypad openings in the loop are not answered with a stale value.
        labels.KeypadAnswer.reset();
        // Grid coordinates are shifted by one in both directions past the title row and column, so
        // standard s and row r sit at (s + 1, r + 1).
        EXPECT_EQ(editor.Grid()->Cell(c.standard + 1, c.row + 1), FormatGeneral(c.typed, 15)) << c.row;
    }
    // The stored values carry the row scales; for example, 12.5 typed in row 1 becomes 12.5e-27.
    EXPECT_DOUBLE_EQ(Kit().GetStandard(kStdOpen)->GetC(1), 12.5e-27);
    EXPECT_DOUBLE_EQ(Kit().GetStandard(kStdShort)->GetOffsetLoss(), 2e9);
    EXPECT_DOUBLE_EQ(Kit().GetStandard(kStdLoad)->GetOffsetDelay(), 30e-12);
    EXPECT_DOUBLE_EQ(Kit().GetStandard(kStdThru)->GetOffsetZ0(), 75);
    // Kit 1 stays at its defaults, so the edits reached only kit 2.
    EXPECT_TRUE(Kit(1).IsDefault()) << "only the edited kit";
    ASSERT_FALSE(labels.Keypads.empty());
    // The unit fields of the first keypad, opened for the Open standard's row 1, are checked.
    EXPECT_EQ(labels.Keypads[0].UnitKind, 5);
    EXPECT_EQ(labels.Keypads[0].UnitIndex, 0);
}

TEST_F(CalKitEditor, AKeyTypedOnTheGridIsTheKeypadsFirstKeystroke) {
    TCalKitFrm editor(nullptr, 2, Prompts());
    editor.show();
    editor.SelectCell(kStdOpen, 1);
    const struct {
        Qt::Key key;
        const char* text;
        char first;
    } cases[] = {{Qt::Key_7, "7", '7'},
                 {Qt::Key_Minus, "-", '-'},
                 {Qt::Key_Comma, ",", '.'},
                 {Qt::Key_Return, "\r", 0}};
    for (const auto& c : cases) {
        QTest::keyClick(editor.Grid(), c.key, Qt::NoModifier);
        ASSERT_FALSE(labels.Keypads.empty()) << c.text;
        // Each key opens a new keypad, so only the latest record is checked.
        EXPECT_EQ(labels.Keypads.back().FirstKey, c.first) << c.text;
    }
    const std::size_t opened = labels.Keypads.size();
    QTest::keyClick(editor.Grid(), Qt::Key_A);
    EXPECT_EQ(labels.Keypads.size(), opened) << "a letter opens nothing";

    // The keypad types that key over the value it shows.
    TDigitalKeyboardFrm keypad(
        nullptr, 0, 5, [](double) {}, [] { return 3.5; });
    // The first key replaces the shown 3.5 instead of being appended to it, and later digits
    // append.
    keypad.SetFirstKey('7');
    keypad.show();
    // Lets the handling queued by show() run before the text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(keypad.Text(), "7");
    keypad.PressDigit(2);
    EXPECT_EQ(keypad.Text(), "72");
}

TEST_F(CalKitEditor, TouchstoneFileAndDatabaseSwitch) {
    TCalKitFrm editor(nullptr, 2, Prompts());
    editor.show();
    TCalStd& load = *Kit().GetStandard(kStdLoad);
    // Without a Touchstone file, editing the database row leaves the switch off.
    editor.SelectCell(kStdLoad, kKitDatabaseRow);
    editor.EditCell();
    EXPECT_FALSE(load.GetUseDatabaseStd()) << "no file: the switch stays off";
    EXPECT_EQ(editor.Grid()->Cell(3, 13), "OFF");

    editor.SelectCell(kStdLoad, kKitFileRow);
    // A path inside the scoped folder that is never created.
    fileAnswer = folder / "missing.s1p";
    editor.EditCell();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].Title, "Load Touchstone File");
    EXPECT_EQ(chosen[0].Kind, 0);
    // The missing file is not stored, and the editor stays open.
    EXPECT_TRUE(load.GetTouchstoneFile().empty()) << "a file that does not exist is ignored";
    EXPECT_TRUE(editor.isVisible());

    fileAnswer = std::string(ZORVAT_TEST_DATA) + "/touchstone/oneport_ri_ghz.s1p";
    editor.EditCell();
    // The full path is stored, while the grid shows only the file name.
    EXPECT_EQ(load.GetTouchstoneFile(), fileAnswer);
    EXPECT_EQ(editor.Grid()->Cell(3, 12), "oneport_ri_ghz.s1p");
    // The second browse started empty because no file was stored yet; the third (chosen[2]) starts
    // from the stored file's name.
    EXPECT_EQ(chosen[1].Path, "") << "the browser starts from the file name of the standard's file";
    editor.EditCell();
    EXPECT_EQ(chosen[2].Path, "oneport_ri_ghz.s1p");

    editor.SelectCell(kStdLoad, kKitDatabaseRow);
    editor.EditCell();
    // Once a file is stored, the same edit turns the switch on.
    EXPECT_TRUE(load.GetUseDatabaseStd());
    EXPECT_EQ(editor.Grid()->Cell(3, 13), "ON");
}

TEST_F(CalKitEditor, LabelRestoreAndClosing) {
    TCalKitFrm editor(nullptr, 2, Prompts());
    editor.show();
    // The built-in name, kept so Restore can be checked against it.
    const std::string builtIn = Kit().GetName();
    EXPECT_FALSE(editor.GetButton("btRestore")->IsEnabledButton()) << "a built-in kit as it was";
    labels.Label = "Bench kit";
    // The keyboard opens on the current name, and the answer becomes the kit name; the panel shows
    // it with a leading space.
    Press(editor, "pnCalKitValue");
    EXPECT_EQ(labels.Keyboards, std::vector<std::string>{builtIn});
    EXPECT_EQ(Kit().GetName(), "Bench kit");
    EXPECT_EQ(editor.PanelText("pnCalKitValue"), " Bench kit");
    // Any change to a built-in kit enables Restore.
    EXPECT_TRUE(editor.GetButton("btRestore")->IsEnabledButton());

    // Restore brings back the name and the default state, and disables itself again.
    Press(editor, "btRestore");
    EXPECT_EQ(Kit().GetName(), builtIn);
    EXPECT_TRUE(Kit().IsDefault());
    EXPECT_FALSE(editor.GetButton("btRestore")->IsEnabledButton());

    // Escape is pressed while the editor runs as an opened dialog; only Ok closes it, with result
    // 1.
    editor.open();
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible()) << "Escape does not close the editor";
    Press(editor, "btOk");
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), 1);
}

TEST_F(CalKitEditor, WithoutTheDigitalPanelOnlyTheNumbersAreDead) {
    // With the digital panel off, number cells open no keypad even with an answer scripted, but
    // the name panel still opens the keyboard.
    props.UseDigitalPanel = false;
    TCalKitFrm editor(nullptr, 2, Prompts());
    editor.show();
    editor.SelectCell(kStdOpen, 0);
    labels.KeypadAnswer = 5;
    editor.EditCell();
    EXPECT_TRUE(labels.Keypads.empty());
    EXPECT_TRUE(Kit().IsDefault());
    labels.Label = "Still editable";
    Press(editor, "pnCalKit");
    EXPECT_EQ(Kit().GetName(), "Still editable");
}

} // namespace
} // namespace zorvat::test
