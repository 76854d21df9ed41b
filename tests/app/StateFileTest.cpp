// State files through the running program: the bytes on disk, the path and calibration rules, the layout
// clamps, the round trip into a fresh program, recall failures that change nothing, and the autosave.
#include "AppTestSupport.h"
#include "support/FileTestSupport.h"

#include "app/MenuPanels.h"
#include "app/StateFile.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Complex.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/Utf.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// Returns an empty vector when the file can't be read, so a comparison with a missing file fails
// its check instead of stopping the test.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Splits on CRLF only, and a lone LF stays inside its line. A final CRLF adds no empty element:
// "a\r\n\r\n" gives {"a", ""}, because the loop stops when pos reaches the text's size.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Tests that call StartWindow a second time first call program.reset(), so the fresh program reads
// the same data folder.
class StateFileTest : public ProgramFixture {
protected:
    std::string StatePath(const std::string& name) const { return data.Path() + "/State/" + name; }

    // Stops the sweep and waits until the scanner is idle on hold.
    void Hold() {
        ASSERT_TRUE(WaitFor([this] { return Main().GetStatusText(TStatusPanel::Ready) == "Ready"; }, 20000));
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
        ASSERT_TRUE(WaitFor([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000));
    }

    // One single sweep of the shown channels, to its end.
    void SweepOnce() {
        // A recalled state may leave the mode on single without a sweep: hold first, so single starts one.
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
        // Single starts one sweep. The mode falling back to hold marks that sweep's end.
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
        ASSERT_TRUE(
            WaitFor([] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 20000));
        ASSERT_TRUE(WaitFor([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000));
    }

    // A response calibration on the open standard, measured on the demo instrument.
    void CalibrateOnOpen() {
        int result = 0;
        // The callback's result stays 0 until the measurement ends. Any value other than
        // kCalSweepCompleted fails the setup.
        ASSERT_TRUE(CalibratorModule->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; }));
        ASSERT_TRUE(WaitFor([&] { return result != 0; }, 20000));
        ASSERT_EQ(result, kCalSweepCompleted);
        CalibratorModule->UserCalibration().ComputeErrorTerms(0, 1, kMethodRO);
        ASSERT_TRUE(CalibratorModule->UserCalibration().HasCalibration());
    }

    // A snapshot of the user calibration's stream, used to compare sizes after a recall.
    std::vector<std::uint8_t> CalibrationStream() const {
        std::vector<std::uint8_t> stream;
        CalibratorModule->UserCalibration().SaveToStream(stream);
        return stream;
    }
};

TEST_F(StateFileTest, TheFileIsUtf16WithCrLfAnEmptyLineAfterEachSectionInTheirOrder) {
    StartWindow();
    Main().SaveState("setup");
    const auto bytes = FileBytes(StatePath("setup.cfg"));
    ASSERT_GE(bytes.size(), 4u);
    // The file starts with the UTF-16 little-endian byte order mark FF FE.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    const std::string text = DecodeText(bytes);
    // Every LF must follow a CR, so no line may end with a bare LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a line ends without CR at " << i;
        }
    }
    ASSERT_GE(text.size(), 4u);
    // The file ends with CRLF CRLF: the last key's line break plus the empty line after the last
    // section.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] != '[')
            continue;
        // Strips the brackets from the header; this assumes the header line ends with ']'.
        sections.push_back(lines[i].substr(1, lines[i].size() - 2));
        // Every section except the first must have an empty line just before it.
        if (i > 0) {
            EXPECT_EQ(lines[i - 1], "") << "no empty line before " << lines[i];
        }
    }
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.front(), "Network analyzer");
    EXPECT_EQ(sections.back(), "ScannerModule");
    // Gives a section's index, or sections.size() when it is absent, which is why the checks below
    // use at(name) < n as a presence test.
    const auto at = [&](const std::string& name) {
        return std::find(sections.begin(), sections.end(), name) - sections.begin();
    };
    const auto n = static_cast<std::ptrdiff_t>(sections.size());
    for (const char* name : {"RangeView0", "RangeView1", "RangeView2", "RangeView3", "ViewProperties", "Font",
                             "ButtonFont", "Icon"})
        ASSERT_LT(at(name), n) << name;
    EXPECT_LT(at("RangeView0"), at("RangeView1"));
    EXPECT_LT(at("RangeView1"), at("RangeView2"));
    EXPECT_LT(at("RangeView2"), at("RangeView3"));
    // Every sub-section of a view sits between its view and the display settings.
    for (std::ptrdiff_t i = 1; i < at("ViewProperties"); ++i)
        EXPECT_EQ(sections[static_cast<std::size_t>(i)].rfind("RangeView", 0), 0u)
            << sections[static_cast<std::size_t>(i)];
    EXPECT_LT(at("ViewProperties"), at("Font"));
    EXPECT_LT(at("Font"), at("ButtonFont"));
    EXPECT_LT(at("ButtonFont"), at("Icon"));
    EXPECT_LT(at("Icon"), at("ScannerModule"));

    // The window's keys, in their order; outside service mode without the factory switch, and no
    // calibration data without a calibration.
    IniFile ini;
    ini.LoadFromBytes(bytes);
    // ReadSection lists keys in file order. The list has no factory switch key and no
    // CalibrationData, because no calibration exists.
    EXPECT_EQ(ini.ReadSection("Network analyzer"),
              (std::vector<std::string>{"ChannelLayout", "ChannelCount", "ActiveViewIndex", "ViewMaximized",
                                        "TouchType", "S1PPort", "TouchFormat", "PrintInverted", "PrintTime",
                                        "Left", "Top", "Width", "Height", "LeftExpandedState",
                                        "RightExpandedState", "DisableUserCal", "SaveType"}));
}

