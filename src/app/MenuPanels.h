// The menu panels at the left and right edge of the main window: a column of painted keys that open the
// main menus, a hot key under the pointer, a click on release to the key that was pressed, and a
// horizontal drag that widens or narrows the bar. TMenuPanelState holds the arithmetic; the widget turns
// mouse events into its calls and paints what it holds.
#pragma once

#include "controls/PaintButton.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace zorvat {

class TMenuPanelState {
public:
    // mirrored: the right panel, whose drag to the left expands.
    TMenuPanelState(std::vector<std::string> captions, bool mirrored);

    // Lays the keys out in the panel rectangle: row pitch buttonHeight + 2, 4-pixel margins, at most
    // maxButtons keys; the others get the empty rectangle.
    void Layout(const QRect& panel, int buttonHeight, int maxButtons);
    int DrawnCount() const { return Drawn; }

    // Each returns true when the panel needs a repaint.
    bool MouseMove(int x, int y, bool leftHeld);
    bool MouseDown(Qt::MouseButton button, int x, int y);
    bool MouseUp();
    bool MouseLeave();
    void SetExpanded(bool on);
    void SetHotIndex(int i);

    int HotIndex = -1;
    bool Expanded = true;
    bool Pressed = false;
    int DownX = 0;
    int DownY = 0;
    std::vector<TPaintButton> Buttons;
    bool Mirrored;
    // Fired on a key click (HotIndex holds the key) and on every change of Expanded (HotIndex is -1).
    std::function<void()> OnButtonClick;
    // Fired when the pointer shape should change (hand over a key).
    std::function<void(bool hand)> OnCursor;

private:
    int Drawn = 0;
};

// The width the key bar needs: ButtonHeight + 8 collapsed; expanded also twelve "H" in the button font
// and the spacing.
int MenuBarWidth(bool expanded);

class TMenuPanel : public QWidget {
public:
    TMenuPanel(QWidget* parent, bool right);

    TMenuPanelState& State() { return State_; }
    const TMenuPanelState& State() const { return State_; }
    int GetHotIndex() const { return State_.HotIndex; }
    bool GetExpanded() const { return State_.Expanded; }
    void SetExpanded(bool on);
    int GetBarWidth() const { return MenuBarWidth(State_.Expanded); }
    // Keys without an action are drawn greyed and never click.
    void SetButtonEnabled(int i, bool on);
    // Icons by key index (32 x 32, black on white).
    static QImage Icon(bool right, int index);
    // The right panel's "Standby" key reads "Run" while the instrument is in standby; the eighth key
    // ("Service") exists in service and factory mode only.
    std::function<bool()> IsStandby;
    std::function<bool()> ServiceKeyShown;

    std::function<void(TMenuPanel*)> OnButtonClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutKeys();
    bool Right;
    TMenuPanelState State_;
};

// The captions of the left and right panels, in key order (English; the panels translate them).
const std::vector<std::string>& LeftPanelCaptions();
const std::vector<std::string>& RightPanelCaptions();

} // namespace zorvat
