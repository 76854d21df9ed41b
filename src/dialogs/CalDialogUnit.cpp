/*
 * Runs a one-port user calibration from a dialog that holds the correction toggle, the kit choice,
 * and Open, Short and Load buttons, each with an indicator. An indicator is colored once its
 * standard is newly measured on the reflection channel. A measure press hides the dialog while the
 * calibrator sweeps and reveals it from the completion callback. Apply turns the marks into a
 * method and computes error terms, and Cancel clears the marks. The hooks on the kit module and
 * the calibration-status event refresh the display and are dropped before the dialog closes or is
 * destroyed.
 */
#include "dialogs/CalDialogUnit.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "display/ChartCanvas.h"
#include "instrument/DeviceDM.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>

namespace zorvat {

namespace {

// Row k of height h, with a gap s above each row and at both sides: s=4, h=20 puts row 2 at top
// 2*20+3*4=52.
QRect Row(int k, int s, int h, int width) {
    return QRect(s, k * h + (k + 1) * s, width - 2 * s, h);
}

// The indicator inside the right end of a button row.
QRect Mark(const QRect& row, int s, int h, int th, int width) {
    // A square of side th, centered vertically in the row and inset m from the right edge: h=20,
    // th=12 gives m=4.
    const int m = (h - th) / 2;
    return QRect(width - s - m - th, row.top() + m, th, th);
}

// The reflection channel (receiver A) and the transmission channel (receiver B) of the calibration.
int ReflectionChannel() {
    // Without a device the constant slots are used.
    return Device != nullptr ? Device->SlotA : kSlotA;
}

int TransmissionChannel() {
    return Device != nullptr ? Device->SlotB : kSlotB;
}

std::string Caption(const char* english) {
    return " " + Translate(english);
}

} // namespace

// All three marks give kMethodF1. Otherwise Open wins over Short: Open with Short or Load gives
// RO, Short with Load gives RS, and Load alone or nothing gives kMethodNone.
std::int32_t CalMethodFromMarks(bool shortMarked, bool openMarked, bool loadMarked) {
    if (shortMarked && openMarked && loadMarked)
        return kMethodF1;
    if (openMarked)
        return kMethodRO;
    if (shortMarked)
        return kMethodRS;
    return kMethodNone;
}

TCalibrationGeometry CalibrationGeometry(int s, int h, int w30, int th) {
    TCalibrationGeometry g;
    // Width is the w30 content plus one gap per side; height holds seven rows and eight gaps.
    const int width = 2 * s + w30;
    g.Form = QSize(width, 8 * s + 7 * h);
    g.Title = Row(0, s, h, width);
    g.Correction = Row(1, s, h, width);
    g.CalKit = Row(2, s, h, width);
    g.Open = Row(3, s, h, width);
    g.Short = Row(4, s, h, width);
    g.Load = Row(5, s, h, width);
    const QRect last = Row(6, s, h, width);
    // Cancel and Apply split the last row with a gap s between them: width 200, s=4 gives b=94, so
    // Cancel spans 4..98 and Apply spans 102..196.
    const int b = (width - 3 * s) / 2;
    g.Cancel = QRect(s, last.top(), b, h);
    g.Apply = QRect(2 * s + b, last.top(), b, h);
    g.OpenMark = Mark(g.Open, s, h, th, width);
    g.ShortMark = Mark(g.Short, s, h, th, width);
    g.LoadMark = Mark(g.Load, s, h, th, width);
    return g;
}

// ---- The dialog ----

TCalibrationFrm::TCalibrationFrm(QWidget* owner, TEventHook calStatus)
    : TDialogBase(owner, "CalibrationFrm", "Calibration", true) {
    // Both hooks first: every change from here on reaches this dialog.
    if (CalKitsModule != nullptr)
        KitsHook.emplace(CalKitsModule->OnChange, [this](TObject*) { UpdateValues(); });
    // Both hooks are held in optionals so Restore can reset them while the dialog still exists.
    CalStatusHook.emplace(std::move(calStatus), [this] { UpdateValues(); });

    pnCorrection = AddCaption("pnCorrection", "Correction");
    pnCorrectionValue = AddValue("pnCorrectionValue");
    pnCalKit = AddCaption("pnCalKit", "Calibration Kit");
    pnCalKitValue = AddValue("pnCalKitValue");
    OnPress(pnCorrection, [this] { ToggleCorrection(); });
    OnPress(pnCorrectionValue, [this] { ToggleCorrection(); });
    OnPress(pnCalKit, [this] { ChooseKit(); });
    OnPress(pnCalKitValue, [this] { ChooseKit(); });

    // Each standard button carries its standard code into the press, with its caption left-aligned
    // and its glyph at the right, where the indicator sits.
    auto standard = [this](const char* name, const char* caption, int s) {
        TLbButton* b = AddButton(name, "", [this, s] { MeasureStandard(s); });
        b->SetCaption(Caption(caption));
        b->Alignment = Qt::AlignLeft;
        b->Layout = TLbButtonLayout::blGlyphRight;
        return b;
    };
    btOpen = standard("btOpen", "Open", kCalOpen);
    btShort = standard("btShort", "Short", kCalShort);
    btLoad = standard("btLoad", "Load", kCalLoad);
    btCancel = AddButton("btCancel", "Cancel", [this] { CancelCalibration(); });
    btApply = AddButton("btApply", "Apply", [this] { ApplyCalibration(); });

    auto indicator = [this](const char* name) {
        auto* panel = new QFrame(this);
        panel->setObjectName(name);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAutoFillBackground(true);
        // A press on the indicator is a press on its button.
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        return panel;
    };
    pnOpen = indicator("pnOpen");
    pnShort = indicator("pnShort");
    pnLoad = indicator("pnLoad");
    Init();
}

// Hooks are reset in both the destructor and done, so whichever comes first ends the callbacks;
// resetting an empty optional does nothing.
TCalibrationFrm::~TCalibrationFrm() {
    Restore();
}

void TCalibrationFrm::Restore() {
    KitsHook.reset();
    CalStatusHook.reset();
}

// The hooks go before the base class closes the dialog, so no kit or status change reaches it
// afterwards.
void TCalibrationFrm::done(int result) {
    Restore();
    TDialogBase::done(result);
}

QFrame* TCalibrationFrm::Indicator(int standard) const {
    switch (standard) {
    case kCalOpen:
        return pnOpen;
    case kCalShort:
        return pnShort;
    case kCalLoad:
        return pnLoad;
    default:
        return nullptr;
    }
}

// These read back what the panels currently show, as text or as a packed color.
std::string TCalibrationFrm::CorrectionText() const {
    return pnCorrectionValue->text().toStdString();
}

std::string TCalibrationFrm::KitText() const {
    return pnCalKitValue->text().toStdString();
}

TColor TCalibrationFrm::IndicatorColor(int standard) const {
    const QFrame* panel = Indicator(standard);
    if (panel == nullptr)
        return kCalUnmarkedColor;
    const QColor c = panel->palette().color(QPalette::Window);
    // Red goes in the low byte, then green, then blue: (255, 0, 0) gives 0x0000FF.
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

void TCalibrationFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    const TCalibrationGeometry g =
        CalibrationGeometry(rows.Spacing, rows.FieldHeight, rows.Width - 2 * rows.Spacing,
                            QFontMetrics(font()).boundingRect(QChar('H')).height());
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    PlacePair(*pnCorrection, *pnCorrectionValue, g.Correction);
    PlacePair(*pnCalKit, *pnCalKitValue, g.CalKit);
    btOpen->setGeometry(g.Open);
    btShort->setGeometry(g.Short);
    btLoad->setGeometry(g.Load);
    btCancel->setGeometry(g.Cancel);
    btApply->setGeometry(g.Apply);
    pnOpen->setGeometry(g.OpenMark);
    pnShort->setGeometry(g.ShortMark);
    pnLoad->setGeometry(g.LoadMark);
    // The indicators are raised above the buttons they overlap.
    for (QFrame* mark : {pnOpen, pnShort, pnLoad})
        mark->raise();
    // Recentered over the parent on every arrangement.
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
}

void TCalibrationFrm::UpdateValues() {
    const TCalibratorModule* cal = CalibratorModule;
    // Correction reads on only when a calibrator exists and user correction is not turned off.
    ShowValue(pnCorrectionValue, OnOffText(cal != nullptr && !cal->UserCorrectionOff));
    std::string kit;
    if (CalKitsModule != nullptr && CalKitsModule->GetKits() != nullptr) {
        const TCalKits& kits = *CalKitsModule->GetKits();
        const std::int32_t i = kits.GetSelectedIndex();
        // No kit list, or a selection outside it, shows an empty kit name.
        if (i >= 0 && i < kits.GetCount())
            kit = kits.GetKit(i)->GetName();
    }
    ShowValue(pnCalKitValue, kit);
    const int a = ReflectionChannel();
    for (int s : {kCalShort, kCalOpen, kCalLoad}) {
        // Only standards newly measured on the reflection channel are marked; Cancel clears those
        // marks.
        const bool marked = cal != nullptr && cal->UserCal && cal->UserCal->IsNewlyMeasured(s, a);
        QFrame* panel = Indicator(s);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, ToQColor(marked ? kCalMarkedColor : kCalUnmarkedColor));
        panel->setPalette(palette);
    }
}