TEST_F(StateFileTest, PathRules) {
    // StateFilePath needs only the data folder, so no window is started here.
    SetDataFolder(data.Path());
    struct Case {
        std::string Name;
        std::string Expected;
    } cases[] = {
        {"setup", data.Path() + "/State/setup.cfg"},
        {"setup.txt", data.Path() + "/State/setup.txt"},
        {"/elsewhere/deep/setup.CFG", "/elsewhere/deep/setup.CFG"},
        {"/elsewhere/deep/setup", "/elsewhere/deep/setup.cfg"},
        // Not absolute here: under the data folder, never the working folder.
        {"C:\\old\\setup", data.Path() + "/C:/old/setup.cfg"},
        {"sub/setup", data.Path() + "/sub/setup.cfg"},
    };
    // A bare name goes into the State folder with .cfg added. An existing extension of any case is
    // kept. An absolute path is kept as it is. A backslash path is not absolute: its separators
    // become slashes, and it goes under the data folder itself, not under State.
    for (const Case& c : cases)
        EXPECT_EQ(StateFilePath(c.Name), c.Expected) << c.Name;
}

TEST_F(StateFileTest, SavingABareNameCreatesTheStateFolderAndAFullPathIsWrittenExactlyThere) {
    StartWindow();
    // The State folder must not exist before the first save, so the save must create it.
    ASSERT_FALSE(fs::exists(data.Path() + "/State"));
    Main().SaveState("first");
    EXPECT_TRUE(fs::is_regular_file(StatePath("first.cfg")));
    const std::string elsewhere = data.Path() + "/mine/second.state";
    fs::create_directories(data.Path() + "/mine");
    Main().SaveState(elsewhere);
    EXPECT_TRUE(fs::is_regular_file(elsewhere));
    // After the save, no temporary file remains beside the target.
    EXPECT_FALSE(fs::exists(elsewhere + ".tmp"));
}

TEST_F(StateFileTest, CalibrationRuleByNameAndSaveType) {
    struct Case {
        std::string Path;
        int SaveType;
        bool Carries;
    } cases[] = {
        {"Autosave.cfg", 0, true},       {"/any/where/AUTOSAVE.CFG", 0, true},
        {"/x/autoSave.Cfg", 2, true},    {"/x/Autosave.cfg.old", 0, false},
        {"/x/MyAutosave.cfg", 0, false}, {"/x/a.cfg", 0, false},
        {"/x/a.cfg", 1, true},           {"/x/a.cfg", 2, false},
        {"/x/a.cfg", 3, true},           {"/x/a.cfg", 4, false},
    };
    // Every case of Autosave.cfg, in any folder, carries calibration whatever the save type;
    // Autosave.cfg.old and MyAutosave.cfg don't count. For other names, save types 1 and 3 carry
    // it and 0, 2 and 4 don't.
    for (const Case& c : cases)
        EXPECT_EQ(StateCarriesCalibration(c.Path, c.SaveType), c.Carries) << c.Path << " " << c.SaveType;
}

