#include "dialogs/CalDialogUnit.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <exception>

namespace zorvat {

namespace {

QRect Row(int k, int s, int h, int width) {
    return QRect(s, k * h + (k + 1) * s, width - 2 * s, h);
}

// The indicator inside the right end of a button row.
QRect Mark(const QRect& row, int s, int h, int th, int width) {
    const int m = (h - th) / 2;
    return QRect(width - s - m - th, row.top() + m, th, th);
}

// The reflection channel (receiver A) and the transmission channel (receiver B) of the calibration.
int ReflectionChannel() {
    return Device != nullptr ? Device->SlotA : kSlotA;
}

int TransmissionChannel() {
    return Device != nullptr ? Device->SlotB : kSlotB;
}

std::string Caption(const char* english) {
    return " " + Translate(english);
}

} // namespace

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
    const int width = 2 * s + w30;
    g.Form = QSize(width, 8 * s + 7 * h);
    g.Title = Row(0, s, h, width);
    g.Correction = Row(1, s, h, width);
    g.CalKit = Row(2, s, h, width);
    g.Open = Row(3, s, h, width);
    g.Short = Row(4, s, h, width);
    g.Load = Row(5, s, h, width);
    const QRect last = Row(6, s, h, width);
    const int b = (width - 3 * s) / 2;
    g.Cancel = QRect(s, last.top(), b, h);
    g.Apply = QRect(2 * s + b, last.top(), b, h);
    g.OpenMark = Mark(g.Open, s, h, th, width);
    g.ShortMark = Mark(g.Short, s, h, th, width);
    g.LoadMark = Mark(g.Load, s, h, th, width);
    return g;
}

// ---- The dialog ----

TCalibrationFrm::TCalibrationFrm(QWidget* owner, TStatusSlot calStatus)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), CalStatus(std::move(calStatus)) {
    setObjectName("CalibrationFrm");
    // Both hooks first: every change from here on reaches this dialog.
    if (CalKitsModule != nullptr) {
        SavedKitsOnChange = std::move(CalKitsModule->OnChange);
        CalKitsModule->OnChange = [this](TObject*) { UpdateValues(); };
    }
    if (CalStatus.Get)
        SavedCalStatus = CalStatus.Get();
    if (CalStatus.Set)
        CalStatus.Set([this] { UpdateValues(); });
    Hooked = true;

    TopPanel = new QLabel(QString::fromStdString(Translate("Calibration")), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(CurrentViewProperties().TopPanelColor));
    TopPanel->setPalette(palette);
    TopPanel->installEventFilter(this);

    pnCorrection = MakeDialogPanel(this, "pnCorrection", Caption("Correction"), false);
    pnCorrectionValue = MakeDialogPanel(this, "pnCorrectionValue", "", true);
    pnCalKit = MakeDialogPanel(this, "pnCalKit", Caption("Calibration Kit"), false);
    pnCalKitValue = MakeDialogPanel(this, "pnCalKitValue", "", true);
    for (QLabel* panel : {pnCorrection, pnCorrectionValue, pnCalKit, pnCalKitValue})
        panel->installEventFilter(this);

    auto button = [this](const char* name, const std::string& caption, std::function<void()> action) {
        TLbButton* b = MakeDialogButton(this, caption);
        b->setObjectName(name);
        b->OnMouseDown = [action = std::move(action)](TLbButton* pressed, Qt::MouseButton) {
            if (pressed->IsEnabledButton())
                action();
        };
        return b;
    };
    auto standard = [&](const char* name, const char* caption, int s) {
        TLbButton* b = button(name, Caption(caption), [this, s] { MeasureStandard(s); });
        b->Alignment = Qt::AlignLeft;
        b->Layout = TLbButtonLayout::blGlyphRight;
        return b;
    };
    btOpen = standard("btOpen", "Open", kCalOpen);
    btShort = standard("btShort", "Short", kCalShort);
    btLoad = standard("btLoad", "Load", kCalLoad);
    btCancel = button("btCancel", Translate("Cancel"), [this] { CancelCalibration(); });
    btApply = button("btApply", Translate("Apply"), [this] { ApplyCalibration(); });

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

    LayoutControls();
    UpdateValues();
}

TCalibrationFrm::~TCalibrationFrm() {
    Restore();
}

void TCalibrationFrm::Restore() {
    if (!Hooked)
        return;
    Hooked = false;
    if (CalKitsModule != nullptr)
        CalKitsModule->OnChange = std::move(SavedKitsOnChange);
    if (CalStatus.Set)
        CalStatus.Set(std::move(SavedCalStatus));
}

