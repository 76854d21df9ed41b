#include "app/ChannelExport.h"

#include "app/MainFrm.h"
#include "model/RangeViewFrame.h"
#include "model/TouchstoneWriter.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zorvat {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string TouchstoneExtension(int touchType) {
    return touchType == kTouchTwoPort ? ".s2p" : ".s1p";
}

std::string TouchstoneExportPath(const std::string& name, int touchType) {
    std::string path = NormalizePath(name);
    if (!fs::path(path).has_parent_path())
        path = DataPath("Touchstone/" + path);
    if (!fs::path(path).has_extension() && (touchType == kTouchOnePort || touchType == kTouchTwoPort))
        path += TouchstoneExtension(touchType);
    return path;
}

std::string TouchstonePathForType(const std::string& path, int touchType) {
    fs::path p(path);
    const std::string ext = Lower(p.extension().string());
    if (ext.empty())
        return path + TouchstoneExtension(touchType);
    if ((ext == ".s1p" || ext == ".s2p") && ext != TouchstoneExtension(touchType))
        return p.replace_extension(TouchstoneExtension(touchType)).string();
    return path;
}

void ExportTouchstone(TMainFrm& main, const std::string& name) {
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
