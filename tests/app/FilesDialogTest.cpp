// The Files dialog over the running program: a state saved and recalled through it, failures the user
// sees with the earlier file kept, the Touchstone export named after its port count, the settings panels
// and pick lists, and the modal runs from the left panel's "Files" key down to the file browser.
#include "AppTestSupport.h"
#include "controls/EntryTestSupport.h"
#include "support/FileTestSupport.h"

#include "app/ChannelExport.h"
#include "app/DialogWiring.h"
#include "app/MenuPanels.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/SaveRecallFrm.h"
#include "platform/FileUtil.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <sstream>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// Yields an empty string when the file cannot be read, so a missing file compares equal to "".
std::string FileText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The number of values on the first data line of a Touchstone file.
int DataColumns(const std::string& text) {
    // Blank lines, '!' comments and the '#' option line are skipped, and the values on the first
    // remaining line are counted. A one-port real-imaginary line holds a frequency and one pair, 3
    // values; a two-port line holds a frequency and four pairs, 9 values. A text with no data line
    // gives 0.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '!' || line[0] == '#')
            continue;
        std::istringstream values(line);
        int n = 0;
        for (std::string v; values >> v;)
            ++n;
        return n;
    }
    return 0;
}

// Writes the row given for every pick list, as a user choosing it would.
class ChoosingPopups : public RecordingPopups {
public:
    // The request is still recorded by the base class, then its Setter gets Row as if that row had
    // been picked; a request without a Setter is only recorded.
    int OpenPickList(const TPickListRequest& request) override {
        RecordingPopups::OpenPickList(request);
        if (request.Setter)
            request.Setter(Row);
        return 1;
    }
    int Row = 0;
};

class FilesDialog : public ProgramFixture {
protected:
    // The window's own prompts with the browser and the questions scripted.
    TFilesActions Actions() {
        // These are the window's default prompts with two of them replaced. ChooseFile logs the
        // file kind it was asked for and answers with Chosen, and Ask answers yes to every
        // question, so an overwrite question never stops a save.
        TFilesPrompts prompts = DefaultFilesPrompts(Main());
        prompts.ChooseFile = [this](const std::string&, std::string& path, int kind) {
            Kinds.push_back(kind);
            path = Chosen;
            return 1;
        };
        prompts.Ask = [](const std::string&) { return true; };
        return TFilesActions(FilesTargetOf(Main()), prompts);
    }
    // Places a name under the fixture's data folder, for example Data("State/bench") is
    // data/State/bench.
    std::string Data(const std::string& name) const { return data / name; }

    std::string Chosen;
    std::vector<int> Kinds;
};

TEST_F(FilesDialog, AStateSavedThroughTheDialogComesBackOnRecall) {
    StartWindow();
    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    Main().SetTouchFormat(2);
    Main().SetSaveType(1);
    TFilesActions actions = Actions();
    Chosen = Data("State/bench");
    // Chosen has no extension, and the saved state is expected under the same name with ".cfg"
    // added.
    ASSERT_EQ(actions.SaveState(), TFileOutcome::Done);
    ASSERT_TRUE(fs::is_regular_file(Data("State/bench.cfg")));

    // All three settings are changed away from what was saved, so that only the recall can bring
    // them back.
    Main().SetChannelCount(1);
    Main().SetTouchFormat(0);
    Main().SetSaveType(0);
    Chosen = Data("State/bench.cfg");
    ASSERT_EQ(actions.RecallState(), TFileOutcome::Done);
    EXPECT_EQ(Main().GetChannelCount(), 2);
    EXPECT_EQ(Main().GetTouchFormat(), 2);
    EXPECT_EQ(Main().GetSaveType(), 1);
    // reported collects the messages shown to the user, so an empty list means that no step failed
    // visibly.
    EXPECT_TRUE(reported.empty());
}

