/*
 * Implements the two key bars. TMenuPanelState lays the captions out as rows, tracks the hot key
 * and the pending press, and turns a horizontal drag of more than 20 pixels into expanding or
 * collapsing the bar. TMenuPanel translates the captions, passes every mouse event to that state,
 * repaints after it, and draws its icons in code. The state reports clicks and expansion changes
 * through OnButtonClick, which the widget passes on with itself as sender, and cursor changes
 * through OnCursor. Layout is redone on every resize and before every paint, and the right panel's
 * seventh caption is rewritten on each paint.
 */
#include "app/MenuPanels.h"

#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zorvat {

namespace {

// Keeps the order of the English list, so a key index means the same key in both languages.
std::vector<std::string> Translated(const std::vector<std::string>& english) {
    std::vector<std::string> out;
    for (const std::string& text : english)
        out.push_back(Translate(text));
    return out;
}

// kPitchExtra is the gap between rows, kMargin the inset from the panel's top, left and right, and
// kDragThreshold how many pixels the pointer must pass the press point sideways before a drag
// counts.
constexpr int kPitchExtra = 2;
constexpr int kMargin = 4;
constexpr int kDragThreshold = 20;

} // namespace

// Built once on first use; a caption's position is the key index that Icon and HotIndex use.
const std::vector<std::string>& LeftPanelCaptions() {
    static const std::vector<std::string> captions = {"Measurement", "Calibration", "Average",    "Marker",
                                                      "Analysis",    "Files",       "Screen Shot"};
    return captions;
}

const std::vector<std::string>& RightPanelCaptions() {
    static const std::vector<std::string> captions = {"Stimulus",     "Scale",  "Channels", "Trace",
                                                      "DTF Settings", "System", "Standby",  "Service"};
    return captions;
}

TMenuPanelState::TMenuPanelState(std::vector<std::string> captions, bool mirrored) : Mirrored(mirrored) {
    for (std::string& caption : captions)
        Buttons.emplace_back(std::move(caption), mirrored);
}

// Example: buttonHeight 30 gives pitch 32, so a 200-pixel panel fits 200 / 32 = 6 keys even when
// maxButtons is 7, and key 1 spans top + 36 to top + 65. Keys past Drawn get a null QRect, which
// contains no point, so MouseMove never makes them hot.
void TMenuPanelState::Layout(const QRect& panel, int buttonHeight, int maxButtons) {
    const int pitch = buttonHeight + kPitchExtra;
    const int limit = std::min<int>(maxButtons, static_cast<int>(Buttons.size()));
    Drawn = pitch > 0 ? std::min(limit, panel.height() / pitch) : 0;
    for (int i = 0; i < static_cast<int>(Buttons.size()); ++i) {
        TPaintButton& b = Buttons[static_cast<std::size_t>(i)];
        if (i < Drawn) {
            const int top = panel.top() + kMargin + i * pitch;
            b.Rect = QRect(QPoint(panel.left() + kMargin, top),
                           QPoint(panel.left() + panel.width() - kMargin - 1, top + buttonHeight - 1));
        } else {
            b.Rect = QRect();
        }
    }
}

// OnCursor fires only when the index changes: true whenever a key is hot, false when none is.
void TMenuPanelState::SetHotIndex(int i) {
    if (i == HotIndex)
        return;
    HotIndex = i;
    if (OnCursor)
        OnCursor(i != -1);
}

// Clearing HotIndex before firing lets the listener tell an expansion change from a key click.
void TMenuPanelState::SetExpanded(bool on) {
    if (on == Expanded)
        return;
    Expanded = on;
    HotIndex = -1;
    if (OnButtonClick)
        OnButtonClick();
}

// With no press, each button updates its own highlight and the first enabled key under the pointer
// becomes HotIndex. With a press, only a left-held horizontal move counts and vertical movement is
// ignored: with DownX 100, x 121 is a right drag, x 79 a left drag, and x 80 to 120 does nothing.
bool TMenuPanelState::MouseMove(int x, int y, bool leftHeld) {
    if (!Pressed) {
        bool changed = false;
        for (TPaintButton& b : Buttons)
            changed = b.UpdateHot(x, y) || changed;
        int hot = -1;
        for (int i = 0; i < static_cast<int>(Buttons.size()) && hot < 0; ++i) {
            const TPaintButton& b = Buttons[static_cast<std::size_t>(i)];
            if (b.Enabled && b.Rect.contains(x, y))
                hot = i;
        }
        const int before = HotIndex;
        SetHotIndex(hot);
        return changed || before != HotIndex;
    }
    if (!leftHeld)
        return false;
    const bool right = x - kDragThreshold > DownX;
    const bool left = x + kDragThreshold < DownX;
    if (!right && !left)
        return false;
    // A drag consumes the press, whether or not it changes anything: no click follows.
    Pressed = false;
    // On the right panel a left drag expands and a right drag collapses; the left panel is the
    // other way round.
    const bool expand = Mirrored ? left : right;
    const bool changed = expand != Expanded;
    SetExpanded(expand);
    return changed;
}

