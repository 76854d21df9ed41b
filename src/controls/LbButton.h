// The program's push button: a self-painted face (modern gradient, classic flat or bold-when-pressed),
// an optional strip of state images and a wrapped or cut caption. Owners mostly act on OnMouseDown, so
// the action happens on press. Enabled is the button's own flag: the widget keeps receiving the mouse,
// and owners that act on press test IsEnabledButton() themselves (AcceptsPress does it for them).
// The keyboard clicks too: Enter or Space on the focused button, Enter anywhere in its form for the
// Default button and Escape for the Cancel one (a click, so an owner that acts on press hears nothing).
#pragma once

#include "model/NumericUtils.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>

namespace zorvat {

enum class TLbButtonStyle { bsNormal, bsEncarta, bsModern };
enum class TLbButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TLbButtonKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum class TLbColorStyle {
    lcsCustom,
    lcsAlpha,
    lcsAlphaFlat1,
    lcsAlphaFlat2,
    lcsGold,
    lcsChrome,
    lcsBlue,
    lcsRed,
    lcsUltraFlat1,
    lcsUltraFlat2,
    lcsAqua
};

inline constexpr TColor kClNone = 0x1FFFFFFF;
inline constexpr TColor kClBtnFace = 0xF0F0F0;
inline constexpr TColor kClGray = 0x808080;
inline constexpr TColor kClSilver = 0xC0C0C0;
inline constexpr TColor kClWhite = 0xFFFFFF;

struct TLbPresetColors {
    TColor Face = 0;
    TColor Light = 0;
    TColor Shadow = 0;
    TColor WhenDown = kClNone;
    TColor HotTrack = kClNone;
    bool Flat = false;
    bool Modern = false;
};
// The preset of a colour style; lcsCustom gives none (false).
bool GetPreDefinedColors(TLbColorStyle style, TLbPresetColors& colors);

// Which image cell a button shows: 0 normal, 1 disabled, 2 pressed, 3 hot.
int LbGlyphCell(int numGlyphs, bool enabled, bool pressed, bool hot);

// The caption cut from its end one character at a time until it fits the width (no ellipsis).
QString LbCutCaption(const QFontMetrics& fm, const QString& caption, int width);

class TLbButton : public QWidget {
public:
    explicit TLbButton(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption);
    const std::string& GetCaption() const { return Caption; }
    void SetEnabledButton(bool on);
    bool IsEnabledButton() const { return EnabledFlag; }
    void SetStyle(TLbButtonStyle style);
    void SetWordWrap(bool on);
    void SetColors(TColor face, TColor light, TColor shadow);
    void SetGlyph(const QPixmap& glyph);
    void SetNumGlyphs(int n);
    void SetKind(TLbButtonKind kind);
    void SetColorStyle(TLbColorStyle style);
    TLbColorStyle GetColorStyle() const { return TLbColorStyle::lcsCustom; }
    void SetModalResult(int result);
    // Enter anywhere in the form clicks the Default button; Escape without Shift the Cancel button.
    void SetDefault(bool on);
    bool GetDefault() const { return Default; } // kept for the interface; unused
    void SetCancel(bool on);
    bool GetCancel() const { return Cancel; } // kept for the interface; unused
    // The form's dialog key (Enter or Escape) as every button of the form hears it: the press in
    // progress ends; the Default or Cancel button clicks. True when the key was taken.
    bool DialogKey(int key, Qt::KeyboardModifiers modifiers);
    int GetModalResult() const { return ModalResult; }
    TLbButtonKind GetKind() const { return Kind; }
    int GetNumGlyphs() const { return NumGlyphs; }
    bool IsPressed() const { return Pressed; }
    bool IsMouseInside() const { return MouseInside; }
    // The cell painted now.
    int CurrentGlyphCell() const {
        return LbGlyphCell(NumGlyphs, EnabledFlag, Pressed, MouseInside || hasFocus());
    }

    TColor Color = kClBtnFace;
    TColor LightColor = kClWhite;
    TColor ShadowColor = kClGray;
    TColor ColorWhenDown = kClNone;
    TColor HotTrackColor = kClNone;
    bool Flat = false;
    TLbButtonLayout Layout = TLbButtonLayout::blGlyphLeft;
    Qt::Alignment Alignment = Qt::AlignHCenter;
    int Tag = 0;

    // Fired on press and release with the mouse button; OnClick on a release inside a pressed button.
    std::function<void(TLbButton*, Qt::MouseButton)> OnMouseDown;
    std::function<void(TLbButton*, Qt::MouseButton)> OnMouseUp;
    std::function<void(TLbButton*)> OnClick;
    std::function<void(TLbButton*)> OnMouseEnter;
    std::function<void(TLbButton*)> OnMouseExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Click();
    // Lets the form pass its Enter and Escape to its buttons.
    void HookFormKeys();

    std::string Caption;
    bool EnabledFlag = true;
    bool WordWrap = false;
    TLbButtonStyle Style = TLbButtonStyle::bsNormal;
    TLbButtonKind Kind = TLbButtonKind::bkCustom;
    QPixmap Glyph;
    int NumGlyphs = 0;
    int ModalResult = 0;
    bool Default = false;
    bool Cancel = false;
    bool Pressed = false;
    bool MouseInside = false;
};

// Hands a dialog key of the form to its buttons in turn until one takes it; true when one did.
bool DispatchDialogKey(QWidget& form, int key, Qt::KeyboardModifiers modifiers);

// The program's dialog button: modern style, grey face, silver light, white shadow, word wrap, no tab
// stop, with the caption given.
TLbButton* MakeDialogButton(QWidget* parent, const std::string& caption);

} // namespace zorvat
