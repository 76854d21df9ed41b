/*
 * A painted push button whose look comes from a style, colours and a glyph strip split into equal
 * cells. A press arms Pressed and the release calls Click, which fires OnClick and then ends a
 * QDialog with ModalResult. Default and Cancel buttons hook their window once with a key filter.
 * Enter and Escape that reach the window are passed through DispatchDialogKey to every TLbButton
 * in it. Handlers may destroy the button, so every path that calls out guards itself with QPointer
 * before it touches members again.
 */
#include "controls/LbButton.h"

#include "controls/DialogLook.h"
#include "display/ChartCanvas.h"

#include <QDialog>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace zorvat {

namespace {

struct TPresetRow {
    TLbColorStyle Style;
    TLbPresetColors Colors;
};

// SetColorStyle copies a row into face, light, shadow, down colour, hot colour, flat and modern.
// kClNone in the down or hot column means paintEvent keeps the face colour.
constexpr TPresetRow kPresets[] = {
    {TLbColorStyle::lcsAlpha, {0xAAB4B8, 0xDCE9ED, 0x505456, kClNone, 0xC8D4D8, false, true}},
    {TLbColorStyle::lcsAlphaFlat1, {0xAAB4B8, 0xFFFFFF, 0x505456, kClNone, 0xC8D4D8, true, false}},
    {TLbColorStyle::lcsAlphaFlat2, {0xAAB4B8, 0xAAB4B8, 0xAAB4B8, 0xDCE9ED, 0xDCE9ED, true, false}},
    {TLbColorStyle::lcsGold, {0x00C0C0, 0x00FFFF, 0x008080, kClNone, 0x00DFDF, false, true}},
    {TLbColorStyle::lcsChrome, {0xC0C0C0, 0xFFFFFF, 0x808080, kClNone, kClNone, false, true}},
    {TLbColorStyle::lcsBlue, {0xFF8000, 0xFFFF00, 0xFF0000, kClNone, kClNone, false, true}},
    {TLbColorStyle::lcsRed, {0x0000FF, 0xC0C0FF, 0x0000C0, kClNone, kClNone, false, true}},
    {TLbColorStyle::lcsUltraFlat1, {kClBtnFace, 0xB59284, 0xB59284, 0xB59284, 0xDED3D6, true, false}},
    {TLbColorStyle::lcsUltraFlat2, {kClBtnFace, 0x000000, 0x000000, 0x24DABC, 0x8CF6E4, true, false}},
    {TLbColorStyle::lcsAqua, {0xECCE94, 0xFCE6D4, 0x000000, kClNone, kClNone, false, true}},
};

struct TKindRow {
    TLbButtonKind Kind;
    int Result;
    const char* Caption;
};

// The modal result Click passes to QDialog::done, and the caption, for each kind. A result of 0
// leaves the dialog open.
constexpr TKindRow kKinds[] = {
    {TLbButtonKind::bkOK, 1, "OK"},
    {TLbButtonKind::bkCancel, 2, "Abbrechen"},
    {TLbButtonKind::bkHelp, 0, "Hilfe"},
    {TLbButtonKind::bkYes, 6, "Ja"},
    {TLbButtonKind::bkNo, 7, "Nein"},
    {TLbButtonKind::bkClose, 0,
     "Schlie\xC3\x9F"
     "en"},
    {TLbButtonKind::bkAbort, 3, "Abbrechen"},
    {TLbButtonKind::bkRetry, 4, "Wiederholen"},
    {TLbButtonKind::bkIgnore, 5, "Ignorieren"},
    {TLbButtonKind::bkAll, 8, "Alle"},
};

// A gradient of 32 bands from a to b over [top, bottom).
void Gradient(QPainter& p, TColor a, TColor b, int left, int right, int top, int bottom) {
    if (bottom <= top)
        return;
    // The low byte of a TColor is taken as red, the next as green, the third as blue.
    const int ar = a & 0xFF, ag = (a >> 8) & 0xFF, ab = (a >> 16) & 0xFF;
    const int br = b & 0xFF, bg = (b >> 8) & 0xFF, bb = (b >> 16) & 0xFF;
    const int span = bottom - top;
    // Band i starts at top + i*span/31 and is span/31+1 high, clipped at bottom. Example: span 62
    // puts the bands 2 apart and 3 high, each overlapping the next by one row.
    for (int i = 0; i < 32; ++i) {
        const QColor c(ar + i * (br - ar) / 31, ag + i * (bg - ag) / 31, ab + i * (bb - ab) / 31);
        const int y = top + i * span / 31;
        const int h = std::min(span / 31 + 1, bottom - y);
        if (h > 0)
            p.fillRect(left, y, right - left, h, c);
    }
}

TColor Mix(TColor a, TColor b) {
    TColor out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
    return out;
}

} // namespace

