// The channel layout popup of the right menu's "Channels" key: the active channel, maximising it, and one,
// two or four channel windows. It is shown without waiting and frees itself on Ok or as soon as another
// window becomes active. It holds no value: the active channel and the count come from the main services,
// the layout and maximising through the closures the program passes.
#pragma once

#include "dialogs/DialogBase.h"

#include <QPixmap>
#include <QRect>

#include <functional>
#include <string>

class QLabel;

namespace zorvat {

class TLbButton;

struct TChannelLayoutSlots {
    std::function<void(int layout)> SetChannelLayout;
    std::function<bool()> GetViewMaximized;
    std::function<void(bool on)> SetViewMaximized;
};

// The layout and the channel count behind each of the three layout buttons ("x1", "x2", "x4").
struct TLayoutChoice {
    int Layout = 0;
    int Count = 1;
};
TLayoutChoice LayoutOfButton(int button);
// The active channel after a press of "Active Channel": the next one, after the last the first.
int NextActiveChannel(int active, int count);

// Where the controls stand, from the spacing s, the field height h and the width W of thirty "H"; the
// layout buttons are squares of side (2s + W - 4s) / 3.
struct TChannelListGeometry {
    QSize Form;
    QRect Title;
    QRect Active;
    QRect Maximize;
    QRect Layouts[3];
    QRect Ok;
};
TChannelListGeometry ChannelListGeometry(int s, int h, int W);

// The 59 x 25 glyph of a layout button: its count ("x1", "x2", "x4") beside the window outlines.
QPixmap LayoutGlyph(int button);

class TChannelListFrm : public TDialogBase {
public:
    TChannelListFrm(QWidget* owner, TChannelLayoutSlots layoutSlots);

    void UpdateValues() override;

    // ---- Actions ----
    void NextChannel();
    void ToggleMaximize();
    void ChooseLayout(int button);

    std::string ActiveText() const;
    std::string MaximizeText() const;

protected:
    void ArrangeControls() override;

private:
    TChannelLayoutSlots Slots;
    QLabel* pnActiveChannel = nullptr;
    QLabel* pnActiveChannelValue = nullptr;
    QLabel* pnMaximizeChannel = nullptr;
    QLabel* pnMaximizeChannelValue = nullptr;
    TLbButton* btLayouts[3] = {};
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
