/*
 * Shows the frequency-offset state of the active channel's range and edits it, along with the
 * multiplier, divider and offset of each port. The constructor wires presses on the state row to
 * ToggleState and each value panel to EditField with its row index. A field index splits into a
 * port and a kind through PortOf and KindOf. Every press, keypad read, keypad write and refresh
 * looks up the range again through ActiveRange. UpdateValues rebuilds all seven texts and leaves
 * them empty while no range exists.
 */
#include "dialogs/FreqOffsetDialogUnit.h"

#include "controls/LbButton.h"
#include "model/MainServices.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QLabel>

namespace zorvat {

namespace {

// The active channel's range now (null without a main window).
TRange* ActiveRange() {
    TRangeView* view = MainServices != nullptr ? MainServices->GetActiveView() : nullptr;
    return view != nullptr ? view->GetRange() : nullptr;
}

// Fields 0..2 are the Tx side (port 0) and 3..5 the Rx side (port 1); for example DivRx = 4 gives
// port 1.
int PortOf(TFreqOffsetFrm::TField field) {
    return static_cast<int>(field) < 3 ? 0 : 1;
}

int KindOf(TFreqOffsetFrm::TField field) {
    // The position within the three-field group: DivRx = 4 gives 4 % 3 = 1, the divider.
    return static_cast<int>(field) % 3; // 0 multiplier, 1 divider, 2 offset
}

} // namespace

TFreqOffsetFrm::TFreqOffsetFrm(QWidget* owner)
    : TDialogBase(owner, "FreqOffsetFrm", "Frequency Offset", true) {
    pnFOMState = AddCaption("pnFOMState", "Enable FOM");
    pnFOMStateValue = AddValue("pnFOMStateValue");
    for (QLabel* panel : {pnFOMState, pnFOMStateValue})
        OnPress(panel, [this] { ToggleState(); });
    const char* names[6][2] = {{"pnMultTx", "pnMultTxValue"},     {"pnDivTx", "pnDivTxValue"},
                               {"pnOffsetTx", "pnOffsetTxValue"}, {"pnMultRx", "pnMultRxValue"},
                               {"pnDivRx", "pnDivRxValue"},       {"pnOffsetRx", "pnOffsetRxValue"}};
    const char* captions[6] = {"Multiplier (Tx)", "Divider (Tx)", "Offset (Tx)",
                               "Multiplier (Rx)", "Divider (Rx)", "Offset (Rx)"};
    // The loop index is also the TField value, so the panel rows must stay in the enum's order for
    // each press to edit its own field.
    for (int i = 0; i < 6; ++i) {
        pnCaption[i] = AddCaption(names[i][0], captions[i]);
        pnValue[i] = AddValue(names[i][1]);
        OnPress(pnValue[i], [this, i] { EditField(static_cast<TField>(i)); });
    }
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    // Runs only after every panel and the Ok button have been created.
    Init();
}

void TFreqOffsetFrm::ToggleState() {
    // Switching on also turns the channel's fixture simulation off (the range does that).
    if (TRange* range = ActiveRange())
        range->SetFOMState(!range->GetFOMState());
    UpdateValues();
}

void TFreqOffsetFrm::EditField(TField field) {
    const int port = PortOf(field);
    const int kind = KindOf(field);
    // Every number is typed without a unit; the offset in MHz, as the range keeps it.
    OpenKeypad(
        kPlainUnits, 0,
        [port, kind] {
            // Without a range the keypad starts from 0.
            const TRange* r = ActiveRange();
            if (r == nullptr)
                return 0.0;
            // Multiplier and divider are integers in the range and are widened to double for the
            // keypad.
            return kind == 0   ? static_cast<double>(r->GetFOMMultiplier(port))
                   : kind == 1 ? static_cast<double>(r->GetFOMDivider(port))
                               : r->GetFOMOffset(port);
        },
        [port, kind](double typed) {
            // Typed values are dropped if the range disappeared while the keypad was open.
            TRange* r = ActiveRange();
            if (r == nullptr)
                return;
            // The range clamps: multiplier -1000..1000, divider 1..1000, offset to its frequency limits.
            if (kind == 0)
                r->SetFOMMultiplier(port, Truncated(typed));
            else if (kind == 1)
                r->SetFOMDivider(port, Truncated(typed));
            else
                r->SetFOMOffset(port, typed);
        });
}

void TFreqOffsetFrm::UpdateValues() {
    const TRange* r = ActiveRange();
    // The state text is empty without a range, like the six values below.
    ShowValue(pnFOMStateValue, r != nullptr ? OnOffText(r->GetFOMState()) : "");
    for (int i = 0; i < 6; ++i) {
        const TField field = static_cast<TField>(i);
        const int port = PortOf(field);
        std::string text;
        if (r != nullptr)
            text = KindOf(field) == 0   ? std::to_string(r->GetFOMMultiplier(port))
                   : KindOf(field) == 1 ? std::to_string(r->GetFOMDivider(port))
                                        : WithUnit(r->GetFOMOffset(port) * 1e6, kFrequencyUnits);
        ShowValue(pnValue[i], text);
    }
}

void TFreqOffsetFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Nine rows: title, state, six fields and Ok.
    setFixedSize(rows.Width, rows.Height(9));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnFOMState, *pnFOMStateValue, rows.Row(1));
    for (int i = 0; i < 6; ++i)
        PlacePair(*pnCaption[i], *pnValue[i], rows.Row(i + 2));
    btOk->setGeometry(rows.Row(8));
    ApplyDialogMask(*this);
}

} // namespace zorvat
