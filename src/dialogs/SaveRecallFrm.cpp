/*
 * Runs the Files dialog and the file steps behind it. Free functions give the question texts and
 * default extensions and run table-file saves and recalls. TFilesActions turns a browser choice
 * into a TFileOutcome: it asks ChooseFile, adds an extension, asks before replacing, calls the
 * target's writer and passes a std::exception to ReportError. TSaveRecallFrm owns a TFilesActions,
 * wraps its ChooseFile so the dialog is out of sight while the browser is up, and routes button
 * presses to the actions and panel presses, caught in eventFilter, to the setting toggles and pick
 * lists, then refreshes the panels through ShowValues.
 */
#include "dialogs/SaveRecallFrm.h"

#include "controls/DialogLook.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "dialogs/FileBrowser.h"
#include "display/ViewPropertiesDM.h"
#include "model/TouchstoneNames.h"
#include "model/TouchstoneWriter.h"
#include "platform/FileUtil.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zorvat {

namespace fs = std::filesystem;

namespace {

// Only ASCII bytes are upper-cased; bytes from 0x80 up pass unchanged, so multibyte UTF-8 names
// keep their bytes whatever toupper's locale does.
std::string UpperAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    });
    return text;
}

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// One space when the language module is not there.
std::string ValuePrefix() {
    return LangModule != nullptr ? LangModule->ValuePrefix : std::string(" ");
}

} // namespace

std::string ReplaceQuestion(std::string_view name) {
    return std::string(name) + " already exist.\n\rDo you want to replace it?";
}

std::string ReservedNameQuestion() {
    return "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" programm feature.\n\rSave "
           "anyway?";
}

// Only the file name is tested: "data" becomes "data.csv", "data.txt" stays, "dir.v2/data" still
// gets ".csv", and a bare ".csv" counts as having no extension and becomes ".csv.csv".
std::string WithDefaultExtension(const std::string& path, std::string_view ext) {
    return fs::path(path).has_extension() ? path : path + std::string(ext);
}

namespace {

int RunTableFile(const TFilesPrompts& prompts, const std::function<void(const std::string&)>& action,
                 const std::string& path) {
    // Only std::exception is caught; without ReportError it goes on to the caller, and a reported
    // error still returns 1.
    try {
        action(path);
    } catch (const std::exception& e) {
        if (!prompts.ReportError)
            throw;
        prompts.ReportError(e.what());
    }
    return 1;
}

} // namespace

int SaveTableFile(const TFilesPrompts& prompts, std::string_view caption, int kind, std::string_view ext,
                  const std::function<void(const std::string&)>& write) {
    std::string path;
    // No browser, any return but 1, or an empty path gives 0 with no file touched.
    if (!prompts.ChooseFile || prompts.ChooseFile(Translate(caption), path, kind) != 1 || path.empty())
        return 0;
    // The question names the file as typed, before the extension is added.
    const std::string name = fs::path(path).filename().string();
    path = WithDefaultExtension(path, ext);
    std::error_code ec;
    // An existing file needs Yes from Ask, so with no Ask it is never replaced; a failed exists
    // check counts as no file.
    if (fs::exists(path, ec) && !(prompts.Ask && prompts.Ask(ReplaceQuestion(name))))
        return 0;
    return RunTableFile(prompts, write, path);
}

int RecallTableFile(const TFilesPrompts& prompts, std::string_view caption, int kind,
                    const std::function<void(const std::string&)>& read) {
    std::string path;
    if (!prompts.ChooseFile || prompts.ChooseFile(Translate(caption), path, kind) != 1)
        return 0;
    // No extension is added: the file must exist under the name as given.
    std::error_code ec;
    // Missing files, directories and failed checks all give 0 without a message.
    if (path.empty() || !fs::is_regular_file(path, ec))
        return 0;
    return RunTableFile(prompts, read, path);
}

std::optional<std::string> TouchFormatName(int format) {
    static constexpr const char* kNames[] = {"Real-Imaginary", "Magnitude-Angle", "dB-Angle"};
    // Only 0 to 2 have names; anything else leaves the panel as it was.
    if (format < 0 || format >= 3)
        return std::nullopt;
    return kNames[format];
}

std::optional<std::string> SaveTypeName(int type) {
    static constexpr const char* kNames[] = {"State", "State and Cal", "State and Trace", "All"};
    if (type < 0 || type >= 4)
        return std::nullopt;
    return kNames[type];
}