// ---- Actions ----

void TCalibrationFrm::MeasureStandard(int standard) {
    TCalibratorModule* cal = CalibratorModule;
    // Ignored while a sweep started here is pending, so a second press cannot start another one.
    if (cal == nullptr || Measuring)
        return;
    QPointer<TCalibrationFrm> self(this);
    Measuring = true;
    // Hidden during the sweep; MeasureDone shows it again.
    Conceal();
    bool started = false;
    try {
        // The sweep runs behind the calibrator's wait window; its end may come before the call returns.
        started = cal->MeasureStandard(standard, -1, false, [self](int) {
            if (self)
                self->MeasureDone();
        });
    } catch (...) {
        // An exception still restores the dialog before it propagates.
        if (self)
            self->MeasureDone();
        throw;
    }
    // Another calibration sweep runs: no end will ever come for this one.
    if (!started && self)
        MeasureDone();
}

void TCalibrationFrm::MeasureDone() {
    // The guard makes the completion run once, whether it arrives through the callback, the
    // not-started path or both.
    if (!Measuring)
        return;
    Measuring = false;
    Reveal();
    UpdateValues();
}

void TCalibrationFrm::ToggleCorrection() {
    if (TCalibratorModule* cal = CalibratorModule)
        cal->SetUserCorrectionOff(!cal->UserCorrectionOff);
    UpdateValues();
}

