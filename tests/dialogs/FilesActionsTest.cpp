// What the Files dialog does once the browser returned a name: default extensions, the reserved autosave
// name, the replace question and its wording, the recall of a file exactly as chosen, the Touchstone
// extension that follows the data, and writer failures that reach the user. Closures stand in for the
// program and the user.
#include "support/TestSupport.h"

#include "dialogs/FileBrowser.h"
#include "dialogs/SaveRecallFrm.h"
#include "model/TouchstoneNames.h"
#include "platform/FileUtil.h"

#include <filesystem>
#include <stdexcept>

namespace zorvat {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// These tests cover TFilesActions, which is built from a TFilesTarget of writer closures and a
// TFilesPrompts of dialog closures. Each action asks ChooseFile for a path and fixes its
// extension. It may then Ask before calling one writer, passes an EFileError message to
// ReportError, and ends with a TFileOutcome. The fixture records every title, kind, question, call
// and error, so each test can check the whole sequence. The free functions checked first give the
// exact texts and Touchstone names the actions use.
TEST(FilesTexts, QuestionsAndValueNamesAreTheProgramsOwn) {
    EXPECT_EQ(ReplaceQuestion("NONAME.CFG"), "NONAME.CFG already exist.\n\rDo you want to replace it?");
    EXPECT_EQ(ReservedNameQuestion(), "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" "
                                      "programm feature.\n\rSave anyway?");
    EXPECT_EQ(TouchFormatName(0), "Real-Imaginary");
    EXPECT_EQ(TouchFormatName(2), "dB-Angle");
    EXPECT_FALSE(TouchFormatName(3).has_value());
    EXPECT_EQ(SaveTypeName(1), "State and Cal");
    EXPECT_EQ(SaveTypeName(3), "All");
    EXPECT_FALSE(SaveTypeName(-1).has_value());
}

// Type 0 gives .s1p and type 1 gives .s2p. A Touchstone ending in either case is swapped for the
// right one, any other ending is kept, and an unknown type (7) falls back to .s1p. Only the last
// dot counts, so a.b.s1p becomes a.b.s2p.
TEST(TouchstoneNames, ExtensionFollowsThePortCount) {
    struct Case {
        const char* Chosen;
        int Type;
        const char* Written;
    };
    const Case cases[] = {
        {"/d/a", 0, "/d/a.s1p"},     {"/d/a", 1, "/d/a.s2p"},     {"/d/a.s1p", 1, "/d/a.s2p"},
        {"/d/a.S1P", 1, "/d/a.s2p"}, {"/d/a.s2p", 0, "/d/a.s1p"}, {"/d/a.s2p", 1, "/d/a.s2p"},
        {"/d/a.txt", 1, "/d/a.txt"}, {"/d/a", 7, "/d/a.s1p"},     {"/d/a.b.s1p", 1, "/d/a.b.s2p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchstonePathForType(c.Chosen, c.Type), c.Written) << c.Chosen << " type " << c.Type;
}

// Unlike TouchstonePathForType, type 2 gets no extension here, and a name that already has an
// ending keeps it. A backslash counts as a separator, and such a relative path is placed under the
// data folder itself, not under its Touchstone folder.
TEST(TouchstoneNames, ExportPlacesBareNamesInTheTouchstoneFolder) {
    test::ScopedDataFolder data;
    EXPECT_EQ(TouchstoneExportPath("x", 0), data / "Touchstone/x.s1p");
    EXPECT_EQ(TouchstoneExportPath("x", 1), data / "Touchstone/x.s2p");
    EXPECT_EQ(TouchstoneExportPath("x", 2), data / "Touchstone/x") << "no extension for other types";
    EXPECT_EQ(TouchstoneExportPath("x.dat", 1), data / "Touchstone/x.dat");
    EXPECT_EQ(TouchstoneExportPath("sub\\x", 1), data / "sub/x.s2p")
        << "under the data folder, not the working one";
}

// The user's answers and what the program was asked to do.
class FilesActionsTest : public ::testing::Test {
protected:
    // actions is declared after every member its closures use. The closures capture this and read
    // the members when called, so each test sets Chosen, Yes, Fails and TouchType after
    // construction.
    FilesActionsTest() : actions(Target(), Prompts()) {}

    TFilesTarget Target() {
        // record builds one writer per name. When Fails is set it throws EFileError naming the
        // path; otherwise it logs "name path", so Calls shows both which writer ran and with which
        // path.
        auto record = [this](const char* what) {
            return [this, what](const std::string& path) {
                if (Fails)
                    throw EFileError("Cannot write \"" + path + "\": disk full");
                Calls.push_back(std::string(what) + " " + path);
            };
        };
        TFilesTarget target;
        target.SaveState = record("save");
        target.RecallState = record("recall");
        target.SaveTouchstone = record("touchstone");
        target.SaveData = record("csv");
        target.SaveImage = record("image");
        target.GetTouchType = [this] { return TouchType; };
        return target;
    }

    TFilesPrompts Prompts() {
        TFilesPrompts prompts;
        // With no Chosen it answers 2, like Cancel, and leaves the path alone. Otherwise it writes
        // Chosen into the path and answers 1.
        prompts.ChooseFile = [this](const std::string& title, std::string& path, int kind) {
            Titles.push_back(title);
            Kinds.push_back(kind);
            if (!Chosen)
                return 2;
            path = *Chosen;
            return 1;
        };
        // Every question is logged and answered with Yes as it stands at call time.
        prompts.Ask = [this](const std::string& text) {
            Questions.push_back(text);
            return Yes;
        };
        prompts.ReportError = [this](const std::string& message) { Errors.push_back(message); };
        return prompts;
    }

    // An existing file in dir makes an action ask before replacing it.
    void Existing(const std::string& name) { test::WriteText(dir / name, "old"); }

    TempDir dir;
    std::optional<std::string> Chosen;
    bool Yes = true;
    bool Fails = false;
    int TouchType = 0;
    std::vector<std::string> Titles;
    std::vector<int> Kinds;
    std::vector<std::string> Questions;
    std::vector<std::string> Calls;
    std::vector<std::string> Errors;
    TFilesActions actions;
};

// Each of the three actions returns Cancelled without asking or writing. The titles and kinds show
// which browser each one opened.
TEST_F(FilesActionsTest, CancelInTheBrowserDoesNothing) {
    EXPECT_EQ(actions.SaveState(), TFileOutcome::Cancelled);
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Cancelled);
    EXPECT_EQ(actions.SaveImage(), TFileOutcome::Cancelled);
    EXPECT_EQ(Titles, (std::vector<std::string>{"Save State", "Recall State", "Save Image"}));
    EXPECT_EQ(Kinds, (std::vector<int>{kFileKindState, kFileKindState, kFileKindImage}));
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Questions.empty());
}

// "Mine" gains .cfg, while "notes.txt" keeps its own ending. The replace question names the file
// in upper case, and for "autosave" it names the typed name without the added .cfg. A name equal
// to Autosave.cfg in any case gets the reserved question instead of the replace question, even
// when the file exists.
TEST_F(FilesActionsTest, SaveStateNamesExtensionsAndQuestions) {
    struct Case {
        const char* Typed;
        const char* Existing; // a file already there, or ""
        bool Yes;
        TFileOutcome Outcome;
        const char* Question; // "" for none, "reserved", or the replace question's name
        const char* Written;  // "" for nothing written
    };
    const Case cases[] = {
        {"noname.cfg", "", true, TFileOutcome::Done, "", "noname.cfg"},
        {"noname.cfg", "noname.cfg", false, TFileOutcome::Declined, "NONAME.CFG", ""},
        {"noname.cfg", "noname.cfg", true, TFileOutcome::Done, "NONAME.CFG", "noname.cfg"},
        {"Autosave.CFG", "", false, TFileOutcome::Declined, "reserved", ""},
        {"autosave.cfg", "autosave.cfg", true, TFileOutcome::Done, "reserved", "autosave.cfg"},
        {"autosave", "autosave.cfg", true, TFileOutcome::Done, "AUTOSAVE", "autosave.cfg"},
        {"Mine", "", true, TFileOutcome::Done, "", "Mine.cfg"},
        {"notes.txt", "", true, TFileOutcome::Done, "", "notes.txt"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        // An empty literal means no file is prepared for the case.
        if (*c.Existing != '\0')
            test::WriteText(folder / c.Existing, "old");
        Chosen = folder / c.Typed;
        Yes = c.Yes;
        Questions.clear();
        Calls.clear();
        // Each case runs in a fresh folder, so files written by earlier cases cannot cause a
        // replace question.
        EXPECT_EQ(actions.SaveState(), c.Outcome) << c.Typed;
        const std::string question = c.Question;
        if (question.empty())
            EXPECT_TRUE(Questions.empty()) << c.Typed;
        else
            EXPECT_EQ(Questions,
                      (std::vector<std::string>{question == "reserved" ? ReservedNameQuestion()
                                                                       : ReplaceQuestion(question)}))
                << c.Typed;
        if (*c.Written == '\0')
            EXPECT_TRUE(Calls.empty()) << c.Typed;
        else
            EXPECT_EQ(Calls, (std::vector<std::string>{"save " + folder / c.Written})) << c.Typed;
    }
}

// Recall adds no extension. A missing name, a directory, and an existing file with no extension
// each end Failed, with a reported error and no recall call.
TEST_F(FilesActionsTest, RecallTakesTheFileExactlyAsChosenAndReportsWhatIsMissing) {
    Existing("run.cfg");
    Existing("bare");
    fs::create_directory(dir / "folder.cfg");
    Chosen = dir / "run";
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Failed) << "no extension is added on recall";
    Chosen = dir / "folder.cfg";
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Failed);
    // The window would read "bare.cfg" for this name: never another file than the one chosen.
    Chosen = dir / "bare";
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Failed);
    EXPECT_TRUE(Calls.empty());
    ASSERT_EQ(Errors.size(), 3u);
    // The message for the missing file ends in the system's text for that error.
    EXPECT_EQ(Errors[0], "Cannot read state file \"" + dir / "run" + "\": No such file or directory");
    EXPECT_NE(Errors[1].find("not a regular file"), std::string::npos);
    EXPECT_NE(Errors[2].find("has an extension"), std::string::npos);

    Chosen = dir / "run.cfg";
    EXPECT_EQ(actions.RecallState(), TFileOutcome::Done);
    EXPECT_EQ(Calls, (std::vector<std::string>{"recall " + dir / "run.cfg"}));
    EXPECT_TRUE(Questions.empty());
}