// ---- What follows a chosen name ----

TFilesActions::TFilesActions(TFilesTarget target, TFilesPrompts prompts)
    : target_(std::move(target)), prompts_(std::move(prompts)) {}

std::optional<std::string> TFilesActions::Choose(const char* title, int kind) {
    std::string path;
    // The same three cases as in SaveTableFile yield no path.
    if (!prompts_.ChooseFile || prompts_.ChooseFile(Translate(title), path, kind) != 1 || path.empty())
        return std::nullopt;
    return path;
}

TFileOutcome TFilesActions::Run(const std::function<void(const std::string&)>& writer,
                                const std::string& path) {
    try {
        // A target without this writer counts as Done.
        if (writer)
            writer(path);
        return TFileOutcome::Done;
    } catch (const std::exception& e) {
        if (prompts_.ReportError)
            prompts_.ReportError(e.what());
        return TFileOutcome::Failed;
    }
}

TFileOutcome TFilesActions::Write(const std::string& path, const std::string& name,
                                  const std::function<void(const std::string&)>& writer) {
    std::error_code ec;
    // The existence check is on path, after the extension was added; name is only what the
    // question shows.
    if (fs::exists(path, ec) && !(prompts_.Ask && prompts_.Ask(ReplaceQuestion(name))))
        return TFileOutcome::Declined;
    return Run(writer, path);
}

TFileOutcome TFilesActions::SaveState() {
    const std::optional<std::string> chosen = Choose("Save State", kFileKindState);
    if (!chosen)
        return TFileOutcome::Cancelled;
    // The name is taken before the extension is added: "autosave" typed bare is not the reserved name.
    const std::string name = UpperAscii(FileNameOf(*chosen));
    const std::string path = WithDefaultExtension(*chosen, ".cfg");
    // The upper-cased comparison catches any case, such as "AutoSave.cfg"; the reserved name gets
    // its own question instead of the replace one, so Yes writes over an existing file at once.
    if (name == "AUTOSAVE.CFG") {
        if (!(prompts_.Ask && prompts_.Ask(ReservedNameQuestion())))
            return TFileOutcome::Declined;
        return Run(target_.SaveState, path);
    }
    // The replace question shows the name upper-cased.
    return Write(path, name, target_.SaveState);
}

TFileOutcome TFilesActions::RecallState() {
    const std::optional<std::string> chosen = Choose("Recall State", kFileKindState);
    if (!chosen)
        return TFileOutcome::Cancelled;
    // The window's recall gives a name without an extension ".cfg", so such a name would read another
    // file than the one chosen.
    std::error_code ec;
    const char* reason = nullptr;
    // Checks stop at the first problem; the target's recall is never called and the outcome is
    // Failed even without ReportError.
    if (!fs::exists(*chosen, ec))
        reason = "No such file or directory";
    else if (!fs::is_regular_file(*chosen, ec))
        reason = "not a regular file";
    else if (!fs::path(*chosen).has_extension())
        reason = "a state file's name has an extension";
    if (reason != nullptr) {
        if (prompts_.ReportError)
            prompts_.ReportError(FileErrorText("Cannot read state file", *chosen, reason));
        return TFileOutcome::Failed;
    }
    return Run(target_.RecallState, *chosen);
}

TFileOutcome TFilesActions::SaveS1P() {
    // Without a type getter the export is taken as one-port.
    const int type = target_.GetTouchType ? target_.GetTouchType() : kTouchOnePort;
    const std::optional<std::string> chosen =
        Choose("Save S1P", type == kTouchTwoPort ? kFileKindTouchstone2 : kFileKindTouchstone);
    if (!chosen)
        return TFileOutcome::Cancelled;
    const std::string path = TouchstonePathForType(*chosen, type);
    // A corrected extension names another file than the one typed: the question names the one replaced.
    const bool corrected = fs::path(*chosen).has_extension() && path != *chosen;
    return Write(path, FileNameOf(corrected ? path : *chosen), target_.SaveTouchstone);
}

TFileOutcome TFilesActions::SaveData() {
    const std::optional<std::string> chosen = Choose("Save Data", kFileKindCsv);
    if (!chosen)
        return TFileOutcome::Cancelled;
    // The question shows the name as typed, without any added ".csv".
    return Write(WithDefaultExtension(*chosen, ".csv"), FileNameOf(*chosen), target_.SaveData);
}