void TCalibrationFrm::ChooseKit() {
    OpenPickList(TPickListKind::CalKit);
}

void TCalibrationFrm::ApplyCalibration() {
    if (TCalibratorModule* cal = CalibratorModule; cal != nullptr && cal->UserCal) {
        TCalibr& user = *cal->UserCal;
        const int a = ReflectionChannel();
        const std::int32_t method =
            CalMethodFromMarks(user.IsNewlyMeasured(kCalShort, a), user.IsNewlyMeasured(kCalOpen, a),
                               user.IsNewlyMeasured(kCalLoad, a));
        // Nothing marked, or a Load alone: nothing to compute, and the marks stay. Standards that cannot
        // be told apart are refused: the dialog stays open and says why. The refusal is shown here rather
        // than thrown out of the button's press, because Qt's event delivery does not unwind cleanly.
        if (method != kMethodNone) {
            try {
                user.ComputeErrorTerms(a, TransmissionChannel(), method);
            } catch (const ECalibrationRefused& e) {
                // Without a ReportError handler the refusal is rethrown. With one, the message is
                // shown and the dialog stays open.
                if (!ReportError)
                    throw;
                ReportError(e.what());
                return;
            }
        }
    }
    // Also reached with no calibrator or nothing marked: the dialog closes with result 1 without
    // computing anything.
    done(1);
}

void TCalibrationFrm::CancelCalibration() {
    // The measured standards stay in the set, but no longer count for an Apply.
    if (TCalibratorModule* cal = CalibratorModule; cal != nullptr && cal->UserCal)
        cal->UserCal->ClearNewMarks();
    // Closes with result 2, apart from Apply's 1.
    done(2);
}

} // namespace zorvat
