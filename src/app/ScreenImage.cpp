/*
 * Paints the main window's chart area into images and sends them to files or a printer. The screen
 * grab uses the on-screen colours. The print bitmap adds an optional time stamp and temporarily
 * recolours the display properties for grey or black-and-white output; a guard puts the settings
 * back afterwards. Screenshots get the next free scrNNNNN.png number in the Image data folder.
 * Printing scales the bitmap onto the page inside fixed margins.
 */
#include "app/ScreenImage.h"

#include "app/MainFrm.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace zorvat {

namespace {

// Highest number handed out; with five-digit names, scr99998.png is the last one.
constexpr int kLastScreenShot = 99998;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
constexpr TColor kMidGray = 0x808080;

// ASCII upper-casing so that names and extensions match whatever their case; the unsigned char
// cast keeps toupper defined for bytes above 127.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Paints the graph area into image from row `top` on: the area's own colour, each visible channel window
// in its colour (white in print) and its chart.
void PaintChartArea(TMainFrm& main, QImage& image, int top, bool print) {
    // Works in two passes. First one painter fills the backgrounds and then goes out of scope, and
    // only after that does each chart paint itself into the same image. View rectangles are
    // relative to the area and chart rectangles are relative to their view. For example, a view at
    // (10,20) holding a chart at (5,5), with top 18, gets its chart drawn from (15,43). Zero-sized
    // charts are skipped.
    QWidget* area = main.GetGraphArea();
    {
        QPainter p(&image);
        p.fillRect(QRect(0, top, area->width(), area->height()), area->palette().color(QPalette::Window));
        for (std::int32_t i = 0; i < kViewCount; ++i) {
            TRangeViewWidget* view = main.GetViewWidget(i);
            if (view == nullptr || !view->isVisibleTo(area))
                continue;
            p.fillRect(view->geometry().translated(0, top),
                       print ? QColor(Qt::white) : view->palette().color(QPalette::Window));
        }
    }
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        TRangeViewWidget* view = main.GetViewWidget(i);
        if (view == nullptr || !view->isVisibleTo(area))
            continue;
        TDrawingPlane& chart = view->GetChart();
        const QRect where = chart.geometry().translated(view->pos()).translated(0, top);
        if (where.width() > 0 && where.height() > 0)
            chart.PaintTo(image, where);
    }
}

// Black and white keeps three levels only: black, white and the grid's grey (128, or 127 inverted).
// Smoothed text edges and the area's own colour go to the nearest of them.
void ToThreeLevels(QImage& image, int grey) {
    // Treats each pixel as 32-bit RGB and averages its channels. For example, (200,180,160)
    // averages 180, which lies below 192, so the pixel becomes the grid grey.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int level = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3;
            const int v = level < 64 ? 0 : level < 192 ? grey : 255;
            row[x] = qRgb(v, v, v);
        }
    }
}

// Puts the display settings and their change handler back whatever happens while printing.
class TViewPropertiesGuard {
public:
    // Takes the change handler out and leaves none while printing; the destructor reloads the
    // saved settings first and only then returns the handler.
    explicit TViewPropertiesGuard(TViewProperties& props) : Props(props), Handler(std::move(props.OnChange)) {
        Props.OnChange = nullptr;
        Props.SaveToIni(Saved);
    }
    ~TViewPropertiesGuard() {
        Props.LoadFromIni(Saved);
        Props.OnChange = std::move(Handler);
    }
    TViewPropertiesGuard(const TViewPropertiesGuard&) = delete;
    TViewPropertiesGuard& operator=(const TViewPropertiesGuard&) = delete;

private:
    TViewProperties& Props;
    TViewProperties::TNotifyEvent Handler;
    IniFile Saved;
};

// Mode 0 keeps the colours and mode 1 turns each one grey. Any other mode sets fixed
// white-on-black colours, which ToThreeLevels later reduces. Only the first four main and aux
// slots are changed. Inversion toggles the stored flag rather than setting it.
void ApplyPrintColors(TViewProperties& props, int paintMode, bool inverted) {
    if (paintMode == 1) {
        for (std::size_t i = 0; i < 4; ++i) {
            props.MainColor[i] = GrayColor(props.MainColor[i]);
            props.AuxColor[i] = GrayColor(props.AuxColor[i]);
        }
        for (TColor* c : {&props.UndergroundColor, &props.GridColor, &props.XAxisColor, &props.FontColor,
                          &props.LimitColor, &props.LimitPassColor})
            *c = GrayColor(*c);
    } else if (paintMode != 0) {
        for (std::size_t i = 0; i < 4; ++i) {
            props.MainColor[i] = kWhite;
            props.AuxColor[i] = kMidGray;
        }
        props.UndergroundColor = kBlack;
        props.GridColor = kMidGray;
        props.XAxisColor = kBlack;
        props.FontColor = kWhite;
        props.LimitColor = kWhite;
        props.LimitPassColor = kWhite;
    }
    if (inverted)
        props.InverseColor = !props.InverseColor;
}

} // namespace