TEST_F(StateFileTest, LayoutKeysAreClampedInTheirOrderAndMissingKeysKeepDefaults) {
    StartWindow();
    // Touch type 1 is set first, so the 0 read back after the recall shows that a missing
    // TouchType key resets to its default.
    Main().SetTouchType(1);
    IniFile ini(data.Path() + "/hand.cfg");
    ini.WriteInteger("Network analyzer", "ChannelLayout", 1);
    ini.WriteInteger("Network analyzer", "ChannelCount", 4);
    ini.WriteInteger("Network analyzer", "ActiveViewIndex", 3);
    ini.UpdateFile();
    // The clamps run in order: layout 1 allows only 2 channels, so the count 4 becomes 2, and the
    // active index 3 is then clamped to that count, to 1.
    Main().RecallState(data.Path() + "/hand.cfg");
    EXPECT_EQ(Main().GetChannelLayout(), 1);
    EXPECT_EQ(Main().GetChannelCount(), 2);
    EXPECT_EQ(Main().GetActiveViewIndex(), 1);
    EXPECT_EQ(Main().GetTouchType(), 0);
    EXPECT_TRUE(Main().GetPrintInverted()); // "current value" when the key is missing
}

TEST_F(StateFileTest, SaveRecallIntoAFreshProgramAndSaveAgainGivesEqualBytes) {
    StartWindow();
    Main().SetChannelLayout(3);
    Main().SetChannelCount(3);
    Main().SetActiveView(2);
    Main().SetTouchType(1);
    Main().SetTouchFormat(2);
    Main().SetS1PPort(1);
    Main().SetPrintTime(false);
    Main().SetSaveType(1);
    Main().GetView(2)->GetChannelRange().SetPointCount(401);
    Main().SaveState("trip");
    const auto first = FileBytes(StatePath("trip.cfg"));
    ASSERT_FALSE(first.empty());
    // Destroys the running program; the next StartWindow builds a fresh one over the same data
    // folder.
    program.reset();

    StartWindow();
    Main().RecallState("trip");
    EXPECT_EQ(Main().GetChannelLayout(), 3);
    EXPECT_EQ(Main().GetChannelCount(), 3);
    EXPECT_EQ(Main().GetActiveViewIndex(), 2);
    EXPECT_EQ(Main().GetTouchType(), 1);
    EXPECT_FALSE(Main().GetPrintTime());
    EXPECT_EQ(Main().GetView(2)->GetChannelRange().GetPointCount(), 401);
    Main().SaveState("again");
    // Byte equality also covers the settings not checked one by one above, such as TouchFormat,
    // S1PPort and SaveType.
    EXPECT_EQ(FileBytes(StatePath("again.cfg")), first);
}

