/*
 * Builds the closures and hooks through which the dialogs reach the main window, and the functions
 * that open those dialogs. Every closure captures the main window by reference, so none may
 * outlive it. UninstallDialogs clears the global cal kit editor slot for that reason. Most dialogs
 * are built on the stack and run modally by exec; the channel layout popup is shown without
 * waiting and deletes itself on close. The event hooks swap a refresh callback into one of the
 * window's slots and hand back the previous one, so a dialog can put it back when it closes.
 */
#include "app/DialogWiring.h"

#include "app/Application.h"
#include "app/ChannelExport.h"
#include "app/MainFrm.h"
#include "app/ScreenImage.h"
#include "controls/PickLists.h"
#include "dialogs/CalDialogUnit.h"
#include "dialogs/ChannelListUnit.h"
#include "dialogs/EditCalKitUnit.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/MarkerListFrm.h"
#include "dialogs/MarkerMathDialogUnit.h"
#include "dialogs/MarkerPropertiesDialogUnit.h"
#include "dialogs/MarkerSearchDialogUnit.h"
#include "dialogs/ServiceDialogUnit.h"
#include "dialogs/SynthesizerFrm.h"
#include "dialogs/System90DialogUnit.h"
#include "dialogs/TraceListUnit.h"
#include "instrument/DeviceDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"
#include "platform/FileUtil.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace zorvat {

