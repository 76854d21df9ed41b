// The file browser: its kinds, which entries a folder lists and in what order, the navigation that carries
// the file name along, the typed name, and the window's modal run with Ok, Cancel and the keyboard.
#include "support/TestSupport.h"

#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "dialogs/FileBrowser.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace zorvat {
namespace {

namespace fs = std::filesystem;
using test::ScopedDataFolder;
using test::TempDir;

// The browser is checked at two levels. The pure pieces are FileKindInfo, MatchesExtension,
// ListFolderEntries and TFileBrowserState, which holds the folder, the file name and the listed
// rows; they are run against real temporary folders. The TDriveListFrm window shows that state in
// a grid, a path line and a file line, and runs modally while timers press its buttons. Canonical
// resolves a path through std::filesystem, because entering a folder by double click stores the
// canonical form, so expectations after navigation compare against it. ScopedDataFolder supplies
// the data folder under which default paths and kind folders such as State are built.
std::string Canonical(const std::string& path) {
    return fs::canonical(path).string();
}

// Kinds 0 to 9 each map to a folder and an extension, and two pairs share a folder (Touchstone for
// 0 and 4, Limit for 7 and 8). Since -1 and 10 have no entry, the valid range is exactly 0 to 9.
TEST(FileKinds, FolderAndExtensionOfEveryKind) {
    struct Case {
        int Kind;
        const char* Folder;
        const char* Extension;
    };
    const Case cases[] = {
        {0, "Touchstone", ".s1p"}, {1, "CSV", ".csv"},        {2, "State", ".cfg"},
        {3, "Image", ".png"},      {4, "Touchstone", ".s2p"}, {5, "PerformanceTest", ".fct"},
        {6, "Segment", ".seg"},    {7, "Limit", ".lim"},      {8, "Limit", ".rlm"},
        {9, "Cable", ".cbl"},
    };
    for (const Case& c : cases) {
        const auto info = FileKindInfo(c.Kind);
        ASSERT_TRUE(info.has_value()) << c.Kind;
        EXPECT_EQ(info->Folder, c.Folder) << c.Kind;
        EXPECT_EQ(info->Extension, c.Extension) << c.Kind;
    }
    EXPECT_FALSE(FileKindInfo(-1).has_value());
    EXPECT_FALSE(FileKindInfo(10).has_value());
}

// Matching ignores case and looks only at the final ending. So "c.cfg.bak" and "e.cfgx" fail,
// "dcfg" fails for lack of the dot, and a name that is nothing but ".cfg" does not count. An empty
// filter matches nothing.
TEST(FileKinds, ExtensionMatchIgnoresCaseAndNeedsTheWholeEnding) {
    struct Case {
        const char* Name;
        bool Match;
    };
    const Case cases[] = {
        {"A.CFG", true},   {"b.Cfg", true}, {"c.cfg.bak", false}, {"dcfg", false},
        {"e.cfgx", false}, {".cfg", false}, {"f.cfg", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesExtension(c.Name, ".cfg"), c.Match) << c.Name;
    EXPECT_FALSE(MatchesExtension("a.cfg", "")) << "no filter lists no files";
}

// One folder with every kind of entry the list must sort out.
class FolderFixture : public ::testing::Test {
protected:
    // Every listing rule gets a case here: folders whose names differ in case, a hidden folder, a
    // folder whose name ends in the filter, matching files in upper and lower case, a hidden
    // match, a double extension and another extension. Sub also holds one file for the navigation
    // tests.
    FolderFixture() {
        fs::create_directory(dir / "Sub");
        fs::create_directory(dir / "alpha");
        fs::create_directory(dir / ".hidden");
        for (const char* name : {"A.CFG", "e.cfg", ".b.cfg", "c.cfg.bak", "d.txt"})
            test::WriteText(dir / name, "x");
        fs::create_directory(dir / "folder.cfg");
        test::WriteText(dir / "Sub/inner.cfg", "x");
    }
    TempDir dir;
};

TEST_F(FolderFixture, FoldersFirstWithTheWayUpThenMatchingFilesSortedWithoutCase) {
    const TFolderListing listing = ListFolderEntries(dir.Path(), ".cfg");
    // Folders come first with ".." at the front, then sorted without regard to case, so "alpha"
    // comes before "Sub". "folder.cfg" is listed as a folder even though it ends in the filter,
    // and ".hidden" is left out.
    EXPECT_EQ(listing.Folders, (std::vector<std::string>{"..", "alpha", "folder.cfg", "Sub"}));
    EXPECT_EQ(listing.Files, (std::vector<std::string>{"A.CFG", "e.cfg"}))
        << "hidden, other-extension and double-extension files stay out";
    // The root lists no ".." row, so its first folder is something else.
    EXPECT_EQ(ListFolderEntries("/", ".cfg").Folders.front() == "..", false) << "the root has no way up";
    // A folder that does not exist still lists "..", so the user can leave it, and it lists no
    // files.
    const TFolderListing missing = ListFolderEntries(dir / "none", ".cfg");
    EXPECT_EQ(missing.Folders, (std::vector<std::string>{".."}));
    EXPECT_TRUE(missing.Files.empty());
}

// An empty path gives the data folder plus the kind's folder, which is created, and the file name
// noname plus the kind's extension. The path and file lines are padded with one space on each
// side. An unknown kind such as 10 throws invalid_argument.
TEST(FileBrowserState, DefaultFolderIsMadeAndOkGivesNonameWithTheKindsExtension) {
    ScopedDataFolder data;
    const TFileBrowserState state("", kFileKindState);
    EXPECT_TRUE(fs::is_directory(data / "State"));
    EXPECT_EQ(state.GetFolderPath(), data / "State");
    EXPECT_EQ(state.GetFilePath(), data / "State/noname.cfg");
    EXPECT_EQ(state.FileLine(), " noname.cfg ");
    EXPECT_EQ(state.PathLine(), " " + data / "State" + " ");
    EXPECT_EQ(state.GetExtension(), ".cfg");
    EXPECT_EQ(state.Rows(), (std::vector<std::string>{".."}));

    const TFileBrowserState touchstone("", kFileKindTouchstone2);
    EXPECT_EQ(touchstone.GetFilePath(), data / "Touchstone/noname.s2p");
    EXPECT_THROW(TFileBrowserState("", 10), std::invalid_argument);
}

// A given path is split into folder and name. The folder is listed but never created (dir/new
// stays absent), and the filter comes from the given file's extension rather than the kind, so
// .lim applies even though the kind is State.
TEST_F(FolderFixture, AGivenFolderIsListedButNeitherMadeNorChanged) {
    const TFileBrowserState state(dir / "mine.cfg", kFileKindState);
    EXPECT_EQ(state.GetFilePath(), dir / "mine.cfg");
    EXPECT_EQ(state.Rows(), (std::vector<std::string>{"..", "alpha", "folder.cfg", "Sub", "A.CFG", "e.cfg"}));
    const TFileBrowserState missing(dir / "new/x.lim", kFileKindState);
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(missing.GetExtension(), ".lim") << "the caller's extension filters";
    EXPECT_EQ(missing.GetFileName(), "x.lim");
}

// A single click on a file row replaces the file name, and on a folder row it does nothing. A
// double click enters a folder or goes up through "..", carrying the current file name along, and
// only chooses a file row. Rows past the end are ignored by both.
TEST_F(FolderFixture, NavigationCarriesTheNameAndOnlyFileRowsChoose) {
    TFileBrowserState state(dir / "pick.cfg", kFileKindState);
    // Rows: 0 "..", 1 alpha, 2 folder.cfg, 3 Sub, 4 A.CFG, 5 e.cfg.
    state.Click(3);
    EXPECT_EQ(state.GetFilePath(), dir / "pick.cfg") << "a click on a folder does nothing";
    state.Click(4);
    EXPECT_EQ(state.GetFilePath(), dir / "A.CFG");
    state.DoubleClick(5);
    EXPECT_EQ(state.GetFilePath(), dir / "e.cfg") << "a double click on a file only chooses it";
    EXPECT_EQ(state.GetFolderPath(), dir.Path());

    state.DoubleClick(3);
    // Entering a folder stores its canonical path, so the expectation is resolved too, and the
    // file name e.cfg moves with it.
    EXPECT_EQ(state.GetFolderPath(), Canonical(dir / "Sub"));
    EXPECT_EQ(state.GetFilePath(), Canonical(dir / "Sub") + "/e.cfg");
    EXPECT_EQ(state.Rows(), (std::vector<std::string>{"..", "inner.cfg"}));
    state.DoubleClick(0);
    EXPECT_EQ(state.GetFolderPath(), Canonical(dir.Path()));
    EXPECT_EQ(state.GetFileName(), "e.cfg");
    state.Click(99);
    state.DoubleClick(99);
    EXPECT_EQ(state.GetFilePath(), Canonical(dir.Path()) + "/e.cfg") << "rows past the list do nothing";
}

// Row 1 still names alpha because the list was built before the removal. The double click finds
// alpha gone, stays in the current folder and lists again without it.
TEST_F(FolderFixture, AFolderThatVanishedIsNotEnteredAndTheListIsRefreshed) {
    TFileBrowserState state(dir / "pick.cfg", kFileKindState);
    fs::remove(dir / "alpha");
    state.DoubleClick(1);
    EXPECT_EQ(state.GetFolderPath(), dir.Path());
    EXPECT_EQ(state.Rows(), (std::vector<std::string>{"..", "folder.cfg", "Sub", "A.CFG", "e.cfg"}));
}

// ShowPlaces replaces the rows with places: the data folder first, with the root among them. A
// single click there changes nothing. A double click enters the place, ends drive mode and carries
// noname.csv into it.
TEST(FileBrowserState, PlacesOfferTheDataFolderAndEnteringOneLeavesThem) {
    ScopedDataFolder data;
    TFileBrowserState state("", kFileKindCsv);
    state.ShowPlaces();
    ASSERT_TRUE(state.IsDriveMode());
    const std::vector<std::string> places = state.Rows();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front(), data.Path());
    EXPECT_NE(std::find(places.begin(), places.end(), "/"), places.end());
    state.Click(0);
    EXPECT_EQ(state.GetFilePath(), data / "CSV/noname.csv") << "a click in the places does nothing";
    state.DoubleClick(0);
    EXPECT_FALSE(state.IsDriveMode());
    EXPECT_EQ(state.GetFolderPath(), Canonical(data.Path()));
    EXPECT_EQ(state.GetFilePath(), Canonical(data.Path()) + "/noname.csv");
    // The data folder holds only the CSV folder that the constructor created, below the ".." row.
    EXPECT_EQ(state.Rows(), (std::vector<std::string>{"..", "CSV"}));
}

// A typed name is kept as typed, with no extension added. Empty, ".", "..", and any name with a
// forward or back slash is refused with false, and the path stays as it was.
TEST(FileBrowserState, TypedNamesStayAsTypedAndPathsAreRefused) {
    ScopedDataFolder data;
    TFileBrowserState state("", kFileKindState);
    EXPECT_TRUE(state.SetFileName("mine"));
    EXPECT_EQ(state.GetFilePath(), data / "State/mine") << "no extension is added";
    EXPECT_EQ(state.FileLine(), " mine ");
    for (const char* bad : {"", ".", "..", "../up.cfg", "a/b.cfg", "a\\b.cfg"}) {
        EXPECT_FALSE(state.SetFileName(bad)) << bad;
        EXPECT_EQ(state.GetFilePath(), data / "State/mine") << bad;
    }
}

// ---- The window ----

// Answers the text keyboard with a fixed line.
class TypingPopups : public IPopupFactory {
public:
    // The keypad and the pick list answer 2, the same result the browser window returns on Cancel.
    int OpenKeypad(const TKeypadRequest&) override { return 2; }
    // Shown records the text the keyboard opened with. With no Answer it returns 2 and leaves the
    // text alone; otherwise it writes Answer into the caller's string and returns 1.
    int OpenKeyboard(std::string& text) override {
        Shown.push_back(text);
        if (!Answer)
            return 2;
        text = *Answer;
        return 1;
    }
    int OpenPickList(const TPickListRequest&) override { return 2; }
    std::vector<std::string> Shown;
    std::optional<std::string> Answer;
};

// Presses a button of the modal browser once it runs; a browser that never came up is closed after a
// bounded wait, so the test fails instead of hanging.
void PressInBrowserWhenShown(const char* button) {
    // Both timers are queued before the caller starts exec, so they fire inside the dialog's own
    // event loop. After 20 ms the button is pressed only if the active modal widget is a
    // TDriveListFrm.
    QTimer::singleShot(20, [button] {
        auto* browser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (auto* frm = dynamic_cast<TDriveListFrm*>(browser))
            QTest::mousePress(frm->GetButton(button), Qt::LeftButton);
    });
    // If a modal dialog is still up after 5 s it is ended with -1, which the result checks then
    // reject.
    QTimer::singleShot(5000, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(-1);
    });
}