// Picks PNG for a .png extension in any case and BMP for anything else. The image is encoded in
// memory first, so a failed encode writes nothing and throws EFileError; the bytes then go to the
// file in one atomic write.
void SaveImageFile(const std::string& path, const QImage& image) {
    namespace fs = std::filesystem;
    const std::string target = ResolveDataName(path, kImageFiles);
    const bool png = Upper(fs::path(target).extension().string()) == ".PNG";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "bmp");
    // Qt 6 reads PNG compression on a 0-100 scale; 100 is zlib's strongest level.
    if (png)
        writer.setCompression(100);
    if (!writer.write(image))
        throw EFileError("Cannot encode image " + target + ": " + writer.errorString().toStdString());
    WriteFileAtomic(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
}

QImage GrabChartArea(TMainFrm& main) {
    const QWidget* area = main.GetGraphArea();
    // The size is at least 1x1, so a collapsed area still yields a valid image.
    QImage image(std::max(area->width(), 1), std::max(area->height(), 1), QImage::Format_RGB32);
    PaintChartArea(main, image, 0, false);
    return image;
}

void SaveScreenImage(TMainFrm& main, const std::string& path) {
    SaveImageFile(path, GrabChartArea(main));
}

// The page is white, and when the print time is on, a stamp band of one font line plus 2 pixels
// sits above the charts. The stamp is drawn right-aligned, with its baseline at the font ascent.
// Without display properties the charts are painted unchanged.
QImage BuildPrintBitmap(TMainFrm& main, const QDateTime& stamp) {
    const QWidget* area = main.GetGraphArea();
    const int width = std::max(area->width(), 1);
    QFont font = ViewProperties != nullptr
                     ? MakeFont(ViewProperties->GetFontName(), ViewProperties->GetFontSize())
                     : QFont();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    const QLocale locale = QLocale::system();
    const QString text = locale.toString(stamp.date(), QLocale::ShortFormat) + " " +
                         locale.toString(stamp.time(), QLocale::LongFormat);
    const QFontMetrics metrics(font);
    const int stampHeight = main.GetPrintTime() ? metrics.height() + 2 : 0;

    QImage image(width, area->height() + stampHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (main.GetPrintTime()) {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(width - metrics.horizontalAdvance(text), metrics.ascent(), text);
    }
    if (ViewProperties == nullptr) {
        PaintChartArea(main, image, stampHeight, true);
        return image;
    }
    // Taken before any recolouring and equal to whether the final picture is inverted; stored
    // inverse true with print-inverted false gives true, so the grey becomes 127.
    const bool inverse = ViewProperties->InverseColor != main.GetPrintInverted();
    {
        const TViewPropertiesGuard guard(*ViewProperties);
        ApplyPrintColors(*ViewProperties, main.GetPaintMode(), main.GetPrintInverted());
        PaintChartArea(main, image, stampHeight, true);
    }
    // Runs after the guard has restored the settings; it changes only the image.
    if (main.GetPaintMode() != 0 && main.GetPaintMode() != 1)
        ToThreeLevels(image, inverse ? 127 : 128);
    return image;
}

// While the display is already inverted, the print-inverted flag is cleared for the build so the
// screenshot keeps the screen's inversion. The flag is put back on both the success and the
// failure path.
void SaveScreenShot(TMainFrm& main, const std::string& path) {
    const bool inverted = main.GetPrintInverted();
    if (ViewProperties != nullptr && ViewProperties->InverseColor)
        main.SetPrintInverted(false);
    QImage image;
    try {
        image = BuildPrintBitmap(main);
    } catch (...) {
        main.SetPrintInverted(inverted);
        throw;
    }
    main.SetPrintInverted(inverted);
    SaveImageFile(path, image);
}

std::string ScreenShotName(int number) {
    char name[16];
    // For example, 42 gives scr00042.png, which is 12 characters and fits the buffer.
    std::snprintf(name, sizeof name, "scr%05d.png", number);
    return name;
}

// Accepts only 12-character SCRddddd.PNG names in any case. scr00007.png and SCR00003.PNG give 8,
// and no match gives 0. When the highest number is already 99998, the lowest unused number is used
// instead, and nullopt means every number is taken.
std::optional<int> NextScreenShotNumber(const std::vector<std::string>& names) {
    std::set<int> taken;
    for (const std::string& name : names) {
        const std::string upper = Upper(name);
        if (upper.size() != 12 || upper.rfind("SCR", 0) != 0 || upper.substr(8) != ".PNG")
            continue;
        const std::string digits = upper.substr(3, 5);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        taken.insert(std::stoi(digits));
    }
    if (taken.empty())
        return 0;
    const int next = *taken.rbegin() + 1;
    if (next <= kLastScreenShot)
        return next;
    // Past the last number the lowest free one is taken, so no earlier screenshot is overwritten.
    for (int n = 0; n <= kLastScreenShot; ++n) {
        if (!taken.contains(n))
            return n;
    }
    return std::nullopt;
}

std::optional<int> NextScreenShotNumber(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or unreadable ends the listing quietly, which leads to number 0.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // Hidden names and anything that is not a regular file are skipped; an error while
        // checking the type counts as not a file.
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError))
            continue;
        names.push_back(name);
    }
    return NextScreenShotNumber(names);
}