TFilesTarget FilesTargetOf(TMainFrm& main) {
    TFilesTarget target;
    target.SaveState = [&main](const std::string& path) { main.SaveState(path); };
    target.RecallState = [&main](const std::string& path) { main.RecallState(path); };
    // The Touchstone export reads the window's current type, format and port at the moment of the
    // call.
    target.SaveTouchstone = [&main](const std::string& path) { ExportTouchstone(main, path); };
    target.SaveData = [&main](const std::string& path) {
        // Looked up at the call: a recall may have replaced the traces since the dialog opened.
        TRangeView* view = main.GetActiveView();
        // An empty trace list is refused before GetActiveMeasurement is called; both failures
        // throw EFileError for the dialog to report.
        if (view == nullptr || view->GetMeasureList().GetCount() == 0)
            throw EFileError(FileErrorText("Cannot write the CSV file", path, "no trace is shown"));
        view->GetMeasureList().GetActiveMeasurement()->SaveCsvFile(path);
    };
    target.SaveImage = [&main](const std::string& path) { SaveScreenImage(main, path); };
    // These read and write through the window on each call, so the dialog always works on the
    // window's current values.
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
    // The path is passed by reference so that the browser can write the chosen path back.
    prompts.ChooseFile = [](const std::string& title, std::string& path, int kind) {
        return ChooseFile(title, path, kind);
    };
    prompts.Ask = [&main](const std::string& text) {
        // The box is parented to the modal dialog on top when there is one, so it shows above it;
        // otherwise it is parented to the main window.
        QWidget* parent = QApplication::activeModalWidget();
        QString shown = QString::fromStdString(text);
        // Carriage returns are removed so that CRLF text gives one line break per line.
        shown.remove(QChar('\r'));
        // Only Yes counts as agreement; No and a closed box both give false.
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

// One instantiation per dialog class: each is a plain function that builds the dialog on the stack
// and returns the result of exec.
template <class Frm> int RunModal(QWidget* owner) {
    Frm dialog(owner);
    return dialog.exec();
}

} // namespace

TMarkerDialogs MarkerDialogsOf() {
    return {RunModal<TMarkerSearchFrm>, RunModal<TMarkerPropertiesFrm>, RunModal<TMarkerMathFrm>};
}

TEventHook TriggerStatusHook(TMainFrm& main) {
    TEventHook hook;
    hook.Install = [&main](std::function<void()> refresh) {
        // std::exchange installs the refresh callback and returns whatever was in the slot before,
        // so Restore can put it back later.
        return std::exchange(main.OnTriggerChange, std::move(refresh));
    };
    hook.Restore = [&main](std::function<void()> previous) { main.OnTriggerChange = std::move(previous); };
    return hook;
}

TEventHook CalStatusHook(TMainFrm& main) {
    TEventHook hook;
    hook.Install = [&main](std::function<void()> refresh) {
        return std::exchange(main.OnCalStatusChange, std::move(refresh));
    };
    hook.Restore = [&main](std::function<void()> previous) { main.OnCalStatusChange = std::move(previous); };
    return hook;
}

TServiceHooks ServiceHooksOf(TMainFrm& main) {
    TServiceHooks hooks;
    hooks.CalStatus = CalStatusHook(main);
    // The same question box as the Files prompts. It is taken from a temporary prompts object, but
    // it captures main, not that temporary.
    hooks.Ask = DefaultFilesPrompts(main).Ask;
    hooks.Alert = [&main](const std::string& text, const std::string& caption) {
        QWidget* parent = QApplication::activeModalWidget();
        QMessageBox::warning(parent != nullptr ? parent : &main, QString::fromStdString(caption),
                             QString::fromStdString(text), QMessageBox::Ok);
    };
    hooks.Synthesizer = [&main] {
        // With no device the model is -1, which matches neither case, so nothing opens; the same
        // happens when the matching synthesizer object is missing.
        const int model = Device != nullptr ? Device->ModelIndex : -1;
        if (model == kModelKT3 && SynthesizerLV != nullptr) {
            TSynthesizerFrm form(&main, *SynthesizerLV);
            form.exec();
        } else if (model == kModelKT90 && SynthesizerLV90 != nullptr) {
            TSynthesizerFrm form(&main, *SynthesizerLV90);
            form.exec();
        }
    };
    return hooks;
}

void InstallDialogs(TMainFrm& main) {
    // Each press builds a fresh System dialog with the trigger status hook and returns the result
    // of exec.
    main.SetSystemDialog([&main] {
        TSystemFrm dialog(&main, TriggerStatusHook(main));
        return dialog.exec();
    });
    // The "Service" key exists in service and factory mode only; "EnableService" wins.
    if (IsServiceMode() || IsFactoryMode())
        main.SetMenuAction(true, 7, [&main] {
            // The mode is checked again on each press, not only at install time.
            if (IsServiceMode()) {
                TServiceFrm menu(&main, ServiceHooksOf(main));
                menu.exec();
            } else {
                TFactoryFrm menu(&main, ServiceHooksOf(main));
                menu.exec();
            }
        });
    // The owner widget passed in is unused; the editor is always parented to the main window.
    CalKitEditor() = [&main](QWidget*, int kitIndex) {
        TCalKitFrm editor(&main, kitIndex, DefaultFilesPrompts(main));
        editor.exec();
    };
}

void UninstallDialogs() {
    // Nothing can reach the closure, which holds a reference to the main window, once the slot is
    // empty.
    CalKitEditor() = nullptr;
}

void OpenCalibrationDialog(TMainFrm& main) {
    TCalibrationFrm dialog(&main, CalStatusHook(main));
    // Errors go to the application's exception reporter when one is set; otherwise they are
    // dropped.
    dialog.ReportError = [](const std::string& message) {
        if (const TExceptionReporter reporter = ExceptionReporter())
            reporter(message);
    };
    dialog.exec();
}

void OpenChannelLayoutPopup(TMainFrm& main) {
    TChannelLayoutSlots channelSlots;
    channelSlots.SetChannelLayout = [&main](int layout) { main.SetChannelLayout(layout); };
    channelSlots.GetViewMaximized = [&main] { return main.GetViewMaximized(); };
    channelSlots.SetViewMaximized = [&main](bool on) { main.SetViewMaximized(on); };
    // Created on the heap with the main window as parent, so Qt also frees it along with the
    // window if it is still open.
    auto* popup = new TChannelListFrm(&main, std::move(channelSlots));
    // Shown without waiting: it frees itself when it closes.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->show();
    popup->activateWindow();
}

void OpenTraceListDialog(TMainFrm& main) {
    TTraceListFrm dialog(&main);
    dialog.exec();
}

} // namespace zorvat