// Refreshes the hot key first, so a press with no move before it still targets the key under the
// pointer. Only the left button arms a click.
bool TMenuPanelState::MouseDown(Qt::MouseButton button, int x, int y) {
    const bool repaint = MouseMove(x, y, false);
    if (button == Qt::LeftButton) {
        DownX = x;
        DownY = y;
        Pressed = true;
    }
    return repaint;
}

// A release clicks only when a drag has not taken the press and a key is hot. HotIndex is cleared
// afterwards, so the listener must read it inside OnButtonClick.
bool TMenuPanelState::MouseUp() {
    if (Pressed) {
        Pressed = false;
        if (HotIndex != -1 && OnButtonClick)
            OnButtonClick();
        HotIndex = -1;
    }
    return true;
}

// Clears every button's highlight and always asks for a repaint.
bool TMenuPanelState::MouseLeave() {
    bool changed = false;
    for (TPaintButton& b : Buttons)
        changed = b.ClearHot() || changed;
    return true;
}

// Example: ButtonHeight 30 gives 38 collapsed; expanded adds the advance of twelve "H" in the
// button font and the spacing.
int MenuBarWidth(bool expanded) {
    const TViewProperties& vp = CurrentViewProperties();
    if (!expanded)
        return vp.ButtonHeight + 8;
    const QFontMetrics fm(MakeFont(vp.GetButtonFontName(), vp.GetButtonFontSize()));
    return vp.ButtonHeight + fm.horizontalAdvance(QStringLiteral("HHHHHHHHHHHH")) + vp.Spacing + 8;
}

// Captions are translated once here and keep that text, except the right panel's seventh, which
// paintEvent translates again. Mouse tracking delivers moves with no button held, which the hot
// key needs.
TMenuPanel::TMenuPanel(QWidget* parent, bool right)
    : QWidget(parent), Right(right),
      State_(Translated(right ? RightPanelCaptions() : LeftPanelCaptions()), right) {
    setObjectName(right ? "RightPanel" : "LeftPanel");
    setMouseTracking(true);
    // paintEvent fills the whole rectangle before drawing, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    State_.OnButtonClick = [this] {
        if (OnButtonClick)
            OnButtonClick(this);
    };
    State_.OnCursor = [this](bool hand) { setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor); };
}

void TMenuPanel::SetExpanded(bool on) {
    State_.SetExpanded(on);
    update();
}

// Out-of-range indexes are ignored. Disabling also drops the highlight, and MouseMove skips
// disabled keys when it picks HotIndex.
void TMenuPanel::SetButtonEnabled(int i, bool on) {
    if (i < 0 || i >= static_cast<int>(State_.Buttons.size()))
        return;
    TPaintButton& b = State_.Buttons[static_cast<std::size_t>(i)];
    b.Enabled = on;
    if (!on)
        b.Hot = false;
    update();
}

// Seven keys normally; the right panel shows an eighth only when ServiceKeyShown is set and
// returns true.
void TMenuPanel::LayoutKeys() {
    int maxButtons = 7;
    if (Right && ServiceKeyShown && ServiceKeyShown())
        maxButtons = 8;
    State_.Layout(rect(), CurrentViewProperties().ButtonHeight, maxButtons);
}