TEST_F(FilesDialog, FailuresAreShownAndChangeNothing) {
    StartWindow();
    TFilesActions actions = Actions();
    // The new file cannot be written (the disk takes no more): the old one stays.
    fs::create_directories(Data("State"));
    test::WriteText(Data("State/keep.cfg"), "old");
    Chosen = Data("State/keep.cfg");
    {
        // While this limit is in scope the new state cannot be written in full, and the save must
        // fail without truncating the three bytes already in keep.cfg.
        test::ScopedFileSizeLimit full(4);
        EXPECT_EQ(actions.SaveState(), TFileOutcome::Failed);
    }
    EXPECT_EQ(FileText(Data("State/keep.cfg")), "old");
    // A folder that cannot be made.
    test::WriteText(Data("blocked"), "a file");
    // "blocked" is a plain file, so the folder blocked/two can never be created, and each of the
    // three saves below must fail.
    Chosen = Data("blocked/two");
    EXPECT_EQ(actions.SaveS1P(), TFileOutcome::Failed);
    EXPECT_EQ(actions.SaveData(), TFileOutcome::Failed);
    EXPECT_EQ(actions.SaveImage(), TFileOutcome::Failed);
    // A file that is no state.
    Main().SetTouchFormat(1);
    test::WriteText(Data("State/noise.cfg"), "\x01\x02 not a state");
    Chosen = Data("State/noise.cfg");
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Failed);
    EXPECT_EQ(Main().GetTouchFormat(), 1);

    // There are five failures in all: one state save, three saves into the blocked folder and one
    // recall. The first and last messages must name the file involved.
    ASSERT_EQ(reported.size(), 5u) << "every failure reaches the user";
    EXPECT_NE(reported[0].find("keep.cfg"), std::string::npos) << reported[0];
    EXPECT_NE(reported[4].find("noise.cfg"), std::string::npos) << reported[4];
}

TEST_F(FilesDialog, TouchstoneFilesAreNamedForTheirPortCount) {
    StartWindow();
    TFilesActions actions = Actions();
    Chosen = Data("Touchstone/one");
    ASSERT_EQ(actions.SaveS1P(), TFileOutcome::Done);
    const std::string one = FileText(Data("Touchstone/one.s1p"));
    // With the default settings a one-port export is written in real-imaginary form against 50
    // ohms, which gives 3 values per data line.
    EXPECT_NE(one.find("# Hz S RI R 50"), std::string::npos);
    EXPECT_EQ(DataColumns(one), 3);

    // Switching to two-port data makes the ".s1p" that was chosen turn into ".s2p". Kinds shows
    // that the browser was asked for a one-port file first and a two-port file second.
    Main().SetTouchType(1);
    Chosen = Data("Touchstone/two.s1p");
    ASSERT_EQ(actions.SaveS1P(), TFileOutcome::Done);
    EXPECT_FALSE(fs::exists(Data("Touchstone/two.s1p"))) << "two-port data never goes under .s1p";
    EXPECT_EQ(DataColumns(FileText(Data("Touchstone/two.s2p"))), 9);
    EXPECT_EQ(Kinds, (std::vector<int>{kFileKindTouchstone, kFileKindTouchstone2}));

    // The window's own export: a bare name goes to the Touchstone folder and replaces an older file.
    test::WriteText(Data("Touchstone/bare.s2p"), "old");
    // A bare name with no folder lands in the Touchstone folder and overwrites the existing "old"
    // file with full two-port data.
    ExportTouchstone(Main(), "bare");
    EXPECT_EQ(DataColumns(FileText(Data("Touchstone/bare.s2p"))), 9);
}

TEST_F(FilesDialog, CsvAndImageGoWhereChosen) {
    StartWindow();
    TFilesActions actions = Actions();
    Chosen = Data("CSV/trace");
    ASSERT_EQ(actions.SaveData(), TFileOutcome::Done);
    EXPECT_FALSE(FileText(Data("CSV/trace.csv")).empty());
    Chosen = Data("Image/chart");
    ASSERT_EQ(actions.SaveImage(), TFileOutcome::Done);
    // The first four bytes of the file must be the PNG signature.
    EXPECT_EQ(FileText(Data("Image/chart.png")).substr(0, 4), "\x89PNG");
    EXPECT_TRUE(reported.empty());
}