TEST_F(StateFileTest, ARecallThatCannotReadOrDecodeItsFileChangesNothingAndReports) {
    StartWindow();
    Main().SetChannelLayout(2);
    Main().SetChannelCount(2);
    Main().SetTouchType(1);
    Main().SaveState("before");
    // After each failed recall, saving again must give these same bytes, which shows the recall
    // changed nothing.
    const auto before = FileBytes(StatePath("before.cfg"));

    const std::string folder = data.Path() + "/bad";
    // A folder named like a state file can't be read as a file.
    fs::create_directories(folder + "/a folder.cfg");
    auto odd = EncodeUtf16("[Network analyzer]\r\nChannelLayout=4\r\n", false, true);
    // One byte after the UTF-16 text leaves an odd byte count, which can't be decoded as whole
    // UTF-16 units.
    odd.push_back(0x41);
    test::WriteBytes(folder + "/odd.cfg", odd);
    test::WriteBytes(folder + "/binary.cfg", {0x00, 0x01, 0x02, 0xC3, 0x28, 0xFF, 0x00, 0x10});
    // Plain text without the Network analyzer section.
    test::WriteText(folder + "/other.cfg", "[Something]\r\nChannelLayout=4\r\n");
    // The Autosave name makes this file carry calibration, and G is not a hexadecimal digit, so
    // its CalibrationData can't be decoded.
    test::WriteText(folder + "/Autosave.cfg",
                    "[Network analyzer]\r\nChannelLayout=4\r\nCalibrationData=0G\r\n");
    for (const char* name :
         {"missing.cfg", "a folder.cfg", "odd.cfg", "binary.cfg", "other.cfg", "Autosave.cfg"}) {
        try {
            Main().RecallState(folder + "/" + name);
            ADD_FAILURE() << name << " recalled without an error";
        } catch (const EFileError& e) {
            // The error message must name the file that failed.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        Main().SaveState("after");
        EXPECT_EQ(FileBytes(StatePath("after.cfg")), before) << name;
    }
}

// A stored place is fitted to the screen the window lands on, frame and all: a file from a larger desktop
// (or one saved from a maximised window) never puts the title or the status bar out of reach.
TEST_F(StateFileTest, AStoredPlaceIsFittedToTheScreenFrameAndAll) {
    StartWindow();
    // availableGeometry is the screen's work area, without the areas the desktop keeps for itself.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QRect place;
    };
    const Case cases[] = {
        {"a larger desktop", QRect(5000, -3000, 4000, 700)},
        {"the whole work area, as a maximised window saves it", work},
        {"the work area's size a little off its corner", work.translated(10, 10)},
        {"a small window", QRect(work.left() + 20, work.top() + 30, 500, 420)},
    };
    for (const Case& c : cases) {
        IniFile ini(data.Path() + "/place.cfg");
        ini.WriteInteger("Network analyzer", "Left", c.place.left());
        ini.WriteInteger("Network analyzer", "Top", c.place.top());
        ini.WriteInteger("Network analyzer", "Width", c.place.width());
        ini.WriteInteger("Network analyzer", "Height", c.place.height());
        ini.UpdateFile();
        Main().RecallState(data.Path() + "/place.cfg");
        const QRect frame = Main().frameGeometry();
        // frameGeometry includes the title bar and borders, so the whole window, frame and all,
        // must fit the work area.
        EXPECT_TRUE(work.contains(frame)) << c.what << ": " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        EXPECT_FALSE(Main().isMaximized()) << c.what;
    }
}

// A maximised window stays maximised, in its place, through a recall and through a change of the
// display settings.
TEST_F(StateFileTest, AMaximisedWindowStaysMaximised) {
    StartWindow();
    Main().showMaximized();
    ASSERT_TRUE(WaitFor([this] { return Main().isMaximized(); }, 2000));
    // Gives the maximised geometry time to settle after the state change, before it is read.
    QTest::qWait(50); // the maximised geometry follows the state
    const QRect maximised = Main().geometry();
    Main().SaveState("max");
    IniFile ini(data.Path() + "/far.cfg");
    ini.WriteInteger("Network analyzer", "Left", -400);
    ini.WriteInteger("Network analyzer", "Top", 3000);
    ini.WriteInteger("Network analyzer", "Width", 300);
    ini.WriteInteger("Network analyzer", "Height", 200);
    ini.UpdateFile();
    // Both the saved maximised state and a place far off the screen must leave the window
    // maximised at the same geometry.
    for (const std::string& file : {StatePath("max.cfg"), data.Path() + "/far.cfg"}) {
        Main().RecallState(file);
        QTest::qWait(20);
        EXPECT_TRUE(Main().isMaximized()) << file;
        EXPECT_EQ(Main().geometry(), maximised) << file;
    }
    // A change of the display settings must not bring the window out of its maximised state
    // either.
    Main().ViewPropertiesChanged();
    QTest::qWait(20);
    EXPECT_TRUE(Main().isMaximized());
    EXPECT_EQ(Main().geometry(), maximised);
}

