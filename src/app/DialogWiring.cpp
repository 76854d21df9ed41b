#include "app/DialogWiring.h"

#include "app/ChannelExport.h"
#include "app/MainFrm.h"
#include "app/ScreenImage.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/MarkerListFrm.h"
#include "dialogs/MarkerMathDialogUnit.h"
#include "dialogs/MarkerPropertiesDialogUnit.h"
#include "dialogs/MarkerSearchDialogUnit.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/FileUtil.h"

#include <QApplication>
#include <QMessageBox>

namespace zorvat {

TFilesTarget FilesTargetOf(TMainFrm& main) {
    TFilesTarget target;
    target.SaveState = [&main](const std::string& path) { main.SaveState(path); };
    target.RecallState = [&main](const std::string& path) { main.RecallState(path); };
    target.SaveTouchstone = [&main](const std::string& path) { ExportTouchstone(main, path); };
    target.SaveData = [&main](const std::string& path) {
        // Looked up at the call: a recall may have replaced the traces since the dialog opened.
        TRangeView* view = main.GetActiveView();
        if (view == nullptr || view->GetMeasureList().GetCount() == 0)
            throw EFileError(FileErrorText("Cannot write the CSV file", path, "no trace is shown"));
        view->GetMeasureList().GetActiveMeasurement()->SaveCsvFile(path);
    };
    target.SaveImage = [&main](const std::string& path) { SaveScreenImage(main, path); };
    target.GetTouchType = [&main] { return main.GetTouchType(); };
    target.GetTouchFormat = [&main] { return main.GetTouchFormat(); };
    target.SetTouchFormat = [&main](int format) { main.SetTouchFormat(format); };
    target.GetSaveType = [&main] { return main.GetSaveType(); };
    target.SetSaveType = [&main](int type) { main.SetSaveType(type); };
    target.GetAutosave = [&main] { return main.GetAutosave(); };
    target.SetAutosave = [&main](bool on) { main.SetAutosave(on); };
    return target;
}

TFilesPrompts DefaultFilesPrompts(TMainFrm& main) {
    TFilesPrompts prompts;
    prompts.ChooseFile = [](const std::string& title, std::string& path, int kind) {
        return ChooseFile(title, path, kind);
    };
    prompts.Ask = [&main](const std::string& text) {
        QWidget* parent = QApplication::activeModalWidget();
        QString shown = QString::fromStdString(text);
        shown.remove(QChar('\r'));
        return QMessageBox::question(parent != nullptr ? parent : &main, QString(), shown,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.ReportError = [&main](const std::string& message) { main.ReportFileError(message); };
    return prompts;
}

void OpenSaveRecallDialog(TMainFrm& main) {
    TSaveRecallFrm dialog(&main, FilesTargetOf(main), DefaultFilesPrompts(main));
    dialog.exec();
}

namespace {

template <class Frm> int RunModal(QWidget* owner) {
    Frm dialog(owner);
    return dialog.exec();
}

} // namespace

TMarkerDialogs MarkerDialogsOf() {
    return {RunModal<TMarkerSearchFrm>, RunModal<TMarkerPropertiesFrm>, RunModal<TMarkerMathFrm>};
}

} // namespace zorvat
