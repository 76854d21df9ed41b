// Pictures of the chart area: screenshot numbering, image files, the print bitmap in its paint modes with
// the time line, and printing to a PDF printer.
#include "AppTestSupport.h"
#include "support/FileTestSupport.h"

#include "app/ScreenImage.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/CodedError.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <QFontMetrics>
#include <QPrinter>

#include <filesystem>
#include <set>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// Checks the first four bytes of the PNG signature, 0x89 followed by "PNG", and that the data is
// longer than the eight-byte signature.
bool IsPng(const std::vector<std::uint8_t>& b) {
    return b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

bool IsBmp(const std::vector<std::uint8_t>& b) {
    return b.size() > 2 && b[0] == 'B' && b[1] == 'M';
}

// The display properties as ini text, so a test can compare them before and after a step to show
// the step left them unchanged.
std::string DisplaySettings() {
    IniFile ini;
    ViewProperties->SaveToIni(ini);
    return ini.GetText();
}

// The names for 0 through 99998 make 99999 numbers; the cases show that the next number follows
// the highest one taken ("0 and 7" gives 8, not 1), that after 99998 it restarts at the lowest
// free number, that names outside the five-digit png mask and 99999 are ignored, that case does
// not matter, and that no number is left once all are taken.
TEST(ScreenShotNumberTest, NumberingTakesTheNextNumberAndNeverOverwritesSilently) {
    std::vector<std::string> all;
    for (int n = 0; n <= 99998; ++n)
        all.push_back(ScreenShotName(n));
    std::vector<std::string> allButFive = all;
    allButFive.erase(allButFive.begin() + 5);
    struct Case {
        const char* What;
        std::vector<std::string> Names;
        std::optional<int> Next;
    } cases[] = {
        {"none", {}, 0},
        {"0 and 7", {"scr00000.png", "scr00007.png"}, 8},
        {"the last number", {"scr99998.png"}, 0},
        {"the last with 0 and 1 taken", {"scr99998.png", "scr00000.png", "scr00001.png"}, 2},
        {"a stray name", {"scrABCDE.png", "scr00003.png"}, 4},
        {"upper case", {"SCR00004.PNG"}, 5},
        {"not the mask",
         {"scr0001.png", "scr000001.png", "xscr00001.png", "scr00001.bmp", "scr0000 .png"},
         0},
        {"a number past the last", {"scr99999.png"}, 0},
        {"all taken", all, std::nullopt},
        {"all but 5", allButFive, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextScreenShotNumber(c.Names), c.Next) << c.What;
}

class ScreenImageTest : public ProgramFixture {
protected:
    // Image files land in the Image folder of the test's data folder.
    std::string ImagePath(const std::string& name) const { return data.Path() + "/Image/" + name; }

    // One sweep of channel 1, then hold, so the chart shows a trace.
    void SweptAndHeld() {
        // Single trigger runs one sweep and then falls back to hold; waiting for the idle state as
        // well means the sweep has also ended on the scanner.
        ASSERT_TRUE(WaitFor([] { return GetScanner() != nullptr && GetScanner()->IsConnected(); }, 20000));
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
        ASSERT_TRUE(
            WaitFor([] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 20000));
        ASSERT_TRUE(WaitFor([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000));
    }
};

TEST_F(ScreenImageTest, ImageFilesByExtensionAndBareNamesInTheImageFolder) {
    StartWindow();
    const QImage image = GrabChartArea(Main());
    ASSERT_EQ(image.size(), Main().GetGraphArea()->size());
    // The extension chooses the format regardless of case; a name without one is written as BMP.
    SaveImageFile("shot.bmp", image);
    SaveImageFile("shot.Png", image);
    SaveImageFile("shot", image);
    EXPECT_TRUE(IsBmp(ReadBytes(ImagePath("shot.bmp"))));
    EXPECT_TRUE(IsPng(ReadBytes(ImagePath("shot.Png"))));
    EXPECT_TRUE(IsBmp(ReadBytes(ImagePath("shot"))));
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(ImagePath("shot.Png"))));
    // Both images are compared as RGB32, so the check does not depend on the format the PNG loads
    // in.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
}

// PNG files take zlib's strongest compression: a plain 1268 x 959 chart (3.6 MB of pixels) stays under
// 50 KB, and reads back pixel for pixel.
TEST_F(ScreenImageTest, APlainChartIsSavedAsASmallPng) {
    StartWindow();
    QWidget* area = Main().GetGraphArea();
    // Grows the window by the difference between the wanted and the present graph area size; for
    // example, an area 1000 wide makes the window 268 wider.
    Main().resize(Main().width() + 1268 - area->width(), Main().height() + 959 - area->height());
    ASSERT_TRUE(WaitFor([area] { return area->size() == QSize(1268, 959); }, 2000))
        << area->width() << "x" << area->height();
    SweptAndHeld();
    SaveScreenImage(Main(), "plain.png");
    const std::vector<std::uint8_t> bytes = ReadBytes(ImagePath("plain.png"));
    ASSERT_TRUE(IsPng(bytes));
    EXPECT_LT(bytes.size(), 50u * 1024) << "bytes";
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(ImagePath("plain.png"))));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), GrabChartArea(Main()));
}

