// The main window's options for state files, pictures and exports, with the words the automation server
// uses for them.
#include "app/MainFrm.h"

#include "app/ChannelExport.h"
#include "app/ScreenImage.h"
#include "instrument/CodedError.h"
#include "model/Complex.h"

#include <QLabel>
#include <QMessageBox>

namespace zorvat {

// Folds the four save types into two stored values, so after this setter GetSaveTypeText answers
// only STAT or CST; a value kept by StoreSaveType can still be 2 or 3 and read as DST or CDST.
void TMainFrm::SetSaveType(int type) {
    if (type == 0 || type == 2)
        SaveType = 0;
    else if (type == 1 || type == 3)
        SaveType = 1;
}

std::string TMainFrm::GetSaveTypeText() const {
    switch (SaveType) {
    case 0:
        return "STAT";
    case 1:
        return "CST";
    case 2:
        return "DST";
    case 3:
        return "CDST";
    default:
        // A SaveType outside 0..3 reads as an empty word.
        return "";
    }
}

void TMainFrm::SetSaveTypeText(std::string_view text) {
    static constexpr std::string_view kWords[] = {"STAT", "CST", "DST", "CDST"};
    // The word's index is the type handed to SetSaveType, so the order of kWords must follow the
    // numbering.
    for (int i = 0; i < 4; ++i) {
        if (StartsWithWord(text, kWords[i])) {
            SetSaveType(i);
            return;
        }
    }
    // Unlike the paint and image words, which leave their setting unchanged on an unknown word, an
    // unknown save word is thrown.
    throw CreateAbortErrorWithCode("Invalid save type specifier", 205);
}

std::string TMainFrm::GetPaintModeText() const {
    if (PaintMode == 0)
        return "COL";
    if (PaintMode == 1)
        return "GRAY";
    // Any PaintMode other than 0 or 1 reads as BW.
    return "BW";
}

void TMainFrm::SetPaintModeText(std::string_view text) {
    if (StartsWithWord(text, "COL"))
        PaintMode = 0;
    else if (StartsWithWord(text, "GRAY"))
        PaintMode = 1;
    else if (StartsWithWord(text, "BW"))
        PaintMode = 2;
}

std::string TMainFrm::GetImageModeText() const {
    return PrintInverted ? "INV" : "NORM";
}

void TMainFrm::SetImageModeText(std::string_view text) {
    if (StartsWithWord(text, "INV"))
        PrintInverted = true;
    else if (StartsWithWord(text, "NORM"))
        PrintInverted = false;
}

void TMainFrm::PrintChart() {
    PrintScreen(*this);
}

void TMainFrm::SaveChartImage(const std::string& path) {
    SaveScreenImage(*this, path);
}

void TMainFrm::ExportTouchstoneFile(const std::string& name) {
    ExportTouchstone(*this, name);
}

void TMainFrm::ShowSavingPanel(bool on) {
    ShowStatus(TStatusPanel::SaveScreen, on);
}

void TMainFrm::ReportFileError(const std::string& message) {
    // An installed link-error handler takes file errors as well. Without one, the box has no
    // parent while the window is hidden or disabled.
    if (ReportLinkError) {
        ReportLinkError(message);
        return;
    }
    // Modal: the shutdown's autosave reports here while the window is about to go.
    QMessageBox::warning(isVisible() && isEnabled() ? this : nullptr, windowTitle(),
                         QString::fromStdString(message));
}

} // namespace zorvat
