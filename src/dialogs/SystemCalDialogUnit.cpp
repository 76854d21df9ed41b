/*
 * Runs the system calibration dialog in a service form or a factory form, chosen by Factory; the
 * factory form has no serial row and no EEPROM buttons. Each standard button sweeps one
 * calibration standard through the calibrator, and its indicator turns to the marked colour once
 * that standard is newly measured on receiver A. Apply turns the three marks into a method and
 * computes the error terms; the factory form also writes the EEPROM. Measuring stays set from a
 * sweep's start until MeasureDone, which the end callback, a throw or a refused start calls. The
 * kits and calibration status hooks refresh the rows and are dropped by Close before done.
 */
#include "dialogs/SystemCalDialogUnit.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "dialogs/CalDialogUnit.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <charconv>
#include <cmath>

namespace zorvat {

namespace {

// The reflection channel (receiver A) and the transmission channel (receiver B).
int ReceiverA() {
    // The device's slot numbers, or the default constants when there is no device.
    return Device != nullptr ? Device->SlotA : kSlotA;
}

int ReceiverB() {
    return Device != nullptr ? Device->SlotB : kSlotB;
}

TCalKits* Kits() {
    return CalKitsModule != nullptr ? CalKitsModule->GetKits() : nullptr;
}

std::string SelectedKitLabel() {
    TCalKits* kits = Kits();
    // Empty without a kits module or with an empty kit list.
    return kits != nullptr && kits->GetCount() > 0 ? kits->GetSelectedKit()->GetName() : std::string();
}

// Fixed-point text with the given decimals, or empty if it does not fit the 64-character buffer;
// for example Fixed(23.456, 2) gives "23.46".
std::string Fixed(double value, int decimals) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

} // namespace

std::string EepromInfoText(const std::string& date, double temperature, int version, bool oneDecimal) {
    // In the two-decimal case a trailing zero goes: 23.40 gives "23.4" and 23.45 stays "23.45".
    // Only one zero is removed, so 23.00 gives "23.0". UpdateValues passes Factory here, so the
    // factory form always shows one decimal.
    std::string t = Fixed(temperature, oneDecimal ? 1 : 2);
    // "#0.0#": the second decimal only when it is not zero.
    if (!oneDecimal && t.size() > 1 && t.back() == '0')
        t.pop_back();
    return date + " " + t +
           "\xC2\xB0"
           "C ver." +
           std::to_string(version);
}

std::int64_t TypedSerialNumber(double typed) {
    // NaN gives 0.
    if (std::isnan(typed))
        return 0;
    // The clamp keeps the cast within the int64 range (about ±9.22e18), and trunc drops the
    // fraction toward zero: 1234.9 gives 1234, and -1.5 gives -1.
    return static_cast<std::int64_t>(std::trunc(std::clamp(typed, -9.0e18, 9.0e18)));
}

TSystemCalFrm::TSystemCalFrm(QWidget* owner, TServiceHooks hooks)
    : TSystemCalFrm(owner, std::move(hooks), false) {}

TSystemCalFrm::TSystemCalFrm(QWidget* owner, TServiceHooks hooks, bool factory)
    : TDialogBase(owner, factory ? "FactoryCalFrm" : "SystemCalFrm", "System Calibration", true),
      Factory(factory), Hooks(std::move(hooks)) {
    // The kits hook is set only if the module exists when the dialog is built.
    if (CalKitsModule != nullptr)
        KitsHook.emplace(CalKitsModule->OnChange, [self = QPointer<TSystemCalFrm>(this)](TObject*) {
            if (self)
                self->KitsChanged();
        });
    CalStatus.emplace(Hooks.CalStatus, [self = QPointer<TSystemCalFrm>(this)] {
        if (self)
            self->UpdateValues();
    });
    pnInfo = AddCaption("pnInfo", "EEPROM Info");
    pnInfoValue = AddValue("pnInfoValue");
    // In the factory form pnSerial and pnSerialValue stay null; UpdateValues and ArrangeControls
    // check Factory or the pointer.
    if (!Factory) {
        pnSerial = AddCaption("pnSerial", "Serial No");
        pnSerialValue = AddValue("pnSerialValue");
        for (QLabel* panel : {pnSerial, pnSerialValue})
            OnPress(panel, [this] { EditSerialNumber(); });
    }
    pnCalKit = AddCaption("pnCalKit", "Calibration Kit");
    pnCalKitValue = AddValue("pnCalKitValue");
    pnPower = AddCaption("pnPower", "Output Power");
    pnPowerValue = AddValue("pnPowerValue");
    for (QLabel* panel : {pnCalKit, pnCalKitValue})
        OnPress(panel, [this] { PickKit(); });
    for (QLabel* panel : {pnPower, pnPowerValue})
        OnPress(panel, [this] { ToggleOutputPower(); });
    // Each standard button gets a sunken child frame as its indicator; UpdateValues sets its
    // colour and ArrangeControls its place.
    auto standard = [this](const char* name, const char* caption, int s, QFrame*& mark,
                           const char* markName) {
        TLbButton* b = AddButton(name, " " + Translate(caption), [this, s] { MeasureStandard(s); });
        b->Alignment = Qt::AlignLeft;
        b->Layout = TLbButtonLayout::blGlyphRight;
        mark = new QFrame(b);
        mark->setObjectName(markName);
        mark->setFrameShape(QFrame::Panel);
        mark->setFrameShadow(QFrame::Sunken);
        mark->setAutoFillBackground(true);
        return b;
    };
    btOpen = standard("btOpen", "Open", kCalOpen, pnOpen, "pnOpen");
    btShort = standard("btShort", "Short", kCalShort, pnShort, "pnShort");
    btLoad = standard("btLoad", "Load", kCalLoad, pnLoad, "pnLoad");
    btApply = AddButton("btApply", "Apply", [this] { ApplyCalibration(); });
    btCancel = AddButton("btCancel", "Cancel", [this] { CancelCalibration(); });
    if (!Factory) {
        btSaveEEPROM = AddButton("btSaveEEPROM", "Save to EEPROM", [this] { SaveToEeprom(); });
        btLoadEEPROM = AddButton("btLoadEEPROM", "Load from EEPROM", [this] { LoadFromEeprom(); });
    }
    btOk = AddButton("btOk", "Ok", [this] { Ok(); });
    btOk->SetDefault(true);
    EscapeButton->OnClick = [this](TLbButton*) { Escape(); };
    Init();
}

TSystemCalFrm::~TSystemCalFrm() = default;

void TSystemCalFrm::KitsChanged() {
    // Without the separator: the next refresh puts it back.
    pnCalKitValue->setText(QString::fromStdString(SelectedKitLabel()));
}

TColor TSystemCalFrm::IndicatorColor(int standard) const {
    TCalibratorModule* cal = CalibratorModule;
    // Marked only when the system set holds a new measurement of this standard on receiver A.
    const bool marked = cal != nullptr && cal->SystemCalibration().IsNewlyMeasured(standard, ReceiverA());
    return marked ? kSystemCalMarked : kSystemCalUnmarked;
}

void TSystemCalFrm::UpdateValues() {
    const TCalibratorModule* cal = CalibratorModule;
    ShowValue(pnInfoValue, cal != nullptr
                               ? EepromInfoText(cal->CalDateText, cal->Temperature, cal->CalVersion, Factory)
                               : "");
    if (pnSerialValue != nullptr)
        ShowValue(pnSerialValue, cal != nullptr ? SerialNumberText(cal->SerialNumber) : "");
    ShowValue(pnCalKitValue, SelectedKitLabel());
    const bool low = ScannerModule != nullptr && ScannerModule->Attenuator20dB;
    ShowValue(pnPowerValue, Translate(low ? "Low" : "High"));
    const std::pair<QFrame*, int> marks[] = {{pnShort, kCalShort}, {pnOpen, kCalOpen}, {pnLoad, kCalLoad}};
    for (const auto& [mark, s] : marks) {
        QPalette palette = mark->palette();
        palette.setColor(QPalette::Window, ToQColor(IndicatorColor(s)));
        mark->setPalette(palette);
    }
}

void TSystemCalFrm::MeasureStandard(int standard) {
    TCalibratorModule* cal = CalibratorModule;
    // A press while a sweep runs is ignored.
    if (cal == nullptr || Measuring)
        return;
    QPointer<TSystemCalFrm> self(this);
    Measuring = true;
    // Concealed for the sweep; MeasureDone reveals it again.
    Conceal();
    bool started = false;
    try {
        cal->SetCalVersion(2);
        // Swept without the system correction into the set of the level in use, behind the wait window;
        // the end may come before the call returns.
        started = cal->MeasureStandard(standard, -1, true, [self](int) {
            if (self)
                self->MeasureDone();
        });
    } catch (...) {
        // On a throw the dialog is restored before the exception goes on to the caller.
        if (self)
            self->MeasureDone();
        throw;
    }
    // Refused (another calibration sweep runs): no end will come for this one.
    if (!started && self)
        MeasureDone();
}

void TSystemCalFrm::MeasureDone() {
    // The guard makes a second call harmless, such as an end callback after the refusal path has
    // already run.
    if (!Measuring)
        return;
    Measuring = false;
    Reveal();
    UpdateValues();
}

void TSystemCalFrm::ApplyCalibration() {
    if (TCalibratorModule* cal = CalibratorModule) {
        TCalibr& set = cal->SystemCalibration();
        const int a = ReceiverA();
        const std::int32_t method =
            CalMethodFromMarks(set.IsNewlyMeasured(kCalShort, a), set.IsNewlyMeasured(kCalOpen, a),
                               set.IsNewlyMeasured(kCalLoad, a));
        // With no usable combination of marks nothing is computed, and the marks stay for another
        // try.
        if (method != kMethodNone) {
            set.ComputeErrorTerms(a, ReceiverB(), method);
            // The factory form writes the EEPROM right after computing.
            if (Factory)
                TransferEeprom(true);
        }
    }
    UpdateValues();
}

void TSystemCalFrm::CancelCalibration() {
    if (TCalibratorModule* cal = CalibratorModule)
        cal->SystemCalibration().ClearNewMarks();
    UpdateValues();
}

void TSystemCalFrm::ToggleOutputPower() {
    if (ScannerModule != nullptr)
        ScannerModule->SetAttenuator(!ScannerModule->Attenuator20dB);
    UpdateValues();
}

void TSystemCalFrm::PickKit() {
    OpenPickList(TPickListKind::CalKit);
}

void TSystemCalFrm::EditSerialNumber() {
    // The dialog is raised only when OpenKeypad returns true, but refreshed either way.
    if (OpenKeypad(
            kPlainUnits, 0,
            [] {
                return CalibratorModule != nullptr ? static_cast<double>(CalibratorModule->SerialNumber)
                                                   : 0.0;
            },
            [](double typed) {
                // The calibrator keeps it within 99999999.
                if (TCalibratorModule* cal = CalibratorModule)
                    cal->SetSerialNumber(TypedSerialNumber(typed));
            }))
        BringToFront();
    UpdateValues();
}

void TSystemCalFrm::TransferEeprom(bool writing) {
    TCalibratorModule* cal = CalibratorModule;
    // One transfer at a time: a second one would be refused at once and restart the sweep under the first.
    if (cal == nullptr || cal->EepromBusy)
        return;
    // The sweep is stopped before the transfer; done starts it again.
    if (ScannerModule != nullptr)
        ScannerModule->Stop();
    QPointer<TSystemCalFrm> self(this);
    // The transfer runs on and reports its own outcome; the sweep starts again when it has ended, also
    // when this dialog has gone meanwhile.
    auto done = [self, writing](TEepromStatus) {
        // Captures no this, so the rest of it still runs after the dialog is gone. After a read
        // the scan list is rebuilt.
        if (!writing)
            if (TScanner* scanner = GetScanner())
                scanner->RebuildScanList();
        if (ScannerModule != nullptr)
            ScannerModule->Start(0);
        if (self)
            self->UpdateValues();
    };
    if (writing)
        cal->WriteEeprom(done);
    else
        cal->ReadEeprom(done);
}

void TSystemCalFrm::SaveToEeprom() {
    const std::string question =
        "EEPROM contain a Factory Calibration or Calibration Header.\n\rRewrite anyway?";
    // With no Ask hook, or a no answer, nothing is written.
    if (!Hooks.Ask || !Hooks.Ask(question))
        return;
    TransferEeprom(true);
    UpdateValues();
}

void TSystemCalFrm::LoadFromEeprom() {
    TransferEeprom(false);
    UpdateValues();
}

void TSystemCalFrm::Close(int result) {
    KitsHook.reset();
    // Both hooks are dropped before done, so no change notice reaches a closed dialog.
    CalStatus.reset();
    done(result);
}

void TSystemCalFrm::Ok() {
    Close(1);
}

void TSystemCalFrm::Escape() {
    Close(2);
}

void TSystemCalFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Factory: title, info, kit, power, three standards, Apply/Cancel and Ok make 9 rows; the
    // serial row and the EEPROM button row add 2 for 11.
    const int n = Factory ? 9 : 11;
    setFixedSize(rows.Width, rows.Height(n));
    int k = 0;
    TopPanel->setGeometry(rows.Row(k++));
    PlacePair(*pnInfo, *pnInfoValue, rows.Row(k++));
    if (!Factory)
        PlacePair(*pnSerial, *pnSerialValue, rows.Row(k++));
    PlacePair(*pnCalKit, *pnCalKitValue, rows.Row(k++));
    PlacePair(*pnPower, *pnPowerValue, rows.Row(k++));
    const int h = QFontMetrics(font()).height();
    // Half the spare height, so the h-by-h indicator sits vertically centred in the field.
    const int m = (rows.FieldHeight - h) / 2;
    for (auto [button, mark] :
         {std::pair{btOpen, pnOpen}, std::pair{btShort, pnShort}, std::pair{btLoad, pnLoad}}) {
        // k moves on one row per standard.
        const QRect row = rows.Row(k++);
        button->setGeometry(row);
        // Inside the right end of the button (the form's coordinates less the button's place).
        mark->setGeometry(rows.Width - rows.Spacing - m - h - row.left(), m, h, h);
    }
    btApply->setGeometry(rows.Left(k));
    btCancel->setGeometry(rows.Right(k++));
    if (!Factory) {
        btSaveEEPROM->setGeometry(rows.Left(k));
        btLoadEEPROM->setGeometry(rows.Right(k++));
    }
    btOk->setGeometry(rows.Row(k));
    ApplyDialogMask(*this);
}

} // namespace zorvat
