// The "Files" dialog: save and recall states, export the active channel as Touchstone and the active trace
// as CSV, save an image of the charts, and the three settings these use (autosave, save type, Touchstone
// format). Every name is chosen in the program's file browser.
//
// What happens after a name came back (default extension, the reserved autosave name, the replace
// question, the writer, the error the user sees) is TFilesActions, which tests drive through closures
// without a window; TSaveRecallFrm only turns presses into its calls and shows the settings.
#pragma once

#include "controls/DialogLook.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;

namespace zorvat {

class TLbButton;

// What the dialog does to the program, filled by the program when it opens the dialog. Each writer and
// the recall throw (std::exception) when they fail; the message goes to the user.
struct TFilesTarget {
    std::function<void(const std::string& path)> SaveState;
    std::function<void(const std::string& path)> RecallState;
    std::function<void(const std::string& path)> SaveTouchstone;
    std::function<void(const std::string& path)> SaveData;
    std::function<void(const std::string& path)> SaveImage;
    std::function<int()> GetTouchType;
    // The settings the dialog shows and changes; a panel without its getter stays as it was.
    std::function<int()> GetTouchFormat;
    std::function<void(int format)> SetTouchFormat;
    std::function<int()> GetSaveType;
    std::function<void(int type)> SetSaveType;
    std::function<bool()> GetAutosave;
    std::function<void(bool on)> SetAutosave;
};

// How the dialog asks the user.
struct TFilesPrompts {
    // The file browser: 1 with the chosen path in path (which starts empty), anything else for cancel.
    std::function<int(const std::string& title, std::string& path, int kind)> ChooseFile;
    // A question with Yes and No; true for Yes.
    std::function<bool(const std::string& text)> Ask;
    std::function<void(const std::string& message)> ReportError;
};

enum class TFileOutcome {
    Cancelled, // the browser was cancelled
    Declined,  // No to the replace or reserved-name question
    Done,      // written or recalled
    Failed,    // the user was told why
};

// The questions, character for character.
std::string ReplaceQuestion(std::string_view name);
std::string ReservedNameQuestion();
// The path with ext appended when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, std::string_view ext);

// A table file (segments, cables, limit lines) written through the browser titled `caption`: the extension
// added when none was typed, the replace question naming the file as typed, then `write`. Its error goes to
// ReportError, or on to the caller when there is none. 1 once written or reported, 0 when cancelled or
// declined, as RunConcealed hands it back.
int SaveTableFile(const TFilesPrompts& prompts, std::string_view caption, int kind, std::string_view ext,
                  const std::function<void(const std::string&)>& write);
// The same for reading: the path as chosen, which must name an existing file.
int RecallTableFile(const TFilesPrompts& prompts, std::string_view caption, int kind,
                    const std::function<void(const std::string&)>& read);

// The value panels' texts (before translation); nothing for a value outside the table, which leaves the
// panel as it was.
std::optional<std::string> TouchFormatName(int format);
std::optional<std::string> SaveTypeName(int type);

class TFilesActions {
public:
    TFilesActions(TFilesTarget target, TFilesPrompts prompts);

    TFileOutcome SaveState();
    // The file exactly as chosen (no extension is added); a missing, unreadable or undecodable file
    // changes nothing and is reported.
    TFileOutcome RecallState();
    // Kind and extension follow the Touchstone type: ".s2p" for two-port data.
    TFileOutcome SaveS1P();
    TFileOutcome SaveData();
    TFileOutcome SaveImage();

    TFilesPrompts& Prompts() { return prompts_; }

private:
    std::optional<std::string> Choose(const char* title, int kind);
    // The replace question when the file exists (named `name`), then the writer.
    TFileOutcome Write(const std::string& path, const std::string& name,
                       const std::function<void(const std::string&)>& writer);
    TFileOutcome Run(const std::function<void(const std::string&)>& writer, const std::string& path);

    TFilesTarget target_;
    TFilesPrompts prompts_;
};

class TSaveRecallFrm : public QDialog {
public:
    // parent: the window the dialog stands over (not owned; it outlives the dialog). The target's
    // closures reach the program's files and settings (app/DialogWiring.h fills them for the main window).
    TSaveRecallFrm(QWidget* parent, TFilesTarget target, TFilesPrompts prompts);

    TLbButton* GetButton(const char* name) const;
    QLabel* ValuePanel(const char* name) const;
    TFilesActions& Actions() { return actions_; }

    // ---- Presses ----
    void ToggleAutosave();
    void PickSaveType();
    void PickTouchFormat();
    void ShowValues();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc ends the dialog with 2.
    void reject() override;

private:
    void BuildControls();
    void LayoutControls();
    // Runs a popup with the dialog out of sight, then brings it back to the front.
    template <class Fn> auto Concealed(Fn fn);

    TFilesTarget target_;
    TFilesActions actions_;
    QLabel* TopPanel = nullptr;
    QLabel* pnAutosave = nullptr;
    QLabel* pnAutosaveValue = nullptr;
    QLabel* pnSaveType = nullptr;
    QLabel* pnSaveTypeValue = nullptr;
    QLabel* pnFormat = nullptr;
    QLabel* pnFormatValue = nullptr;
    TLbButton* btSaveState = nullptr;
    TLbButton* btRecallState = nullptr;
    TLbButton* btSaveS1P = nullptr;
    TLbButton* btSaveData = nullptr;
    TLbButton* btSaveImage = nullptr;
    TLbButton* btOk = nullptr;
    TCaptionDrag TitleDrag;
};

} // namespace zorvat