TLbButton* TCalibrationFrm::GetButton(const char* name) const {
    return findChild<TLbButton*>(QString::fromUtf8(name));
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
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

void TCalibrationFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    const QFont font = ApplyButtonFont(*this);
    const QFontMetrics fm(font);
    const TCalibrationGeometry g =
        CalibrationGeometry(vp.Spacing, vp.FieldHeight, fm.horizontalAdvance(QString(30, QChar('H'))),
                            fm.boundingRect(QChar('H')).height());
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    LayoutCaptionValuePanels(*pnCorrection, *pnCorrectionValue, g.Correction.left(), g.Correction.top(),
                             g.Correction.left() + g.Correction.width(),
                             g.Correction.top() + g.Correction.height());
    LayoutCaptionValuePanels(*pnCalKit, *pnCalKitValue, g.CalKit.left(), g.CalKit.top(),
                             g.CalKit.left() + g.CalKit.width(), g.CalKit.top() + g.CalKit.height());
    btOpen->setGeometry(g.Open);
    btShort->setGeometry(g.Short);
    btLoad->setGeometry(g.Load);
    btCancel->setGeometry(g.Cancel);
    btApply->setGeometry(g.Apply);
    pnOpen->setGeometry(g.OpenMark);
    pnShort->setGeometry(g.ShortMark);
    pnLoad->setGeometry(g.LoadMark);
    for (QFrame* mark : {pnOpen, pnShort, pnLoad})
        mark->raise();
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
}

void TCalibrationFrm::UpdateValues() {
    const TCalibratorModule* cal = CalibratorModule;
    pnCorrectionValue->setText(
        QString::fromStdString(" " + OnOffText(cal != nullptr && !cal->UserCorrectionOff)));
    std::string kit;
    if (CalKitsModule != nullptr && CalKitsModule->GetKits() != nullptr) {
        const TCalKits& kits = *CalKitsModule->GetKits();
        const std::int32_t i = kits.GetSelectedIndex();
        if (i >= 0 && i < kits.GetCount())
            kit = kits.GetKit(i)->GetName();
    }
    pnCalKitValue->setText(QString::fromStdString(" " + kit));
    const int a = ReflectionChannel();
    for (int s : {kCalShort, kCalOpen, kCalLoad}) {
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
    if (cal == nullptr || Measuring)
        return;
    QPointer<TCalibrationFrm> self(this);
    Measuring = true;
    HideForChild();
    bool started = false;
    try {
        // The sweep runs behind the calibrator's wait window; its end may come before the call returns.
        started = cal->MeasureStandard(standard, -1, false, [self](int) {
            if (self)
                self->MeasureDone();
        });
    } catch (...) {
        if (self)
            self->MeasureDone();
        throw;
    }
    // Another calibration sweep runs: no end will ever come for this one.
    if (!started && self)
        MeasureDone();
}

void TCalibrationFrm::MeasureDone() {
    if (!Measuring)
        return;
    Measuring = false;
    ShowAfterChild();
    UpdateValues();
}

void TCalibrationFrm::ToggleCorrection() {
    if (TCalibratorModule* cal = CalibratorModule)
        cal->SetUserCorrectionOff(!cal->UserCorrectionOff);
    UpdateValues();
}

void TCalibrationFrm::ChooseKit() {
    QPointer<TCalibrationFrm> self(this);
    HideForChild();
    TPickListRequest request;
    request.Kind = TPickListKind::CalKit;
    request.Modal = true;
    try {
        Popups().OpenPickList(request);
    } catch (...) {
        if (self)
            ShowAfterChild();
        throw;
    }
    if (!self)
        return;
    ShowAfterChild();
    UpdateValues();
}

void TCalibrationFrm::ApplyCalibration() {
    if (TCalibratorModule* cal = CalibratorModule; cal != nullptr && cal->UserCal) {
        TCalibr& user = *cal->UserCal;
        const int a = ReflectionChannel();
        const std::int32_t method = CalMethodFromMarks(user.IsNewlyMeasured(kCalShort, a),
                                                       user.IsNewlyMeasured(kCalOpen, a),
                                                       user.IsNewlyMeasured(kCalLoad, a));
        // Nothing marked, or a Load alone: nothing to compute, and the marks stay.
        if (method != kMethodNone)
            user.ComputeErrorTerms(a, TransmissionChannel(), method);
    }
    Restore();
    done(1);
}

void TCalibrationFrm::CancelCalibration() {
    // The measured standards stay in the set, but no longer count for an Apply.
    if (TCalibratorModule* cal = CalibratorModule; cal != nullptr && cal->UserCal)
        cal->UserCal->ClearNewMarks();
    Restore();
    done(2);
}

void TCalibrationFrm::EscapeButtonClick() {
    Restore();
    done(2);
}

void TCalibrationFrm::HideForChild() {
    KeepModalLoop = true;
    hide();
    KeepModalLoop = false;
}

void TCalibrationFrm::ShowAfterChild() {
    show();
    raise();
    activateWindow();
}

void TCalibrationFrm::setVisible(bool visible) {
    // QDialog ends its modal loop when hidden; a dialog hidden for a child window must come back to it.
    if (!visible && KeepModalLoop) {
        QWidget::setVisible(false);
        return;
    }
    QDialog::setVisible(visible);
}

void TCalibrationFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        EscapeButtonClick();
        return;
    }
    event->ignore();
}

void TCalibrationFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

bool TCalibrationFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    if (watched == pnCorrection || watched == pnCorrectionValue) {
        if (type == QEvent::MouseButtonPress)
            ToggleCorrection();
        return true;
    }
    if (watched == pnCalKit || watched == pnCalKitValue) {
        if (type == QEvent::MouseButtonPress)
            ChooseKit();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