TEST_F(FilesDialog, SettingsPanelsWriteTheWindowAndShowItsValues) {
    StartWindow();
    ChoosingPopups popups;
    ScopedPopupFactory scoped(popups);
    TSaveRecallFrm dialog(&Main(), FilesTargetOf(Main()), DefaultFilesPrompts(Main()));
    // Panel texts start with a blank, and they show the window's current settings when the dialog
    // is built.
    EXPECT_EQ(dialog.ValuePanel("pnSaveTypeValue")->text(), " State");
    EXPECT_EQ(dialog.ValuePanel("pnFormatValue")->text(), " Real-Imaginary");
    EXPECT_EQ(dialog.ValuePanel("pnAutosaveValue")->text(), " OFF");

    // Row is set before each press. Row 1 of the save-type list is "State and Cal" and row 2 of
    // the format list is "dB-Angle". One press is on the label panel and one on the value panel,
    // and both open a pick list.
    popups.Row = 1;
    QTest::mousePress(dialog.ValuePanel("pnSaveType"), Qt::LeftButton);
    popups.Row = 2;
    QTest::mousePress(dialog.ValuePanel("pnFormatValue"), Qt::LeftButton);
    ASSERT_EQ(popups.PickLists.size(), 2u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::SaveType);
    EXPECT_EQ(popups.PickLists[1].Kind, TPickListKind::TouchStone);
    EXPECT_EQ(Main().GetSaveType(), 1);
    EXPECT_EQ(Main().GetTouchFormat(), 2);
    EXPECT_EQ(dialog.ValuePanel("pnSaveTypeValue")->text(), " State and Cal");
    EXPECT_EQ(dialog.ValuePanel("pnFormatValue")->text(), " dB-Angle");

    // Autosave on, then off again: switching off deletes the autosaved state.
    QTest::mousePress(dialog.ValuePanel("pnAutosaveValue"), Qt::LeftButton);
    EXPECT_TRUE(Main().GetAutosave());
    EXPECT_EQ(dialog.ValuePanel("pnAutosaveValue")->text(), " ON");
    // The file is made here so that switching autosave off has an existing file to delete.
    test::WriteText(Data("State/Autosave.cfg"), "x");
    QTest::mousePress(dialog.ValuePanel("pnAutosave"), Qt::LeftButton);
    EXPECT_FALSE(Main().GetAutosave());
    EXPECT_FALSE(fs::exists(Data("State/Autosave.cfg")));

    // A value outside the table leaves the panel as it was.
    Main().StoreSaveType(7);
    dialog.ShowValues();
    EXPECT_EQ(dialog.ValuePanel("pnSaveTypeValue")->text(), " State and Cal");
}