TEST_F(FilesActionsTest, ExportsAddTheirExtensionAndAskWithTheNameAsTyped) {
    Existing("trace.csv");
    Existing("shot.png");
    Existing("two.s2p");
    Yes = false;
    Chosen = dir / "trace";
    EXPECT_EQ(actions.SaveData(), TFileOutcome::Declined);
    Chosen = dir / "shot";
    EXPECT_EQ(actions.SaveImage(), TFileOutcome::Declined);
    TouchType = 1;
    Chosen = dir / "two.S1P";
    EXPECT_EQ(actions.SaveS1P(), TFileOutcome::Declined) << "the corrected name exists";
    EXPECT_EQ(Questions, (std::vector<std::string>{ReplaceQuestion("trace"), ReplaceQuestion("shot"),
                                                   ReplaceQuestion("two.s2p")}));
    EXPECT_TRUE(Calls.empty());

    Chosen = dir / "new";
    EXPECT_EQ(actions.SaveS1P(), TFileOutcome::Done);
    TouchType = 0;
    EXPECT_EQ(actions.SaveS1P(), TFileOutcome::Done);
    EXPECT_EQ(actions.SaveData(), TFileOutcome::Done);
    EXPECT_EQ(actions.SaveImage(), TFileOutcome::Done);
    EXPECT_EQ(Calls,
              (std::vector<std::string>{"touchstone " + dir / "new.s2p", "touchstone " + dir / "new.s1p",
                                        "csv " + dir / "new.csv", "image " + dir / "new.png"}));
    // Kinds counts every browser opening: index 2 is the first SaveS1P, made while TouchType was
    // 1, and index 4 the one after TouchType went back to 0.
    EXPECT_EQ(Kinds[2], kFileKindTouchstone2) << "two-port data is browsed as .s2p files";
    EXPECT_EQ(Kinds[4], kFileKindTouchstone);
}

// The writer's exception becomes Failed, and its message reaches ReportError unchanged. The second
// message shows that .s1p was added before the write.
TEST_F(FilesActionsTest, AFailingWriterIsReportedNotSwallowed) {
    Fails = true;
    Chosen = dir / "a.cfg";
    EXPECT_EQ(actions.SaveState(), TFileOutcome::Failed);
    Chosen = dir / "a";
    EXPECT_EQ(actions.SaveS1P(), TFileOutcome::Failed);
    EXPECT_EQ(Errors, (std::vector<std::string>{"Cannot write \"" + dir / "a.cfg" + "\": disk full",
                                                "Cannot write \"" + dir / "a.s1p" + "\": disk full"}));
}

} // namespace
} // namespace zorvat
