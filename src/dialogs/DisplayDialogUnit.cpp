/*
 * Builds six caption/value rows from the name and caption tables and wires each row to its member
 * action through a pointer-to-member. Font size and line width are typed on the keypad; the other
 * four rows flip one setting. Every action looks up the global view properties again, or the
 * active channel's view for the caption row, and changes nothing when the lookup is null. It then
 * rereads the fields through UpdateValues. A font size change and Preset also re-lay-out the form,
 * because the row metrics come from the button font.
 */
#include "dialogs/DisplayDialogUnit.h"

#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "model/RangeViewFrame.h"

#include <QLabel>
#include <QPointer>

namespace zorvat {

namespace {

// Returns the global ViewProperties pointer, which may be null; the closures call this at every
// use rather than keeping the pointer.
TViewProperties* Props() {
    return ViewProperties;
}

// Row i of this table goes with kCaptions[i], with actions[i] in the constructor and with
// pnValue[i] in UpdateValues, so the orders must stay aligned.
constexpr const char* kNames[6][2] = {
    {"pnFontSize", "pnFontSizeValue"},
    {"pnLineWidth", "pnLineWidthValue"},
    {"pnLabel", "pnLabelValue"},
    {"pnFullScreen", "pnFullScreenValue"},
    {"pnInvertColor", "pnInvertColorValue"},
    {"pnDigKeyboard", "pnDigKeyboardValue"},
};
constexpr const char* kCaptions[6] = {"Font Size",   "Line Width",    "Caption",
                                      "Full Screen", "Inverse Color", "Digital Keyboard"};

} // namespace

TDisplayFrm::TDisplayFrm(QWidget* owner) : TDialogBase(owner, "DisplayFrm", "Display", true) {
    using Action = void (TDisplayFrm::*)();
    const Action actions[6] = {&TDisplayFrm::EditFontSize,       &TDisplayFrm::EditLineWidth,
                               &TDisplayFrm::ToggleCaption,      &TDisplayFrm::ToggleFullScreen,
                               &TDisplayFrm::ToggleInverseColor, &TDisplayFrm::SwitchDigitalKeyboardOn};
    // Rows 0 and 1 open the keypad; a press on their caption does nothing.
    for (int i = 0; i < 6; ++i) {
        pnCaption[i] = AddCaption(kNames[i][0], kCaptions[i]);
        pnValue[i] = AddValue(kNames[i][1]);
        const Action action = actions[i];
        // The keypad rows react on their value field only; the switches on both panels.
        if (i >= 2)
            OnPress(pnCaption[i], [this, action] { (this->*action)(); });
        OnPress(pnValue[i], [this, action] { (this->*action)(); });
    }
    btPreset = AddButton("btPreset", "Preset", [this] { Preset(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    // Init must come last, because UpdateValues and ArrangeControls use every panel and button
    // built above.
    Init();
}

void TDisplayFrm::EditFontSize() {
    OpenKeypad(
        kPlainUnits, 0, [] { return Props() != nullptr ? static_cast<double>(Props()->GetFontSize()) : 0.0; },
        [this](double value) { SetFontSize(value); });
}

void TDisplayFrm::SetFontSize(double value) {
    TViewProperties* vp = Props();
    // Truncation drops the fraction, so a chart font of 12 with 12.9 typed gives 12 and returns at
    // once, with no re-layout and no move.
    const std::int32_t n = Truncated(value);
    if (vp == nullptr || n == vp->GetFontSize())
        return;
    vp->SetFontSize(n);
    // Both fonts take n before ArrangeControls, whose ApplyMetrics reads the button font. The
    // form's size changes, so Recentre comes after the arrangement.
    vp->SetButtonFontSize(n);
    UpdateValues();
    ArrangeControls();
    Recentre();
}

void TDisplayFrm::Recentre() {
    // Without a parent widget the dialog stays where it is.
    const QWidget* owner = parentWidget();
    if (owner == nullptr)
        return;
    // The owner's centre in screen coordinates. With a centre at (640, 400), a 300 x 200 form
    // moves to (490, 300).
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void TDisplayFrm::EditLineWidth() {
    // The getter gives 0 when the properties are gone.
    OpenKeypad(
        kPlainUnits, 0, [] { return Props() != nullptr ? Props()->GetDataWidth() : 0.0; },
        [](double value) {
            // Truncated: 2.9 draws 2 pixels wide; the properties keep it within 1..4.
            if (TViewProperties* vp = Props())
                vp->SetDataWidth(Truncated(value));
        });
}

void TDisplayFrm::ToggleCaption() {
    // The caption setting belongs to the channel at ViewIndex, looked up now; when that channel is
    // gone, nothing toggles but the fields still refresh.
    if (TRangeView* view = View())
        view->SetShowCaption(!view->GetShowCaption());
    BringToFront();
    UpdateValues();
}

void TDisplayFrm::ToggleFullScreen() {
    if (TViewProperties* vp = Props())
        vp->SetFullScreen(!vp->FullScreen);
    BringToFront();
    UpdateValues();
}

void TDisplayFrm::ToggleInverseColor() {
    if (TViewProperties* vp = Props())
        vp->SetInverseColor(!vp->InverseColor);
    BringToFront();
    UpdateValues();
}

void TDisplayFrm::SwitchDigitalKeyboardOn() {
    // Never off from here: without the keypad no number of any dialog could be typed any more.
    if (TViewProperties* vp = Props())
        vp->SetUseDigitalPanel(true);
    BringToFront();
    UpdateValues();
}

void TDisplayFrm::Preset() {
    // SetDefaults can change the font size, so the form is arranged again after the fields are
    // refilled.
    if (TViewProperties* vp = Props())
        vp->SetDefaults();
    UpdateValues();
    ArrangeControls();
}

void TDisplayFrm::UpdateValues() {
    // A missing source shows an empty field rather than a stale value.
    const TViewProperties* vp = Props();
    const TRangeView* view = View();
    ShowValue(pnValue[0], vp != nullptr ? std::to_string(vp->GetFontSize()) : "");
    ShowValue(pnValue[1], vp != nullptr ? FormatGeneral(vp->GetDataWidth(), 15) : "");
    ShowValue(pnValue[2], view != nullptr ? OnOffText(view->GetShowCaption()) : "");
    ShowValue(pnValue[3], vp != nullptr ? OnOffText(vp->FullScreen) : "");
    ShowValue(pnValue[4], vp != nullptr ? OnOffText(vp->InverseColor) : "");
    ShowValue(pnValue[5], vp != nullptr ? OnOffText(vp->UseDigitalPanel) : "");
}

void TDisplayFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // The height holds eight rows: the title, six caption/value pairs and the button row. With S =
    // 6 and F = 20 that is 9 x 6 + 8 x 20 = 214.
    setFixedSize(rows.Width, rows.Height(8));
    TopPanel->setGeometry(rows.Row(0));
    for (int i = 0; i < 6; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(i + 1));
    btPreset->setGeometry(rows.Left(7));
    btOk->setGeometry(rows.Right(7));
    ApplyDialogMask(*this);
}

} // namespace zorvat