// With an empty string, ChooseFile fills in the default path and returns 1 on Ok. Cancel returns 2
// and leaves the caller's "keep" unchanged.
TEST(FileBrowserWindow, OkReturnsTheDefaultAndCancelLeavesTheString) {
    ScopedDataFolder data;
    std::string path;
    PressInBrowserWhenShown("btOk");
    EXPECT_EQ(ChooseFile("Save State", path, kFileKindState), 1);
    EXPECT_EQ(path, data / "State/noname.cfg");

    std::string untouched = "keep";
    TDriveListFrm cancelled(nullptr, "Recall State", &untouched, kFileKindState);
    PressInBrowserWhenShown("btCancel");
    EXPECT_EQ(cancelled.exec(), 2);
    EXPECT_EQ(untouched, "keep");
}

// The rows are "..", "Sub" and "run.cfg", with the name in column 2. Pressing the file line opens
// the keyboard with the name unpadded, and its answer becomes the file name. Entering Sub leaves
// only "..". Drive mode turns the drive button 0xC0FFFF, and entering place 0 (the data folder)
// sets it back to 0x808080. Ok then writes that folder plus the typed name into the caller's
// string.
TEST(FileBrowserWindow, ListClicksAndTheKeyboardReachTheLines) {
    ScopedDataFolder data;
    fs::create_directories(data / "State/Sub");
    test::WriteText(data / "State/run.cfg", "x");
    std::string path;
    TDriveListFrm browser(nullptr, "Recall State", &path, kFileKindState);
    ASSERT_EQ(browser.Grid()->rowCount(), 3);
    EXPECT_EQ(browser.Grid()->Cell(0, 2), "run.cfg");
    browser.ListClick(2);
    EXPECT_EQ(browser.FileValue()->text().toStdString(), " run.cfg ");

    TypingPopups popups;
    ScopedPopupFactory scoped(popups);
    popups.Answer = "typed";
    QTest::mousePress(browser.FileValue(), Qt::LeftButton);
    ASSERT_EQ(popups.Shown, (std::vector<std::string>{"run.cfg"}));
    EXPECT_EQ(browser.FileValue()->text().toStdString(), " typed ");

    browser.ListDoubleClick(1);
    EXPECT_EQ(browser.State().GetFolderPath(), Canonical(data / "State/Sub"));
    EXPECT_EQ(browser.Grid()->rowCount(), 1);
    EXPECT_EQ(browser.PathValue()->text().toStdString(), " " + Canonical(data / "State/Sub") + " ");
    browser.DrivePress();
    EXPECT_TRUE(browser.State().IsDriveMode());
    EXPECT_EQ(browser.GetButton("btDrive")->Color, TColor{0xC0FFFF});
    browser.ListDoubleClick(0);
    EXPECT_EQ(browser.GetButton("btDrive")->Color, TColor{0x808080});
    browser.OkPress();
    EXPECT_EQ(path, Canonical(data.Path()) + "/typed");
}

