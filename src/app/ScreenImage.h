// Pictures of the chart area: the image as on screen, the print bitmap in the print colours (colour, grey
// or black and white, optionally inverted, with a time line), numbered screenshots and printed pages.
#pragma once

#include <QDateTime>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

class QPrinter;

namespace zorvat {

class TMainFrm;

// Stores the image: as PNG (zlib level 9) when the extension is ".png" in any case, else as a Windows
// bitmap under the unchanged name. A name without a folder goes into the "Image" folder, which is made
// when missing. Written through a temporary file; EFileError when it cannot be written.
void SaveImageFile(const std::string& path, const QImage& image);

// The graph area and its visible channels as on screen.
QImage GrabChartArea(TMainFrm& main);
void SaveScreenImage(TMainFrm& main, const std::string& path);

// The graph area in the window's paint mode, inverted when the print option says so, with the time line
// `stamp` on top when the time option is on. The display settings are the same afterwards.
QImage BuildPrintBitmap(TMainFrm& main, const QDateTime& stamp = QDateTime::currentDateTime());
// The print bitmap stored as a file; a screen that is already inverted is not inverted again.
void SaveScreenShot(TMainFrm& main, const std::string& path);

// "scr" + five digits + ".png".
std::string ScreenShotName(int number);
// The number for the next screenshot among the names of the Image folder: one past the highest taken,
// or, past 99998, the lowest free one; nothing when 0 .. 99998 are all taken. Names whose five
// characters are not all digits are no screenshots.
std::optional<int> NextScreenShotNumber(const std::vector<std::string>& names);
// The same for the files of a folder; a missing folder gives 0.
std::optional<int> NextScreenShotNumber(const std::string& folder);
// The screenshot button: shows the "Screen Shot" panel, writes the next "Image/scrNNNNN.png" and hides
// the panel again whatever happened. The path written, or empty after a failure, which the window
// reports to the user.
std::string TakeScreenShot(TMainFrm& main);

// One page: the bitmap stretched into the page less 1 cm margins, keeping its proportions.
void PrintBitmap(const QImage& bitmap, QPrinter& printer);
// The print bitmap on the given printer, or the default one; std::runtime_error when there is no printer
// or it cannot be opened.
void PrintScreen(TMainFrm& main, QPrinter* printer = nullptr);

} // namespace zorvat