QImage TMenuPanel::Icon(bool right, int index) {
    // Simple line drawings in black on white; what each shows follows the key.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    // The right panel's indexes are offset by 10 so both sets share one switch. An index with no
    // case returns a plain white image.
    switch ((right ? 10 : 0) + index) {
    case 0: // a bulleted list
        for (int y : {8, 16, 24}) {
            p.drawEllipse(QPoint(7, y), 2, 2);
            p.drawLine(13, y, 27, y);
        }
        break;
    case 1: // a zero between two inward arrowheads
        p.drawEllipse(QRect(12, 9, 8, 14));
        p.drawPolyline(QPolygon({QPoint(2, 10), QPoint(8, 16), QPoint(2, 22)}));
        p.drawPolyline(QPolygon({QPoint(30, 10), QPoint(24, 16), QPoint(30, 22)}));
        break;
    case 2: // a funnel
        p.drawPolygon(QPolygon(
            {QPoint(4, 6), QPoint(28, 6), QPoint(18, 18), QPoint(18, 28), QPoint(14, 26), QPoint(14, 18)}));
        break;
    case 3: // a pencil
        p.drawPolygon(
            QPolygon({QPoint(6, 26), QPoint(8, 20), QPoint(22, 6), QPoint(26, 10), QPoint(12, 24)}));
        break;
    case 4: // a calculator
        p.drawRect(7, 3, 18, 26);
        p.drawRect(10, 6, 12, 6);
        for (int y : {16, 21, 26})
            for (int x : {11, 16, 21})
                p.drawPoint(x, y - 1);
        break;
    case 5: // a floppy disk
        p.drawRect(5, 5, 22, 22);
        p.drawRect(10, 5, 12, 8);
        p.drawRect(9, 18, 14, 9);
        break;
    case 6: // a camera
        p.drawRect(4, 10, 24, 16);
        p.drawEllipse(QPoint(16, 18), 5, 5);
        p.drawRect(10, 6, 8, 4);
        break;
    case 10: // a ruler with a pointer above its left end
        p.drawRect(3, 18, 26, 8);
        p.drawPolygon(QPolygon({QPoint(4, 8), QPoint(10, 8), QPoint(7, 14)}));
        break;
    case 11: // two rulers at a right angle
        p.drawRect(4, 4, 6, 24);
        p.drawRect(4, 22, 24, 6);
        break;
    case 12: // two overlapping windows
        p.drawRect(4, 4, 16, 14);
        p.drawRect(12, 12, 16, 14);
        break;
    case 13: // a curve above a bar
        p.drawArc(QRect(4, 4, 24, 20), 0, 180 * 16);
        p.drawRect(4, 24, 24, 4);
        break;
    case 14: // a cable connector
        p.drawRect(10, 4, 12, 12);
        p.drawLine(16, 16, 16, 28);
        p.drawLine(13, 10, 19, 10);
        break;
    case 15: // two gears
        p.drawEllipse(QPoint(11, 12), 7, 7);
        p.drawEllipse(QPoint(22, 22), 6, 6);
        break;
    case 16: // a chequered flag
        p.drawLine(6, 4, 6, 28);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                if ((x + y) % 2 == 0)
                    p.fillRect(7 + x * 5, 5 + y * 5, 5, 5, Qt::black);
        p.drawRect(7, 5, 20, 15);
        break;
    case 17: // a wrench crossed with a hammer
        p.drawLine(6, 6, 26, 26);
        p.drawLine(26, 6, 6, 26);
        p.drawRect(20, 3, 9, 6);
        p.drawEllipse(QPoint(6, 6), 4, 4);
        break;
    default:
        break;
    }
    return image;
}

void TMenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(CurrentViewProperties().GetUndergroundColor()));
    // Rewritten on every paint, so the repaint that follows a standby change already shows the
    // right word.
    if (Right && State_.Buttons.size() > 6)
        State_.Buttons[6].Caption = Translate(IsStandby && IsStandby() ? "Run" : "Standby");
    // Layout runs here too, so a new ButtonHeight or a service key that appears shows at the next
    // paint, with no resize needed.
    LayoutKeys();
    for (int i = 0; i < State_.DrawnCount(); ++i) {
        TPaintButton& b = State_.Buttons[static_cast<std::size_t>(i)];
        const QRect r = b.Rect;
        // Right and bottom are passed as left + width and top + height, one past QRect's own
        // right() and bottom().
        b.Paint(p, Icon(Right, i), State_.Expanded, r.left(), r.top(), r.left() + r.width(),
                r.top() + r.height());
    }
}

void TMenuPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Press and release always repaint; a move repaints only when the state reports a change.
    State_.MouseDown(event->button(), at.x(), at.y());
    update();
}

void TMenuPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (State_.MouseMove(at.x(), at.y(), (event->buttons() & Qt::LeftButton) != 0))
        update();
}

void TMenuPanel::mouseReleaseEvent(QMouseEvent*) {
    State_.MouseUp();
    update();
}

void TMenuPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    State_.MouseLeave();
    update();
}

void TMenuPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutKeys();
    update();
}

} // namespace zorvat
