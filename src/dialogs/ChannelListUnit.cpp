/*
 * Builds the channel layout popup and the free helpers it uses. LayoutOfButton,
 * ChannelListGeometry and LayoutGlyph turn a button index or the dialog metrics into a layout, a
 * set of rectangles or a picture. The dialog ties its two caption/value rows and three layout
 * buttons to actions. Each action changes the main services or calls the closures in Slots, then
 * reads the state back through UpdateValues. The popup never stores the values it shows.
 */
#include "dialogs/ChannelListUnit.h"

#include "controls/LbButton.h"
#include "model/MainServices.h"

#include <QLabel>
#include <QPainter>

namespace zorvat {

namespace {

// Row k starts at k*h + (k+1)*s, inset by s on both sides; with s = 4 and h = 20, rows 0, 1 and 2
// start at 4, 28 and 52.
QRect Row(int k, int s, int h, int width) {
    return QRect(s, k * h + (k + 1) * s, width - 2 * s, h);
}

// The frame drawn in LayoutGlyph spans x 24..56 and y 2..22, so it fits inside these bounds.
constexpr int kGlyphWidth = 59;
constexpr int kGlyphHeight = 25;

} // namespace

// Any index other than 0 or 1, including a negative one, gives layout 5 with four channels.
TLayoutChoice LayoutOfButton(int button) {
    switch (button) {
    case 0:
        return {0, 1}; // one channel
    case 1:
        return {1, 2}; // two, one above the other
    default:
        return {5, 4}; // four in two rows of two
    }
}

// Wraps after the last channel: active 3 of count 4 gives 0. A count of 0 or 1 always gives 0.
int NextActiveChannel(int active, int count) {
    return active < count - 1 ? active + 1 : 0;
}

TChannelListGeometry ChannelListGeometry(int s, int h, int W) {
    TChannelListGeometry g;
    const int width = 2 * s + W;
    // Three squares with four gaps of s share the width; with s = 4 and W = 200, width is 208 and
    // q = (208 - 16) / 3 = 64.
    const int q = (width - 4 * s) / 3;
    g.Form = QSize(width, q + 4 * h + 6 * s);
    g.Title = Row(0, s, h, width);
    g.Active = Row(1, s, h, width);
    g.Maximize = Row(2, s, h, width);
    // The squares start where Row(3) would, one spacing under the Maximize row.
    const int top = 3 * h + 4 * s;
    for (int k = 0; k < 3; ++k)
        g.Layouts[k] = QRect((k + 1) * s + k * q, top, q, q);
    // Ok sits one spacing under the squares, and the form height q + 4h + 6s leaves one more
    // spacing below it.
    g.Ok = QRect(s, 3 * h + 5 * s + q, width - 2 * s, h);
    return g;
}

// Callers pass 0..2: the index selects the text and the outline shape.
QPixmap LayoutGlyph(int button) {
    QPixmap glyph(kGlyphWidth, kGlyphHeight);
    glyph.fill(Qt::white);
    QPainter p(&glyph);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const char* texts[] = {"x1", "x2", "x4"};
    p.drawText(QRect(0, 0, 22, kGlyphHeight), Qt::AlignCenter, QString::fromLatin1(texts[button]));
    // The windows of the layout, in a 33 x 21 frame at the right.
    const QRect frame(24, 2, 32, 20);
    switch (button) {
    case 0:
        p.drawRect(frame);
        break;
    case 1:
        // Two windows, each 9 high, with a 2-pixel gap: y 2..11 and 13..22.
        p.drawRect(frame.x(), frame.y(), frame.width(), 9);
        p.drawRect(frame.x(), frame.y() + 11, frame.width(), 9);
        break;
    default:
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                p.drawRect(frame.x() + c * 17, frame.y() + r * 11, 15, 9);
        }
        break;
    }
    return glyph;
}

// ---- The popup ----