// The menu panels' caption state travels with the state: a panel saved collapsed comes back collapsed,
// and its bar takes the collapsed width.
TEST_F(StateFileTest, APanelSavedCollapsedIsRecalledCollapsed) {
    StartWindow();
    const TMenuPanel& left = *Main().GetLeftPanel();
    const TMenuPanel& right = *Main().GetRightPanel();
    // The first argument picks the panel (false for left, true for right) and the second sets it
    // expanded, as the saved keys below show.
    Main().SetPanelExpanded(false, false);
    Main().SetPanelExpanded(true, true);
    Main().SaveState("panels");
    const std::vector<std::string> lines = Lines(DecodeText(FileBytes(StatePath("panels.cfg"))));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LeftExpandedState=0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RightExpandedState=1"), lines.end());

    // Both panels are set to the opposite states, so the recall itself has to restore them.
    Main().SetPanelExpanded(false, true);
    Main().SetPanelExpanded(true, false);
    Main().RecallState(StatePath("panels.cfg"));
    EXPECT_FALSE(left.GetExpanded());
    EXPECT_TRUE(right.GetExpanded());
    // Each menu bar takes the width that MenuBarWidth gives for its panel's expanded state.
    EXPECT_EQ(left.parentWidget()->width(), MenuBarWidth(false));
    EXPECT_EQ(right.parentWidget()->width(), MenuBarWidth(true));
}

TEST_F(StateFileTest, AStateWithCalibrationCorrectsTheNextSweepOfAFreshProgramAsBefore) {
    StartWindow();
    Hold();
    CalibrateOnOpen();
    const auto stream = CalibrationStream();
    SweepOnce();
    TRange& range = Main().GetView(0)->GetChannelRange();
    const TCalKit& kit = *CalKitsModule->GetKits()->GetSelectedKit();
    // The open measured again reads as the kit's open, within the demo instrument's noise.
    for (std::int32_t i = 0; i < range.GetPointCount(); i += 20) {
        const TComplex open = OpenReflection(kit, range.GetPointFrequency(i) * 1e6);
        EXPECT_LT(ComplexAbs(range.GetPointSParameter(0, i) - open), 0.05) << "point " << i;
    }
    // Save type 1 writes the calibration and save type 0 doesn't, following the rule tested above.
    Main().SetSaveType(1);
    Main().SaveState("withcal");
    Main().SetSaveType(0);
    Main().SaveState("without");
    IniFile with;
    with.LoadFromBytes(FileBytes(StatePath("withcal.cfg")));
    EXPECT_TRUE(with.ValueExists("Network analyzer", "CalibrationData"));
    IniFile without;
    without.LoadFromBytes(FileBytes(StatePath("without.cfg")));
    EXPECT_FALSE(without.ValueExists("Network analyzer", "CalibrationData"));
    program.reset();

    StartWindow();
    Hold();
    // A fresh program without an autosave starts with no user calibration.
    ASSERT_FALSE(CalibratorModule->UserCalibration().HasCalibration());
    Main().RecallState("withcal");
    ASSERT_TRUE(CalibratorModule->UserCalibration().HasCalibration());
    // Only the size is compared, because a loaded calibration takes its loading date, so its bytes
    // can differ.
    EXPECT_EQ(CalibrationStream().size(), stream.size());
    EXPECT_EQ(CalibratorModule->UserMethodName(0), "RO");
    SweepOnce();
    TRange& again = Main().GetView(0)->GetChannelRange();
    const TCalKit& kitNow = *CalKitsModule->GetKits()->GetSelectedKit();
    for (std::int32_t i = 0; i < again.GetPointCount(); i += 20) {
        const TComplex open = OpenReflection(kitNow, again.GetPointFrequency(i) * 1e6);
        EXPECT_LT(ComplexAbs(again.GetPointSParameter(0, i) - open), 0.05) << "point " << i;
    }
    // A state without calibration takes the user calibration away.
    Main().RecallState("without");
    EXPECT_FALSE(CalibratorModule->UserCalibration().HasCalibration());
}

