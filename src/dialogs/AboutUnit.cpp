/*
 * The about box pairs caption labels with value labels in five rows, under a title and above Ok.
 * UpdateValues fills the title and values once, on its first call. ArrangeControls then puts the
 * title, the five pairs and Ok in seven rows.
 */
#include "dialogs/AboutUnit.h"

#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "dialogs/ServiceHooks.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"

#include <QLabel>

namespace zorvat {

namespace {

bool InstrumentConnected() {
    // A missing scanner module or scanner counts as not connected.
    const ScannerControl* scanner = ScannerModule != nullptr ? ScannerModule->GetScanner() : nullptr;
    return scanner != nullptr && scanner->IsConnected();
}

} // namespace

TAboutFrm::TAboutFrm(QWidget* owner) : TDialogBase(owner, "AboutFrm", "", false) {
    const char* names[5][2] = {{"pnSoftware", "pnSoftwareValue"},
                               {"pnHardware", "pnHardwareValue"},
                               {"pnSerial", "pnSerialValue"},
                               {"pnWWW", "pnWWWValue"},
                               {"pnEmail", "pnEmailValue"}};
    const char* captions[3] = {"Software Version", "Hardware Version", "Serial Number"};
    for (int i = 0; i < 5; ++i) {
        // The first three captions come from the caption table. The web and mail rows get fixed
        // captions that start with a space.
        pnCaption[i] = i < 3 ? AddCaption(names[i][0], captions[i])
                             : MakeDialogPanel(this, names[i][0], i == 3 ? " WWW" : " e-mail", false);
        pnValue[i] = AddValue(names[i][1]);
    }
    // Ok gives 2: the opener reads no result.
    btOk = AddButton("btOk", "Ok", [this] { done(2); });
    btOk->SetDefault(true);
    Init();
}

void TAboutFrm::UpdateValues() {
    // After the first call the box keeps what it showed, even if it is opened again.
    if (Shown)
        return;
    Shown = true;
    TopPanel->setText(Device != nullptr ? QString::fromStdString(Device->GetProductTitle()) : QString());
    const bool connected = InstrumentConnected();
    ShowValue(pnValue[0], Device != nullptr ? Device->GetHardwareVersion() : "");
    // Without an instrument the two fields stay empty, without the separator blank.
    pnValue[1]->clear();
    pnValue[2]->clear();
    // Each of these fields needs both a connected instrument and its own source; without either,
    // the field stays cleared.
    if (connected && Device != nullptr)
        ShowValue(pnValue[1], Device->GetFirmwareVersion());
    if (connected && CalibratorModule != nullptr)
        ShowValue(pnValue[2], SerialNumberText(CalibratorModule->SerialNumber));
    ShowValue(pnValue[3], kAboutWebLine);
    ShowValue(pnValue[4], kAboutMailLine);
}

void TAboutFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Seven rows are needed: the title, five caption/value pairs and Ok.
    setFixedSize(rows.Width, rows.Height(7));
    TopPanel->setGeometry(rows.Row(0));
    for (int i = 0; i < 5; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(i + 1));
    btOk->setGeometry(rows.Row(6));
    ApplyDialogMask(*this);
}

} // namespace zorvat