TFileOutcome TFilesActions::SaveImage() {
    const std::optional<std::string> chosen = Choose("Save Image", kFileKindImage);
    if (!chosen)
        return TFileOutcome::Cancelled;
    return Write(WithDefaultExtension(*chosen, ".png"), FileNameOf(*chosen), target_.SaveImage);
}

// ---- The dialog ----

namespace {} // namespace

template <class Fn> auto TSaveRecallFrm::Concealed(Fn fn) {
    // Hiding a dialog would end its modal run: it steps out of sight instead while the popup is up.
    QPointer<TSaveRecallFrm> self(this);
    // Opacity 0 keeps the modal run going while nothing of the dialog shows.
    setWindowOpacity(0.0);
    auto result = fn();
    // The popup may destroy the dialog; the QPointer check keeps the restoring calls off it, while
    // the result is still handed back.
    if (self) {
        setWindowOpacity(1.0);
        raise();
        activateWindow();
    }
    return result;
}

TSaveRecallFrm::TSaveRecallFrm(QWidget* parent, TFilesTarget target, TFilesPrompts prompts)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), target_(target),
      actions_(std::move(target), std::move(prompts)) {
    setObjectName("SaveRecallFrm");
    // Wrapped once, so every browser the actions open runs concealed; capturing this is enough
    // since actions_ lives inside the dialog.
    if (auto choose = actions_.Prompts().ChooseFile) {
        actions_.Prompts().ChooseFile = [this, choose](const std::string& title, std::string& path,
                                                       int kind) {
            return Concealed([&] { return choose(title, path, kind); });
        };
    }
    // Building comes first because LayoutControls places the widgets it creates.
    BuildControls();
    ShowValues();
    LayoutControls();
}