TEST_F(StateFileTest, SaveTypeOneWithoutACalibrationWritesNoCalibrationData) {
    StartWindow();
    Main().SetSaveType(1);
    Main().SaveState("empty");
    IniFile ini;
    ini.LoadFromBytes(FileBytes(StatePath("empty.cfg")));
    EXPECT_FALSE(ini.ValueExists("Network analyzer", "CalibrationData"));
    // The save type itself is still stored, even when no calibration data is written.
    EXPECT_EQ(ini.ReadInteger("Network analyzer", "SaveType", -1), 1);
}

TEST_F(StateFileTest, AutosaveIsRecalledAtStartAndAFailedShutdownWriteKeepsTheLastOne) {
    fs::create_directories(data.Path() + "/State");
    IniFile ini(data.Path() + "/State/Autosave.cfg");
    // This autosave exists before start-up, so StartWindow recalls it and switches autosave on.
    ini.WriteInteger("Network analyzer", "ChannelLayout", 3);
    ini.WriteInteger("Network analyzer", "ChannelCount", 3);
    ini.UpdateFile();
    StartWindow();
    EXPECT_TRUE(Main().GetAutosave());
    EXPECT_EQ(Main().GetChannelLayout(), 3);
    EXPECT_EQ(Main().GetChannelCount(), 3);

    // The disk refuses the new file: the last autosave stays whole and the user is told.
    const auto last = FileBytes(TMainFrm::AutosavePath());
    Main().SetChannelCount(1);
    {
        // Within this scope, any file write beyond 64 bytes fails, so the shutdown's autosave
        // write fails. The limit ends with the scope.
        test::ScopedFileSizeLimit full(64);
        Main().close();
    }
    EXPECT_TRUE(Main().IsShutdownDone());
    EXPECT_EQ(FileBytes(TMainFrm::AutosavePath()), last);
    // reported collects the messages shown to the user; exactly one, naming Autosave.cfg, tells of
    // the failed write.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("Autosave.cfg"), std::string::npos) << reported[0];
}

TEST_F(StateFileTest, ACalibrationThatFailsItsCheckRefusesTheRecallAndTheUnreadAutosaveIsKeptAside) {
    StartWindow();
    Hold();
    CalibrateOnOpen();
    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    Main().SetSaveType(1);
    Main().SaveState("withcal");
    // One byte of the stream flipped, the text still good hexadecimal: only the stream's check sees it.
    IniFile ini;
    ini.LoadFromBytes(FileBytes(StatePath("withcal.cfg")));
    auto stream = ini.ReadHex("Network analyzer", "CalibrationData");
    ASSERT_TRUE(stream.has_value());
    (*stream)[100] ^= 0x01;
    ini.WriteHex("Network analyzer", "CalibrationData", *stream);
    test::WriteBytes(StatePath("damaged.cfg"), ini.Encode());
    // The same damaged file also becomes the autosave for the start-up part below.
    test::WriteBytes(StatePath("Autosave.cfg"), ini.Encode());

    // A recall by hand refuses the whole file and says why; nothing changes.
    Main().SetChannelCount(1);
    // The error must name the file and give the reason.
    test::ExpectError<EFileError>([&] { Main().RecallState("damaged"); },
                                  {"damaged.cfg", "calibration data damaged"});
    EXPECT_EQ(Main().GetChannelCount(), 1);
    // The calibration measured earlier is still loaded, so the refused recall loaded nothing.
    EXPECT_TRUE(CalibratorModule->UserCalibration().HasCalibration());
    program.reset();

    // At start the user is told, and autosave stays on.
    reported.clear();
    const auto damaged = FileBytes(StatePath("Autosave.cfg"));
    StartWindow();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("Autosave.cfg"), std::string::npos) << reported[0];
    EXPECT_NE(reported[0].find("calibration data damaged"), std::string::npos) << reported[0];
    EXPECT_TRUE(Main().GetAutosave());
    // The damaged autosave loads no calibration, yet autosave stays switched on.
    EXPECT_FALSE(CalibratorModule->UserCalibration().HasCalibration());
    // The shutdown moves the file it could not read aside before writing the new one.
    Main().close();
    EXPECT_EQ(FileBytes(StatePath("Autosave.cfg.damaged")), damaged);
    EXPECT_TRUE(FileBytes(StatePath("Autosave.cfg")) != damaged);
    program.reset();

    // The new autosave reads; the file kept aside stays as it was.
    reported.clear();
    StartWindow();
    // The message after << is built only when the check fails, and then reported has an entry to
    // read.
    EXPECT_TRUE(reported.empty()) << reported[0];
    Main().close();
    EXPECT_EQ(FileBytes(StatePath("Autosave.cfg.damaged")), damaged);
}