// The scroll indicator ends at the list's last visible row, above the file name and the buttons.
TEST(FileBrowserWindow, TheScrollIndicatorStaysBesideTheList) {
    // The counts run from an empty folder to more files than the grid shows at once. Each count is
    // tried with the grid scrolled to the top and scrolled further down.
    for (const int files : {0, 2, 4, 9}) {
        ScopedDataFolder data;
        fs::create_directories(data / "State");
        for (int i = 0; i < files; ++i)
            test::WriteText(data / ("State/f" + std::to_string(i) + ".cfg"), "x");
        std::string path;
        TDriveListFrm browser(nullptr, "Recall State", &path, kFileKindState);
        browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        // Besides the files, the only other row is "..", because the fresh State folder has no
        // subfolders.
        ASSERT_EQ(browser.Grid()->rowCount(), files + 1) << "the way up and the files";
        const QFrame* bar = browser.findChild<QFrame*>("VScrollShape");
        ASSERT_NE(bar, nullptr);
        for (const int top : {0, std::max(files + 1 - 5, 0)}) {
            browser.Grid()->SetTopRow(top);
            browser.Grid()->viewport()->repaint();
            const QRect g = browser.Grid()->geometry();
            EXPECT_GE(bar->geometry().top(), g.top()) << files << " files, top row " << top;
            EXPECT_LE(bar->geometry().bottom(), g.bottom()) << files << " files, top row " << top;
        }
    }
}

} // namespace
} // namespace zorvat