TEST_F(ScreenImageTest, TheScreenShotButtonNumbersFilesAndHidesThePanelEvenAfterAFailure) {
    StartWindow();
    // A folder named scr00050.png and the stray scrABCDE.png do not count, but the empty
    // scr00007.png does, so the next number is 8.
    fs::create_directories(data.Path() + "/Image/scr00050.png"); // a folder is no screenshot
    test::WriteText(ImagePath("scr00007.png"), "");
    test::WriteText(ImagePath("scrABCDE.png"), "");
    // The screenshot button returns the path it wrote, or an empty string when the file could not
    // be saved.
    EXPECT_EQ(TakeScreenShot(Main()), ImagePath("scr00008.png"));
    EXPECT_TRUE(IsPng(ReadBytes(ImagePath("scr00008.png"))));
    EXPECT_FALSE(Main().IsStatusShown(TStatusPanel::SaveScreen));
    EXPECT_TRUE(reported.empty());

    // The disk refuses the file: the user is told and the panel goes.
    {
        test::ScopedFileSizeLimit full(16);
        EXPECT_EQ(TakeScreenShot(Main()), "");
    }
    // Number 9 comes next because 8 is now taken; the failed write leaves no file behind, and the
    // single report names it.
    EXPECT_FALSE(fs::exists(ImagePath("scr00009.png")));
    EXPECT_FALSE(Main().IsStatusShown(TStatusPanel::SaveScreen));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("scr00009.png"), std::string::npos) << reported[0];
}

// Paint mode 2, inverted and without the time line, so the bitmap is exactly the graph area's
// size; two channels are shown in layout 1.
TEST_F(ScreenImageTest, BlackAndWhiteInvertedHoldsThreeLevelsWithBlackTracesOnWhite) {
    StartWindow();
    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    SweptAndHeld();
    const std::string settings = DisplaySettings();
    Main().SetPaintMode(2);
    Main().SetPrintInverted(true);
    Main().SetPrintTime(false);
    const QImage bitmap = BuildPrintBitmap(Main());
    ASSERT_EQ(bitmap.size(), Main().GetGraphArea()->size());
    std::size_t white = 0;
    std::size_t black = 0;
    std::set<QRgb> levels;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // The alpha byte is masked off so only the colour counts.
            const QRgb p = bitmap.pixel(x, y) & 0xFFFFFF;
            levels.insert(p);
            white += p == 0xFFFFFF;
            black += p == 0;
        }
    }
    // Only three levels are allowed: white, black and the mid grey 0x7F7F7F.
    for (QRgb p : levels)
        EXPECT_TRUE(p == 0xFFFFFF || p == 0 || p == 0x7F7F7F) << std::hex << p;
    EXPECT_GT(white, black); // the chart's ground is white
    EXPECT_GT(black, 0u);    // traces and texts are black
    // The trace of channel 1 is black where it crosses the middle of its grid.
    const TRangeViewWidget* view = Main().GetViewWidget(0);
    const TDrawingPlane& chart = view->GetChart();
    const TRect g = chart.GetGraphRect();
    // Adds the view's and the chart's offsets to the centre of the grid, which turns the grid's
    // middle column into bitmap coordinates.
    const int x = view->x() + chart.x() + (g.Left + g.Right) / 2;
    bool blackInColumn = false;
    // Starts one row below the grid's top and stops before its bottom, so the grid's border lines
    // do not count as trace.
    for (int y = view->y() + chart.y() + g.Top + 1; y < view->y() + chart.y() + g.Bottom; ++y)
        blackInColumn = blackInColumn || (bitmap.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_TRUE(blackInColumn);

    // Building the print bitmap must leave the display settings as they were and keep the change
    // handler in place.
    EXPECT_EQ(DisplaySettings(), settings);
    EXPECT_TRUE(static_cast<bool>(ViewProperties->OnChange));
}