bool GetPreDefinedColors(TLbColorStyle style, TLbPresetColors& colors) {
    // Linear search. On false the colors argument is left untouched.
    for (const TPresetRow& row : kPresets)
        if (row.Style == style) {
            colors = row.Colors;
            return true;
        }
    return false;
}

int LbGlyphCell(int numGlyphs, bool enabled, bool pressed, bool hot) {
    // Cell order in the strip is normal, disabled, pressed, hot, and a cell is used only when the
    // strip has it. Example: with 2 cells a pressed button shows cell 0; with 4 cells it shows
    // cell 2.
    if (!enabled)
        return numGlyphs > 1 ? 1 : 0;
    if (pressed && numGlyphs > 2)
        return 2;
    if (hot && numGlyphs > 3)
        return 3;
    return 0;
}

QString LbCutCaption(const QFontMetrics& fm, const QString& caption, int width) {
    QString text = caption;
    // Drops one character at a time from the end until the text fits. The result is empty when not
    // even one character fits.
    while (!text.isEmpty() && fm.horizontalAdvance(text) > width)
        text.chop(1);
    return text;
}

namespace {

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// One per form: Enter and Escape that reach the form itself (no child took them) go to its buttons.
class TDialogKeyFilter : public QObject {
public:
    // As a child of the form, the filter is freed with it. The object name is how HookFormKeys
    // finds it later.
    explicit TDialogKeyFilter(QWidget& form) : QObject(&form), form_(form) {
        setObjectName(QStringLiteral("DialogKeyFilter"));
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Key presses aimed at children are left to them. Only presses delivered to the form
        // itself are offered to the buttons.
        if (watched != &form_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return DispatchDialogKey(form_, key->key(), key->modifiers());
    }

private:
    QWidget& form_;
};

} // namespace

bool DispatchDialogKey(QWidget& form, int key, Qt::KeyboardModifiers modifiers) {
    // Every other key is refused at once, so it goes on to normal handling.
    if (!IsEnterKey(key) && key != Qt::Key_Escape)
        return false;
    // The buttons may close the form: each is checked again before it hears the key.
    // The button class has no meta-object of its own, so the children are told apart by dynamic_cast.
    QList<QPointer<QWidget>> buttons;
    // findChildren searches all descendants, so buttons inside nested panels are reached too. The
    // first button that takes the key, in findChildren order, ends the search.
    for (QWidget* w : form.findChildren<QWidget*>())
        if (dynamic_cast<TLbButton*>(w) != nullptr)
            buttons.push_back(w);
    for (const QPointer<QWidget>& w : buttons)
        if (w && dynamic_cast<TLbButton&>(*w).DialogKey(key, modifiers))
            return true;
    return false;
}

TLbButton::TLbButton(QWidget* parent) : QWidget(parent) {
    // Default size; callers usually set their own geometry.
    resize(100, 23);
    // No tab stop; a press takes the focus, so Enter and Space click the button pressed last.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
}

void TLbButton::SetDefault(bool on) {
    Default = on;
    HookFormKeys();
}

void TLbButton::SetCancel(bool on) {
    Cancel = on;
    HookFormKeys();
}

void TLbButton::HookFormKeys() {
    if (!Default && !Cancel)
        return;
    QWidget* form = window();
    // A top-level button has no form to hook. A form that already has a direct child named
    // DialogKeyFilter gets no second filter, so each key is dispatched once.
    if (form == this ||
        form->findChild<QObject*>(QStringLiteral("DialogKeyFilter"), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new TDialogKeyFilter(*form);
}

bool TLbButton::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
    // Any half-finished press is dropped before the key is judged.
    Pressed = false;
    update();
    const bool enter = IsEnterKey(key) && Default;
    const bool escape =
        key == Qt::Key_Escape && Cancel && !(modifiers & Qt::ShiftModifier) && isVisible() && EnabledFlag;
    if (!enter && !escape)
        return false;
    // A disabled Default button takes the key and does nothing: Click checks the flag.
    Pressed = true;
    Click();
    return true;
}

void TLbButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hooking again on show catches a button that was marked Default or Cancel before it was
    // placed in its final window.
    HookFormKeys();
}

void TLbButton::SetCaption(const std::string& caption) {
    Caption = caption;
    update();
}

void TLbButton::SetEnabledButton(bool on) {
    EnabledFlag = on;
    // Clearing Pressed stops a release that comes after disabling from clicking.
    if (!on)
        Pressed = false;
    update();
}

void TLbButton::SetStyle(TLbButtonStyle style) {
    Style = style;
    update();
}

void TLbButton::SetWordWrap(bool on) {
    WordWrap = on;
    update();
}

void TLbButton::SetColors(TColor face, TColor light, TColor shadow) {
    Color = face;
    LightColor = light;
    ShadowColor = shadow;
    update();
}

void TLbButton::SetGlyph(const QPixmap& glyph) {
    Glyph = glyph;
    // The glyph is a strip of square cells. Example: a 36×18 pixmap gives 2 cells; a zero-height
    // pixmap gives none.
    NumGlyphs = glyph.height() != 0 ? glyph.width() / glyph.height() : 0;
    Kind = TLbButtonKind::bkCustom;
    update();
}

void TLbButton::SetNumGlyphs(int n) {
    NumGlyphs = n;
    update();
}

void TLbButton::SetModalResult(int result) {
    ModalResult = result;
    Kind = TLbButtonKind::bkCustom;
}

// Kinds without a table row, such as bkCustom, keep the current glyph, result and caption and only
// change Kind.
void TLbButton::SetKind(TLbButtonKind kind) {
    for (const TKindRow& row : kKinds)
        if (row.Kind == kind) {
            // The kind images are plain two-cell strips: the program draws no stock pictures.
            QPixmap strip(36, 18);
            strip.fill(Qt::transparent);
            Glyph = strip;
            NumGlyphs = 2;
            ModalResult = row.Result;
            Caption = row.Caption;
        }
    Kind = kind;
    update();
}

void TLbButton::SetColorStyle(TLbColorStyle style) {
    TLbPresetColors preset;
    // An unknown style changes nothing.
    if (!GetPreDefinedColors(style, preset))
        return;
    Color = preset.Face;
    LightColor = preset.Light;
    ShadowColor = preset.Shadow;
    ColorWhenDown = preset.WhenDown;
    HotTrackColor = preset.HotTrack;
    Flat = preset.Flat;
    Style = preset.Modern ? TLbButtonStyle::bsModern : TLbButtonStyle::bsNormal;
    update();
}

void TLbButton::mousePressEvent(QMouseEvent* event) {
    QPointer<TLbButton> self(this);
    // OnMouseDown fires even for a disabled button; only an enabled one is armed and takes focus.
    if (OnMouseDown)
        OnMouseDown(this, event->button());
    // The handler may have closed the form and freed the button.
    if (self && EnabledFlag) {
        Pressed = true;
        setFocus(Qt::MouseFocusReason);
        update();
    }
}

void TLbButton::mouseReleaseEvent(QMouseEvent* event) {
    QPointer<TLbButton> self(this);
    if (OnMouseUp)
        OnMouseUp(this, event->button());
    // A release outside the button does not click, and the press is cancelled below either way.
    if (self && rect().contains(event->position().toPoint()))
        Click();
    if (!self)
        return;
    Pressed = false;
    update();
}

void TLbButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The form's Default and Cancel buttons hear Enter and Escape before the focused button does.
    if ((IsEnterKey(key) || key == Qt::Key_Escape) && DispatchDialogKey(*window(), key, event->modifiers()))
        return;
    // Auto-repeat is ignored so that holding a key arms once and clicks once on release.
    if (EnabledFlag && (IsEnterKey(key) || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        Pressed = true;
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TLbButton::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    // Click does nothing unless the matching press armed the button.
    if ((IsEnterKey(key) || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        QPointer<TLbButton> self(this);
        Click();
        if (self)
            update();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TLbButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TLbButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TLbButton::Click() {
    if (!isVisible() || !EnabledFlag || !Pressed)
        return;
    // Cleared before OnClick, so a nested click from inside the handler cannot fire twice.
    Pressed = false;
    QPointer<TLbButton> self(this);
    if (OnClick)
        OnClick(this);
    // A nonzero result ends the enclosing QDialog only if the button still exists after OnClick. A
    // window that is not a QDialog stays open.
    if (self && ModalResult != 0)
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(ModalResult);
}

void TLbButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
    // MouseInside, like focus, makes the button hot in paintEvent.
    MouseInside = true;
    update();
}

void TLbButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (OnMouseExit)
        OnMouseExit(this);
    MouseInside = false;
    update();
}

void TLbButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width();
    const int H = height();
    const bool down = Pressed && EnabledFlag;
    const bool hot = MouseInside || hasFocus();
    // A pressed button shifts its drawing one pixel down and right, except bsEncarta, which shows
    // a press with a bold caption instead.
    const int o = down && Style != TLbButtonStyle::bsEncarta ? 1 : 0;
    TColor face = Color;
    // A down colour beats a hot colour, which beats Color, and kClNone skips either.
    if (hot && HotTrackColor != kClNone)
        face = HotTrackColor;
    if (down && ColorWhenDown != kClNone)
        face = ColorWhenDown;

    if (Style == TLbButtonStyle::bsModern) {
        // Light fades into the face over the top quarter and back to light below it. Their rows
        // overlap by one.
        Gradient(p, LightColor, face, 2, W - 2, 2, H / 4 + o + 1);
        Gradient(p, face, LightColor, 2, W - 2, H / 4 + o, H - 1);
        const TColor mix = Mix(ShadowColor, face);
        p.setBrush(Qt::NoBrush);
        p.setPen(ToQColor(down ? mix : LightColor));
        p.drawLine(1, H - 2, 1, 1);
        p.drawLine(1, 1, W - 2, 1);
        // When pressed, light and shadow swap sides so the bevel looks sunken.
        p.setPen(ToQColor(down ? LightColor : mix));
        p.drawLine(W - 2, 1, W - 2, H - 2);
        p.drawLine(W - 2, H - 2, 1, H - 2);
        p.setPen(ToQColor(ShadowColor));
        p.drawRoundedRect(QRectF(0, 0, W - 1, H - 1), 3, 3);
    } else {
        p.fillRect(rect(), ToQColor(face));
        // A flat button draws its bevel only while hot or pressed.
        if (!Flat || hot || down) {
            p.setPen(ToQColor(down ? ShadowColor : LightColor));
            p.drawLine(0, H - 1, 0, 0);
            p.drawLine(0, 0, W - 1, 0);
            p.setPen(ToQColor(down ? LightColor : ShadowColor));
            p.drawLine(W - 1, 0, W - 1, H - 1);
            p.drawLine(W - 1, H - 1, 0, H - 1);
        }
    }

    QFont font = this->font();
    if (Style == TLbButtonStyle::bsEncarta && down)
        font.setBold(true);
    p.setFont(font);
    const QFontMetrics fm(font);
    constexpr int kMargin = 4;
    constexpr int kGap = 4;
    const int gw = NumGlyphs > 0 ? Glyph.width() / NumGlyphs : 0;
    const int gh = Glyph.height();
    // Width left for the caption after both margins and, when there is a glyph, one cell plus the
    // gap. Example: W 100 and an 18-pixel cell give 100-8-22 = 70.
    int area = std::max(0, W - 2 * kMargin - (gw > 0 ? gw + kGap : 0));
    QString text = QString::fromStdString(Caption);
    if (!WordWrap)
        text = LbCutCaption(fm, text, area);
    const int flags = (WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::TextShowMnemonic | Alignment;
    // Measured in a very tall box, so the height covers every wrapped line and the text can be
    // centred vertically.
    const QRect measured = fm.boundingRect(QRect(0, 0, std::max(area, 1), 10000), flags, text);
    const int th = measured.height();
    const int tx = kMargin + o + (gw > 0 ? gw + kGap : 0);
    const int ty = (H - th) / 2 + o;
    if (gw > 0 && gh > 0) {
        const int cell = CurrentGlyphCell();
        p.drawPixmap(kMargin + o, (H - gh) / 2 + o, Glyph, cell * gw, 0, gw, gh);
    }
    p.setPen(EnabledFlag ? palette().color(QPalette::ButtonText) : ToQColor(kClGray));
    // No caption is drawn when the glyph and margins leave no room.
    if (area > 0)
        p.drawText(QRect(tx, ty, area, th), flags, text);
}

TLbButton* MakeDialogButton(QWidget* parent, const std::string& caption) {
    auto* button = new TLbButton(parent);
    button->SetStyle(TLbButtonStyle::bsModern);
    // The light edge is silver and the shadow colour white, and bsModern also uses white for the
    // outer rounded outline.
    button->SetColors(kClGray, kClSilver, kClWhite);
    button->SetWordWrap(true);
    button->SetCaption(caption);
    button->setFont(ButtonFont());
    return button;
}

} // namespace zorvat