TChannelListFrm::TChannelListFrm(QWidget* owner, TChannelLayoutSlots layoutSlots)
    : TDialogBase(owner, "ChannelListFrm", "Channels", false), Slots(std::move(layoutSlots)) {
    pnActiveChannel = AddCaption("pnActiveChannel", "Active Channel");
    pnActiveChannelValue = AddValue("pnActiveChannelValue");
    pnMaximizeChannel = AddCaption("pnMaximizeChannel", "Maximize Channel");
    pnMaximizeChannelValue = AddValue("pnMaximizeChannelValue");
    // The caption and the value panel of a row both react to a press in the same way.
    OnPress(pnActiveChannel, [this] { NextChannel(); });
    OnPress(pnActiveChannelValue, [this] { NextChannel(); });
    OnPress(pnMaximizeChannel, [this] { ToggleMaximize(); });
    OnPress(pnMaximizeChannelValue, [this] { ToggleMaximize(); });

    const char* names[] = {"btOneChannel", "btTwoChannel", "btThreeChannel"};
    for (int k = 0; k < 3; ++k) {
        // k is captured by value, so each button passes its own index.
        TLbButton* b = AddButton(names[k], "", [this, k] { ChooseLayout(k); });
        b->Layout = TLbButtonLayout::blGlyphTop;
        b->SetGlyph(LayoutGlyph(k));
        b->SetNumGlyphs(1);
        btLayouts[k] = b;
    }
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    // Runs only after every control exists, because Init fills the values and then places the
    // controls.
    Init();
}

std::string TChannelListFrm::ActiveText() const {
    return pnActiveChannelValue->text().toStdString();
}

std::string TChannelListFrm::MaximizeText() const {
    return pnMaximizeChannelValue->text().toStdString();
}

void TChannelListFrm::ArrangeControls() {
    // rows.Width minus the two outer spacings is the measured text width that ChannelListGeometry
    // expects as W.
    const TDialogRows rows = ApplyMetrics();
    const TChannelListGeometry g =
        ChannelListGeometry(rows.Spacing, rows.FieldHeight, rows.Width - 2 * rows.Spacing);
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    PlacePair(*pnActiveChannel, *pnActiveChannelValue, g.Active);
    PlacePair(*pnMaximizeChannel, *pnMaximizeChannelValue, g.Maximize);
    for (int k = 0; k < 3; ++k)
        btLayouts[k]->setGeometry(g.Layouts[k]);
    btOk->setGeometry(g.Ok);
    // Centres the popup on its parent when it has one.
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
}

void TChannelListFrm::UpdateValues() {
    // Without main services the field shows channel 1, because the display is 1-based.
    const int active = MainServices != nullptr ? MainServices->GetActiveViewIndex() : 0;
    ShowValue(pnActiveChannelValue, std::to_string(active + 1));
    // A missing getter counts as off.
    ShowValue(pnMaximizeChannelValue, OnOffText(Slots.GetViewMaximized && Slots.GetViewMaximized()));
}

// ---- Actions ----

void TChannelListFrm::NextChannel() {
    if (MainServices != nullptr)
        MainServices->SetActiveView(
            NextActiveChannel(MainServices->GetActiveViewIndex(), MainServices->GetChannelCount()));
    UpdateValues();
}

void TChannelListFrm::ToggleMaximize() {
    // With no getter, each toggle sets maximising on.
    if (Slots.SetViewMaximized)
        Slots.SetViewMaximized(!(Slots.GetViewMaximized && Slots.GetViewMaximized()));
    UpdateValues();
}

void TChannelListFrm::ChooseLayout(int button) {
    const TLayoutChoice choice = LayoutOfButton(button);
    // The layout is set before the count. Either step is skipped if its target is missing.
    if (Slots.SetChannelLayout)
        Slots.SetChannelLayout(choice.Layout);
    if (MainServices != nullptr)
        MainServices->SetChannelCount(choice.Count);
    // The window may have lowered the active channel.
    UpdateValues();
}

} // namespace zorvat