TEST_F(ScreenImageTest, GreyModeIsGreyAndTheTimeLineAddsItsRows) {
    StartWindow();
    SweptAndHeld();
    Main().SetPaintMode(1);
    Main().SetPrintTime(true);
    const QImage bitmap = BuildPrintBitmap(Main());
    const QFontMetrics metrics(MakeFont(ViewProperties->GetFontName(), ViewProperties->GetFontSize()));
    EXPECT_EQ(bitmap.width(), Main().GetGraphArea()->width());
    // With the time line, the bitmap is taller than the graph area by one line of the view's font
    // plus 2 rows.
    EXPECT_EQ(bitmap.height(), Main().GetGraphArea()->height() + metrics.height() + 2);
    bool allGrey = true;
    // Stops at the first coloured pixel, so a failure is reported once and not for every pixel.
    for (int y = 0; y < bitmap.height() && allGrey; ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = bitmap.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                allGrey = false;
                ADD_FAILURE() << "colour at " << x << "," << y;
                break;
            }
        }
    }
    Main().SetPrintTime(false);
    EXPECT_EQ(BuildPrintBitmap(Main()).size(), Main().GetGraphArea()->size());
}

TEST_F(ScreenImageTest, AScreenShotOfAnInvertedScreenIsNotInvertedTwice) {
    StartWindow();
    SweptAndHeld();
    Main().SetPrintTime(false);
    Main().SetPaintMode(0);
    // Inverts the screen itself; saving a screenshot of it turns print inversion on.
    ViewProperties->SetInverseColor(true);
    SaveScreenShot(Main(), "inv.png");
    EXPECT_TRUE(Main().GetPrintInverted());
    Main().SetPrintInverted(false);
    // The reference bitmap is built without print inversion on the inverted screen, so the saved
    // shot must equal a screen inverted only once.
    const QImage expected = BuildPrintBitmap(Main());
    QImage shot;
    ASSERT_TRUE(shot.load(QString::fromStdString(ImagePath("inv.png"))));
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_TRUE(ViewProperties->InverseColor);
}

TEST_F(ScreenImageTest, PrintingToAPdfPrinterGivesOnePage) {
    StartWindow();
    const std::string pdf = data.Path() + "/print.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    PrintScreen(Main(), &printer);
    const auto bytes = ReadBytes(pdf);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_EQ(text.rfind("%PDF", 0), 0u);
    int pages = 0;
    // Counts page objects: "/Type /Page" also matches the page tree's "/Type /Pages", which the
    // 12-character comparison leaves out.
    for (std::size_t at = text.find("/Type /Page"); at != std::string::npos;
         at = text.find("/Type /Page", at + 1))
        pages += text.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1);
}

TEST_F(ScreenImageTest, SaveTypeAndPaintWords) {
    StartWindow();
    // "cdst" reads as save type 1, whose text is "CST"; "DSTATE" reads as "STAT", and an unknown
    // word raises coded error 205.
    Main().SetSaveTypeText("cdst");
    EXPECT_EQ(Main().GetSaveType(), 1);
    EXPECT_EQ(Main().GetSaveTypeText(), "CST");
    Main().SetSaveTypeText("DSTATE");
    EXPECT_EQ(Main().GetSaveTypeText(), "STAT");
    test::ExpectCodedError([&] { Main().SetSaveTypeText("XYZ"); }, 205, "Invalid save type specifier");
    Main().SetPaintModeText("gray");
    EXPECT_EQ(Main().GetPaintModeText(), "GRAY");
    // An unknown paint word leaves the paint mode as it was, without an error.
    Main().SetPaintModeText("purple");
    EXPECT_EQ(Main().GetPaintModeText(), "GRAY");
    Main().SetImageModeText("normal");
    EXPECT_EQ(Main().GetImageModeText(), "NORM");
}

} // namespace
} // namespace zorvat::test
