/*
 * Writes the active channel's sweep range to a Touchstone file, with the file type, data format
 * and port taken from the main window's settings; it throws EExportError when no channel is shown.
 */
#include "app/ChannelExport.h"

#include "app/MainFrm.h"
#include "model/RangeViewFrame.h"
#include "model/TouchstoneWriter.h"

namespace zorvat {

void ExportTouchstone(TMainFrm& main, const std::string& name) {
    // The path is built before the view check so that the error message can name the file.
    const std::string path = TouchstoneExportPath(name, main.GetTouchType());
    const TRangeView* view = main.GetActiveView();
    if (view == nullptr)
        throw EExportError("Cannot write the Touchstone file \"" + path + "\": no channel is shown");
    TouchstoneOptions options;
    options.FileType = main.GetTouchType();
    options.DataFormat = main.GetTouchFormat();
    options.Parameter = main.GetS1PPort();
    WriteTouchstone(view->GetChannelRange(), path, LimitTouchstoneOptions(options));
}

} // namespace zorvat
