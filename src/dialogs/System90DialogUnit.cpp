/*
 * Builds the System dialog on TDialogBase as four caption/value rows and five buttons, keeping the
 * value column current through UpdateValues. Pressing either label of a row runs that row's action
 * from a member-pointer table, then raises the dialog and refreshes it. The trigger status hook
 * sits in an optional so that Ok, Escape and Program Exit all release it through Close before
 * done. The word functions turn stored indices into English words, which UpdateValues translates
 * before showing.
 */
#include "dialogs/System90DialogUnit.h"

#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "dialogs/AboutUnit.h"
#include "dialogs/DisplayDialogUnit.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"
#include "platform/LanguageDM.h"

#include <QLabel>
#include <QPointer>

namespace zorvat {

namespace {

// A negative or past-end value gives an empty string: with {"Internal", "External", "Bus"}, 2
// gives "Bus" and 3 gives "".
std::string Word(int value, std::initializer_list<const char*> words) {
    if (value < 0 || value >= static_cast<int>(words.size()))
        return {};
    return *(words.begin() + value);
}

} // namespace

std::string TriggerModeWord(int mode) {
    return Word(mode, {"Hold", "Single", "Continuous"});
}

std::string TriggerSourceWord(int source) {
    return Word(source, {"Internal", "External", "Bus"});
}

std::string ReferenceSourceWord(int source) {
    return Word(source, {"Internal", "External"});
}

TSystemFrm::TSystemFrm(QWidget* owner, TEventHook triggerStatus)
    : TDialogBase(owner, "SystemFrm", "System", true) {
    // Changes made elsewhere (the automation server, a preset) show here at once.
    TriggerHook.emplace(std::move(triggerStatus), [self = QPointer<TSystemFrm>(this)] {
        // The guard makes a hook call after the dialog is gone do nothing.
        if (self)
            self->UpdateValues();
    });
    // The three tables are parallel: entry i of names, captions and actions forms row i, whose
    // value label pnValue[i] UpdateValues fills in that order.
    const char* names[4][2] = {{"pnFactoryOff", "pnFactoryOffValue"},
                               {"pnTrigger", "pnTriggerValue"},
                               {"pnTriggerSource", "pnTriggerSourceValue"},
                               {"pnClockSource", "pnClockSourceValue"}};
    const char* captions[4] = {"System Correction", "Trigger", "Trigger Source", "Reference Source"};
    using Action = void (TSystemFrm::*)();
    const Action actions[4] = {&TSystemFrm::ToggleSystemCorrection, &TSystemFrm::PickTrigger,
                               &TSystemFrm::PickTriggerSource, &TSystemFrm::PickReferenceSource};
    for (int i = 0; i < 4; ++i) {
        pnCaption[i] = AddCaption(names[i][0], captions[i]);
        pnValue[i] = AddValue(names[i][1]);
        const Action action = actions[i];
        for (QLabel* panel : {pnCaption[i], pnValue[i]})
            OnPress(panel, [this, action] {
                (this->*action)();
                // Raised and refreshed after every action, so the row shows what the action
                // changed.
                BringToFront();
                UpdateValues();
            });
    }
    btDisplay = AddButton("btDisplay", "Display", [this] { OpenDisplay(); });
    btPreset = AddButton("btPreset", "Preset", [this] { Preset(); });
    btAbout = AddButton("btAbout", "About", [this] { OpenAbout(); });
    btExit = AddButton("btExit", "Program Exit", [this] { ExitProgram(); });
    btOk = AddButton("btOk", "Ok", [this] { Ok(); });
    btOk->SetDefault(true);
    // Escape also goes through Close, so the hook is released on that path too.
    EscapeButton->OnClick = [this](TLbButton*) { Escape(); };
    Init();
}

void TSystemFrm::ToggleSystemCorrection() {
    // Does nothing without a calibrator module.
    if (TCalibratorModule* cal = CalibratorModule)
        cal->SetSystemCorrectionOff(!cal->SystemCorrectionOff);
}

void TSystemFrm::PickTrigger() {
    OpenPickList(TPickListKind::Trigger);
}

void TSystemFrm::PickTriggerSource() {
    OpenPickList(TPickListKind::TriggerSource);
}

void TSystemFrm::PickReferenceSource() {
    OpenPickList(TPickListKind::ClockSource);
}

void TSystemFrm::Preset() {
    if (MainServices != nullptr)
        MainServices->Preset();
    // Refreshes even when there is no MainServices.
    UpdateValues();
}

void TSystemFrm::OpenDisplay() {
    QPointer<TSystemFrm> self(this);
    // The nested dialog lives on the stack with the same parent and runs modally inside
    // RunConcealed. self guards the rearrangement in case this dialog was destroyed meanwhile.
    RunConcealed([owner = parentWidget()] {
        TDisplayFrm display(owner);
        return display.exec();
    });
    // The display dialog may have changed the font the arrangement measures with.
    if (self)
        ArrangeControls();
}

void TSystemFrm::OpenAbout() {
    RunConcealed([owner = parentWidget()] {
        TAboutFrm about(owner);
        return about.exec();
    });
}

void TSystemFrm::Close(int result) {
    // Dropping the hook before done keeps trigger status calls from reaching a closed dialog.
    TriggerHook.reset();
    done(result);
}

void TSystemFrm::ExitProgram() {
    // Result 3 means exit to the opener, beside 1 for Ok and 2 for Escape.
    Close(3);
}

void TSystemFrm::Ok() {
    Close(1);
}

void TSystemFrm::Escape() {
    Close(2);
}

void TSystemFrm::UpdateValues() {
    const TCalibratorModule* cal = CalibratorModule;
    // With no calibrator, the correction shows as on.
    ShowValue(pnValue[0], OnOffText(cal == nullptr || !cal->SystemCorrectionOff));
    if (const TScannerModule* scanner = ScannerModule) {
        // A value outside the lists leaves its field as it was.
        const std::string words[3] = {TriggerModeWord(scanner->TriggerMode),
                                      TriggerSourceWord(scanner->TriggerSource),
                                      ReferenceSourceWord(scanner->ReferenceSource)};
        for (int i = 0; i < 3; ++i)
            if (!words[i].empty())
                ShowValue(pnValue[i + 1], Translate(words[i]));
    }
}

void TSystemFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Eight rows: title 0, the four value rows 1 to 4, two split button rows 5 and 6, and Ok on 7.
    setFixedSize(rows.Width, rows.Height(8));
    TopPanel->setGeometry(rows.Row(0));
    for (int i = 0; i < 4; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(i + 1));
    btDisplay->setGeometry(rows.Left(5));
    btPreset->setGeometry(rows.Right(5));
    btAbout->setGeometry(rows.Left(6));
    btExit->setGeometry(rows.Right(6));
    btOk->setGeometry(rows.Row(7));
    ApplyDialogMask(*this);
}

} // namespace zorvat