std::string TakeScreenShot(TMainFrm& main) {
    // The saving panel is repainted at once so it shows before the save blocks the thread.
    main.ShowSavingPanel(true);
    main.GetBottomBar()->repaint();
    std::string written;
    try {
        const std::string folder = DataPath("Image");
        const std::optional<int> number = NextScreenShotNumber(folder);
        if (!number)
            throw EFileError("No screenshot number is free in " + folder + ": delete older screenshots");
        const std::string path = folder + "/" + ScreenShotName(*number);
        SaveScreenShot(main, path);
        written = path;
    } catch (const std::exception& e) {
        main.ShowSavingPanel(false);
        main.ReportFileError(e.what());
        return {};
    }
    main.ShowSavingPanel(false);
    return written;
}

void PrintBitmap(const QImage& bitmap, QPrinter& printer) {
    if (bitmap.isNull())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Cannot start printing on " + printer.printerName().toStdString());
    const double dpiX = printer.logicalDpiX();
    const double dpiY = printer.logicalDpiY();
    const auto nearest = [](double v) { return static_cast<int>(v + 0.5); };
    // 0.3937007874015748 inch is 1 cm; at 600 dpi the margin is 236 device pixels.
    const int marginX = nearest(dpiX * 0.3937007874015748);
    const int marginY = nearest(dpiY * 0.3937007874015748);
    const int pageW = printer.width();
    const int pageH = printer.height();
    const double bw = bitmap.width();
    const double bh = bitmap.height();
    // The bitmap fills the width between the margins, and its height keeps the aspect ratio in
    // physical units. For example, a 4960-pixel page at 600 dpi gives w = 4488, and an 800x600
    // bitmap then gives h = 3366. If that is too tall, the height is capped and the width
    // recomputed.
    int w = pageW - 2 * marginX;
    int h = nearest(dpiY * (bh * (w / dpiX) / bw));
    if (h > pageH - 2 * marginY) {
        h = pageH - 2 * marginY;
        w = nearest(dpiX * (bw * (h / dpiY) / bh));
    }
    painter.drawImage(QRect(marginX, marginY, w, h), bitmap);
    painter.end();
}

void PrintScreen(TMainFrm& main, QPrinter* printer) {
    const QImage bitmap = BuildPrintBitmap(main);
    if (printer != nullptr) {
        PrintBitmap(bitmap, *printer);
        return;
    }
    // With no printer given, the system's default printer is used at high resolution.
    QPrinter defaultPrinter(QPrinter::HighResolution);
    // Without a print system Qt offers a PDF printer that has no file to write: no printer either.
    if (defaultPrinter.printerName().isEmpty() && defaultPrinter.outputFileName().isEmpty())
        throw std::runtime_error("No printer is installed");
    PrintBitmap(bitmap, defaultPrinter);
}

} // namespace zorvat