TEST_F(FilesDialog, ARecallThroughTheDialogShowsTheRecalledSettingsWithTheDialogBackInFront) {
    StartWindow();
    Main().SetTouchFormat(2);
    Main().SetSaveType(1);
    // The state is saved with format 2 and type 1, then both are reset, so the recall has to
    // restore them.
    Main().SaveState(Data("State/formats.cfg"));
    Main().SetTouchFormat(0);
    Main().SetSaveType(0);

    TFilesPrompts prompts = DefaultFilesPrompts(Main());
    TSaveRecallFrm* shown = nullptr;
    double opacityWhileChoosing = -1;
    // The browser prompt asserts the title and kind it was given and samples the dialog's opacity
    // while it is open. shown is set before any press can call this prompt.
    prompts.ChooseFile = [&](const std::string& title, std::string& path, int kind) {
        EXPECT_EQ(title, "Recall State");
        EXPECT_EQ(kind, kFileKindState);
        opacityWhileChoosing = shown->windowOpacity();
        path = Data("State/formats.cfg");
        return 1;
    };
    TSaveRecallFrm dialog(&Main(), FilesTargetOf(Main()), prompts);
    shown = &dialog;
    dialog.show();
    EXPECT_EQ(dialog.ValuePanel("pnFormatValue")->text(), " Real-Imaginary");
    QTest::mousePress(dialog.GetButton("btRecallState"), Qt::LeftButton);
    EXPECT_EQ(Main().GetTouchFormat(), 2);
    EXPECT_EQ(dialog.ValuePanel("pnFormatValue")->text(), " dB-Angle");
    EXPECT_EQ(dialog.ValuePanel("pnSaveTypeValue")->text(), " State and Cal");
    // The dialog is made fully transparent while the browser is up and is restored to full opacity
    // once the browser returns.
    EXPECT_EQ(opacityWhileChoosing, 0.0) << "out of sight while the browser is up";
    EXPECT_EQ(dialog.windowOpacity(), 1.0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(reported.empty());
}

// Closes whatever modal dialog is still up after a bounded wait, so a run that missed its press fails
// instead of hanging.
void CloseModalsAfter(int ms) {
    // Each pass closes the top modal dialog with -1, a code that no button gives, until no modal
    // dialog remains.
    QTimer::singleShot(ms, [] {
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(-1);
    });
}

// Yields null both when no modal widget is open and when the open one is of a different type.
template <class T> T* ActiveModal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

TEST_F(FilesDialog, TheFilesKeyRunsTheDialogAndItsBrowserModally) {
    StartWindow();
    bool browserSeen = false;
    bool dialogSeen = false;
    // Both timers fire inside modal loops. This one fires once the Files dialog is modal. Its
    // press on btSaveState opens the browser's own loop, and the inner timer fires in that loop
    // and presses the browser's Ok. Only after that does the press on the dialog's Ok run.
    QTimer::singleShot(20, [&] {
        auto* dialog = ActiveModal<TSaveRecallFrm>();
        if (dialog == nullptr)
            return;
        dialogSeen = true;
        QTimer::singleShot(20, [&] {
            if (auto* browser = ActiveModal<TDriveListFrm>()) {
                browserSeen = true;
                QTest::mousePress(browser->GetButton("btOk"), Qt::LeftButton);
            }
        });
        QTest::mousePress(dialog->GetButton("btSaveState"), Qt::LeftButton);
        QTest::mousePress(dialog->GetButton("btOk"), Qt::LeftButton);
    });
    // If a press misses, this closes whatever is still open after 10 s, so the test fails instead
    // of waiting for ever.
    CloseModalsAfter(10000);

    TMenuPanel& left = *Main().GetLeftPanel();
    // Button 5 of the left panel is the Files key, and it is clicked at the centre of its
    // rectangle.
    const QPoint files = left.State().Buttons[5].Rect.center();
    ASSERT_TRUE(left.State().Buttons[5].Enabled);
    QTest::mouseMove(&left, files);
    QTest::mouseClick(&left, Qt::LeftButton, {}, files);

    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(browserSeen);
    // Pressing Ok in the browser without choosing a name saves the state as noname.cfg.
    EXPECT_TRUE(fs::is_regular_file(Data("State/noname.cfg"))) << "Ok in the browser saves the default name";
    EXPECT_TRUE(reported.empty());
}

TEST_F(FilesDialog, EscapeEndsTheDialogWithTwo) {
    StartWindow();
    TSaveRecallFrm dialog(&Main(), FilesTargetOf(Main()), DefaultFilesPrompts(Main()));
    // exec blocks, so Escape has to be sent from a timer that fires inside its loop, and exec then
    // returns 2.
    QTimer::singleShot(20, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    CloseModalsAfter(10000);
    EXPECT_EQ(dialog.exec(), 2);
}

} // namespace
} // namespace zorvat::test