void TSaveRecallFrm::BuildControls() {
    TopPanel = new QLabel(QString::fromStdString(Translate("Files")), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    TopPanel->setPalette(palette);
    // The filter lets eventFilter drag the frameless dialog by its title.
    TopPanel->installEventFilter(this);

    pnAutosave = MakeDialogPanel(this, "pnAutosave", ValuePrefix() + Translate("Autosave"), false);
    pnAutosaveValue = MakeDialogPanel(this, "pnAutosaveValue", "", true);
    pnSaveType = MakeDialogPanel(this, "pnSaveType", ValuePrefix() + Translate("Save Type"), false);
    pnSaveTypeValue = MakeDialogPanel(this, "pnSaveTypeValue", "", true);
    pnFormat = MakeDialogPanel(this, "pnFormat", ValuePrefix() + Translate("Format S1P"), false);
    pnFormatValue = MakeDialogPanel(this, "pnFormatValue", "", true);
    for (QLabel* panel : {pnAutosave, pnAutosaveValue, pnSaveType, pnSaveTypeValue, pnFormat, pnFormatValue})
        panel->installEventFilter(this);

    auto button = [this](const char* name, const char* caption, std::function<void()> action) {
        TLbButton* b = MakeDialogButton(this, Translate(caption));
        b->setObjectName(name);
        b->OnMouseDown = [action = std::move(action)](TLbButton* pressed, Qt::MouseButton) {
            // A press on a disabled button does nothing.
            if (pressed->IsEnabledButton())
                action();
        };
        return b;
    };
    btSaveState = button("btSaveState", "Save State", [this] { actions_.SaveState(); });
    btRecallState = button("btRecallState", "Recall State", [this] {
        actions_.RecallState();
        // A recall can change the save type and the Touchstone format.
        ShowValues();
    });
    btSaveS1P = button("btSaveS1P", "Save S1P", [this] { actions_.SaveS1P(); });
    btSaveData = button("btSaveData", "Save Data", [this] { actions_.SaveData(); });
    btSaveImage = button("btSaveImage", "Save Image", [this] { actions_.SaveImage(); });
    // Ok ends the dialog with 1; Esc, through reject, with 2.
    btOk = button("btOk", "Ok", [this] { done(1); });
}

TLbButton* TSaveRecallFrm::GetButton(const char* name) const {
    // Found by the object name set in BuildControls; null when no child has it.
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

QLabel* TSaveRecallFrm::ValuePanel(const char* name) const {
    return findChild<QLabel*>(QString::fromUtf8(name));
}

void TSaveRecallFrm::ShowValues() {
    auto show = [](QLabel* panel, const std::optional<std::string>& text) {
        // A nullopt, from a value outside its table, leaves the panel text unchanged.
        if (text)
            panel->setText(QString::fromStdString(ValuePrefix() + Translate(*text)));
    };
    if (target_.GetTouchFormat)
        show(pnFormatValue, TouchFormatName(target_.GetTouchFormat()));
    if (target_.GetSaveType)
        show(pnSaveTypeValue, SaveTypeName(target_.GetSaveType()));
    if (target_.GetAutosave)
        pnAutosaveValue->setText(QString::fromStdString(ValuePrefix() + OnOffText(target_.GetAutosave())));
}

void TSaveRecallFrm::ToggleAutosave() {
    // Both closures are needed to toggle; the panels refresh either way.
    if (target_.GetAutosave && target_.SetAutosave)
        target_.SetAutosave(!target_.GetAutosave());
    ShowValues();
}

void TSaveRecallFrm::PickSaveType() {
    TPickListRequest request;
    request.Kind = TPickListKind::SaveType;
    request.Modal = true;
    if (target_.GetSaveType)
        request.Getter = [get = target_.GetSaveType] { return static_cast<double>(get()); };
    if (target_.SetSaveType)
        request.Setter = [set = target_.SetSaveType](double row) { set(static_cast<int>(row)); };
    // The list's result is unused; ShowValues reads the setting back afterwards.
    Concealed([&] { return Popups().OpenPickList(request); });
    ShowValues();
}

void TSaveRecallFrm::PickTouchFormat() {
    TPickListRequest request;
    request.Kind = TPickListKind::TouchStone;
    request.Modal = true;
    if (target_.GetTouchFormat)
        request.Getter = [get = target_.GetTouchFormat] { return static_cast<double>(get()); };
    if (target_.SetTouchFormat)
        request.Setter = [set = target_.SetTouchFormat](double row) { set(static_cast<int>(row)); };
    Concealed([&] { return Popups().OpenPickList(request); });
    ShowValues();
}

void TSaveRecallFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    const QFont font = ApplyButtonFont(*this);
    const QFontMetrics fm(font);
    const int w30 = fm.horizontalAdvance(QString(30, QChar('H')));
    const int s = vp.Spacing;
    const int h = vp.FieldHeight;
    // b is half the content width less a spacing, so a button pair spans s + b + s + b, ending at
    // W - s. With s = 4 and h = 30, top(k) = 34k + 4, row 6 ends at 238 and the dialog is 242
    // high.
    const int b = (w30 - s) / 2;
    const int W = w30 + 2 * s;
    setFixedSize(W, 7 * h + 8 * s);
    auto top = [s, h](int k) { return k * (h + s) + s; };
    auto full = [&](QWidget& widget, int k) { widget.setGeometry(s, top(k), W - 2 * s, h); };
    auto pair = [&](QWidget& left, QWidget& right, int k) {
        left.setGeometry(s, top(k), b, h);
        right.setGeometry(2 * s + b, top(k), b, h);
    };
    full(*TopPanel, 0);
    LayoutCaptionValuePanels(*pnAutosave, *pnAutosaveValue, s, top(1), W - s, top(1) + h);
    LayoutCaptionValuePanels(*pnSaveType, *pnSaveTypeValue, s, top(2), W - s, top(2) + h);
    pair(*btSaveState, *btRecallState, 3);
    LayoutCaptionValuePanels(*pnFormat, *pnFormatValue, s, top(4), W - s, top(4) + h);
    pair(*btSaveS1P, *btSaveData, 5);
    pair(*btSaveImage, *btOk, 6);
    ApplyDialogMask(*this);
}

void TSaveRecallFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

void TSaveRecallFrm::reject() {
    done(2);
}

bool TSaveRecallFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // The position is relative to the watched widget, not the dialog.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // Press, move and release on the title all go to TitleDrag and are consumed.
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, at);
        return true;
    }
    // Other panels react only to the press; moves and releases over them go on to QDialog.
    if (type != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    if (watched == pnAutosave || watched == pnAutosaveValue) {
        ToggleAutosave();
        return true;
    }
    if (watched == pnSaveType || watched == pnSaveTypeValue) {
        PickSaveType();
        return true;
    }
    if (watched == pnFormat || watched == pnFormatValue) {
        PickTouchFormat();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