// A second unreadable autosave must not take the place of the first: each may hold a long calibration.
TEST_F(StateFileTest, EveryUnreadAutosaveIsKeptUnderANameOfItsOwn) {
    fs::create_directories(data.Path() + "/State");
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {0x00, 0x01, 0x02, 0xC3, 0x28, 0xFF, 0x00, 0x10}, {0xFF, 0xFE, 0x00}, {0x5B, 0x00, 0x00, 0xD8}};
    // A folder already holds the name ending in -2, so the second damaged file moves on to -3 and
    // the third to -4.
    fs::create_directories(StatePath("Autosave.cfg.damaged-2/inside")); // a folder takes a name
    const std::vector<std::string> names = {"Autosave.cfg.damaged", "Autosave.cfg.damaged-3",
                                            "Autosave.cfg.damaged-4"};
    for (std::size_t n = 0; n < damaged.size(); ++n) {
        SCOPED_TRACE(n);
        test::WriteBytes(StatePath("Autosave.cfg"), damaged[n]);
        reported.clear();
        StartWindow();
        Main().close();
        program.reset();
        // Each earlier kept file must still hold its own bytes after every later start and
        // shutdown.
        for (std::size_t k = 0; k <= n; ++k)
            EXPECT_EQ(FileBytes(StatePath(names[k])), damaged[k]) << names[k];
        // Each start reports its unreadable file once, and moving the file aside adds no message.
        EXPECT_EQ(reported.size(), 1u) << "the unreadable file, and nothing about keeping it";
    }
    // The autosave written last reads.
    reported.clear();
    StartWindow();
    EXPECT_TRUE(reported.empty()) << reported[0];
}

TEST_F(StateFileTest, AnUnreadAutosaveThatCannotBeMovedAsideIsNeverOverwritten) {
    fs::create_directories(data.Path() + "/State");
    test::WriteBytes(StatePath("Autosave.cfg"), {0x00, 0x01, 0x02, 0xC3, 0x28, 0xFF, 0x00, 0x10});
    // Every name it could take is taken.
    fs::create_directories(StatePath("Autosave.cfg.damaged/inside"));
    // Together with Autosave.cfg.damaged above, every name from -2 to -99 is taken by a folder.
    for (int n = 2; n <= 99; ++n)
        fs::create_directories(StatePath("Autosave.cfg.damaged-" + std::to_string(n)));
    StartWindow();
    ASSERT_EQ(reported.size(), 1u);
    Main().close();
    // With nowhere to move it, the shutdown leaves the unread autosave's bytes untouched.
    EXPECT_EQ(FileBytes(StatePath("Autosave.cfg")),
              (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0xC3, 0x28, 0xFF, 0x00, 0x10}));
    // The second message, from the shutdown, names the autosave it did not write.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[1].find("Autosave.cfg"), std::string::npos) << reported[1];
}

TEST_F(StateFileTest, ShutdownWritesTheAutosaveOnceAndSwitchingItOffDeletesIt) {
    StartWindow();
    // Without an autosave file, a fresh program starts with autosave off.
    EXPECT_FALSE(Main().GetAutosave());
    Main().SetAutosave(true);
    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    Main().close();
    program.reset();
    ASSERT_TRUE(fs::is_regular_file(TMainFrm::AutosavePath()));
    StartWindow();
    EXPECT_TRUE(Main().GetAutosave());
    EXPECT_EQ(Main().GetChannelCount(), 2);
    Main().SetAutosave(false);
    // Switching autosave off deletes the file at once, and the check after program.reset() shows
    // the shutdown doesn't write it again.
    EXPECT_FALSE(fs::exists(TMainFrm::AutosavePath()));
    program.reset();
    EXPECT_FALSE(fs::exists(TMainFrm::AutosavePath()));
}

} // namespace
} // namespace zorvat::test
