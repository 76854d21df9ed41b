/*
 * Builds and runs the numeric keypad dialog: a line edit for the number, a disabled unit field, a
 * grid of keys and up to five unit keys. Every key, pressed on screen or typed on the keyboard
 * through the event filter, works the same way: it reads the edit into a TEditLine, lets a keypad
 * engine function change it, and writes it back. When the engine refuses, a warning shows instead.
 * Ok parses the text, converts it from the chosen unit to the caller's and hands it to the setter.
 * Ok and Cancel both end through Finish, which either ends the modal run or closes the keypad.
 */
#include "controls/DigitalKeyboard.h"

#include "controls/DialogLook.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "platform/Diagnostics.h"
#include "platform/LanguageDM.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace zorvat {

// ChosenIndex starts at the caller's unit and follows the unit keys; CallerIndex stays as given
// and is the unit Ok converts into. The edit shows the getter's value once, or 0 without a getter.
// S is the spacing and C the key cell (field height plus 2); every rectangle derives from them.
TDigitalKeyboardFrm::TDigitalKeyboardFrm(QWidget* owner, int unitIndex, int unitKind,
                                         std::function<void(double)> setter, std::function<double()> getter)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), UnitKind(unitKind), ChosenIndex(unitIndex),
      CallerIndex(unitIndex), Setter(std::move(setter)), Getter(std::move(getter)) {
    const TViewProperties& vp = CurrentViewProperties();
    S = vp.Spacing;
    C = vp.FieldHeight + 2;
    setFont(ButtonFont());
    CommonEdit = new QLineEdit(this);
    CommonEdit->setObjectName("CommonEdit");
    CommonEdit->installEventFilter(this);
    UnitEdit = new QLineEdit(this);
    UnitEdit->setObjectName("UnitEdit");
    UnitEdit->setEnabled(false);
    CommonEdit->setText(QString::fromStdString(FormatKeypadValue(Getter ? Getter() : 0.0)));

    static const char* kDigitNames[] = {"bt0", "bt1", "bt2", "bt3", "bt4", "bt5", "bt6", "bt7", "bt8", "bt9"};
    for (int d = 0; d <= 9; ++d) {
        // Digits 1..9 fill rows 1..3 in threes: 5 lands in row 2, column 1, and 9 in row 3, column
        // 2. The 0 key sits alone at row 4, column 0.
        const int row = d == 0 ? 4 : 1 + (d - 1) / 3;
        const int col = d == 0 ? 0 : (d - 1) % 3;
        Key(kDigitNames[d], std::to_string(d), row, col, 1, [this, d] { PressDigit(d); });
    }
    Key("btBackSpace", "\xE2\x86\x90", 1, 3, 1, [this] { PressBackspace(); });
    Key("btMinus", "\xC2\xB1", 3, 3, 1, [this] { PressMinus(); });
    Key("btPoint", ".", 4, 1, 1, [this] { PressPoint(); });
    Key("btLeft", "\xE2\x97\x84", 4, 2, 1, [this] { PressLeft(); });
    Key("btRight", "\xE2\x96\xBA", 4, 3, 1, [this] { PressRight(); });
    Key("btCancel", Translate("Cancel"), 5, 0, 2, [this] { PressCancel(); });
    Key("btApply", Translate("Ok"), 5, 2, 2, [this] { PressOk(); });
    static const char* kUnitNames[] = {"btM0", "btM1", "btM2", "btM3", "btM4"};
    // The unit keys stand in column 4 of rows 1..5, two cells wide. ShowUnits sets their captions,
    // and Layout hides those past the count for the kind.
    for (int k = 0; k < 5; ++k)
        UnitKeys[static_cast<std::size_t>(k)] =
            Key(kUnitNames[k], "", 1 + k, 4, 2, [this, k] { PressUnit(k); });
    ShowUnits();
    Layout();
}

// Each row or column step adds one cell and one spacing, and a wide key also spans the spacings
// between its cells. With s = 6, c = 30, row 5, column 2 and two cells, the key is at x 78, y 186,
// with width 66 and height 30.
QRect TDigitalKeyboardFrm::KeyRect(int s, int c, int row, int col, int cells) {
    return QRect(s + col * (s + c), s + row * (s + c), cells * c + (cells - 1) * s, c);
}

TLbButton* TDigitalKeyboardFrm::Key(const char* name, const std::string& caption, int row, int col, int cells,
                                    std::function<void()> action) {
    TLbButton* button = MakeDialogButton(this, caption);
    button->setObjectName(name);
    button->setGeometry(KeyRect(S, C, row, col, cells));
    // Keys act on press; the release gives the focus back to the number.
    button->OnMouseDown = [action = std::move(action)](TLbButton* b, Qt::MouseButton) {
        if (b->IsEnabledButton())
            action();
    };
    button->OnMouseUp = [this](TLbButton*, Qt::MouseButton) { CommonEdit->setFocus(); };
    return button;
}

TLbButton* TDigitalKeyboardFrm::GetButton(const char* name) const {
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

// The edit spans four key columns and the unit field the next two, where the unit keys stand.
// Without units the dialog is four columns wide; its height, 7S + 6C, covers rows 0..5. The text
// margin centres the font height in the field and is at least 1 pixel. The mask is applied after
// the size is fixed because it is built from the current size.
void TDigitalKeyboardFrm::Layout() {
    const int unitKeys = KeypadUnitKeyCount(KeypadUnitTables(), UnitKind);
    const bool unitColumn = UnitKind != kPlainUnits;
    CommonEdit->setGeometry(S, S, 3 * S + 4 * C, C);
    UnitEdit->setGeometry(5 * S + 4 * C, S, S + 2 * C, C);
    UnitEdit->setVisible(unitColumn);
    const int bevel = std::max(1, (C - QFontMetrics(font()).height()) / 2);
    CommonEdit->setTextMargins(bevel, 0, bevel, 0);
    for (int k = 0; k < 5; ++k)
        UnitKeys[static_cast<std::size_t>(k)]->setVisible(k < unitKeys);
    const int side = 7 * S + 6 * C;
    setFixedSize(unitColumn ? side : 5 * S + 4 * C, side);
    ApplyDialogMask(*this);
}

// The unit field shows the chosen unit; all five captions are set, however many Layout shows.
void TDigitalKeyboardFrm::ShowUnits() {
    const TMeasureUnitTables& tables = KeypadUnitTables();
    UnitEdit->setText(QString::fromStdString(KeypadUnitName(tables, UnitKind, ChosenIndex)));
    for (int k = 0; k < 5; ++k)
        UnitKeys[static_cast<std::size_t>(k)]->SetCaption(KeypadUnitName(tables, UnitKind, k));
}

// With text selected, the line takes the selection start and length; otherwise it takes only the
// caret. Engine functions then either replace a selection or insert at the caret.
TEditLine TDigitalKeyboardFrm::ReadLine() const {
    TEditLine line;
    line.Text = CommonEdit->text();
    if (CommonEdit->hasSelectedText()) {
        line.SelStart = static_cast<int>(CommonEdit->selectionStart());
        line.SelLength = static_cast<int>(CommonEdit->selectedText().size());
    } else {
        line.SelStart = CommonEdit->cursorPosition();
    }
    return line;
}

// Setting the text drops the selection and caret, so they are restored afterwards: the selection
// when its length is positive, otherwise the caret.
void TDigitalKeyboardFrm::WriteLine(const TEditLine& line) {
    CommonEdit->setText(line.Text);
    if (line.SelLength > 0)
        CommonEdit->setSelection(line.SelStart, line.SelLength);
    else
        CommonEdit->setCursorPosition(line.SelStart);
}

QString TDigitalKeyboardFrm::Text() const {
    return CommonEdit->text();
}

// The warning quotes the edit as it stands, since a refused key never writes its line back.
void TDigitalKeyboardFrm::NotANumber() {
    QMessageBox::warning(this, windowTitle(),
                         QString::fromStdString("\"" + CommonEdit->text().toStdString() +
                                                "\" is not a valid floating point value"));
}

void TDigitalKeyboardFrm::PressDigit(int d) {
    TEditLine line = ReadLine();
    if (!KeypadDigit(line, d))
        return NotANumber();
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressPoint() {
    TEditLine line = ReadLine();
    KeypadPoint(line);
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressBackspace() {
    TEditLine line = ReadLine();
    KeypadBackspace(line);
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressLeft() {
    TEditLine line = ReadLine();
    line.CaretLeft();
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressRight() {
    TEditLine line = ReadLine();
    line.CaretRight();
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressMinus() {
    TEditLine line = ReadLine();
    if (!KeypadMinus(line))
        return NotANumber();
    WriteLine(line);
}

void TDigitalKeyboardFrm::PressUnit(int k) {
    ChosenIndex = k;
    ShowUnits();
}

// A text that does not parse keeps the keypad open with a warning and calls no setter. Otherwise
// the number is converted from the picked unit to the caller's, so the setter never sees the
// keypad's choice of unit.
void TDigitalKeyboardFrm::PressOk() {
    const std::optional<double> typed = ParseKeypadNumber(CommonEdit->text());
    if (!typed)
        return NotANumber();
    const double value = KeypadToCallerUnit(KeypadUnitTables(), UnitKind, ChosenIndex, CallerIndex, *typed);
    if (Setter)
        Setter(value);
    Finish(1);
}

void TDigitalKeyboardFrm::PressCancel() {
    Finish(2);
}

// Ok ends with 1 and Cancel with 2, the results the opener's exec() returns.
void TDigitalKeyboardFrm::Finish(int result) {
    // Modal: the opener frees the keypad; without waiting it closes and frees itself.
    if (isModal())
        done(result);
    else
        close();
}

void TDigitalKeyboardFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

// Selecting everything on show makes the first typed key replace the value.
void TDigitalKeyboardFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CommonEdit->setFocus();
    CommonEdit->selectAll();
    // Typed once the edit has taken the focus, which selects the value again.
    if (FirstKey != 0)
        QMetaObject::invokeMethod(
            this, [this] { TypeKey(std::exchange(FirstKey, char(0))); }, Qt::QueuedConnection);
}

// Only '.', ',', '-' and digits act, and a comma counts as the decimal point. A typed minus goes
// to KeypadTypedMinus, while the on-screen key goes to KeypadMinus.
void TDigitalKeyboardFrm::TypeKey(char key) {
    if (key == '.' || key == ',')
        PressPoint();
    else if (key == '-') {
        TEditLine line = ReadLine();
        if (!KeypadTypedMinus(line))
            return NotANumber();
        WriteLine(line);
    } else if (key >= '0' && key <= '9')
        PressDigit(key - '0');
}

// The active-modal test keeps the keypad up while a modal window, such as its own warning, takes
// the activation away.
void TDigitalKeyboardFrm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A keypad shown without waiting goes away, unapplied, when the user clicks elsewhere.
    if (event->type() == QEvent::ActivationChange && !isModal() && isVisible() && !isActiveWindow() &&
        QApplication::activeModalWidget() == nullptr)
        close();
}

// A press on the dialog face starts a drag: the press point is the anchor, and each move shifts
// the window by the pointer's offset from it.
void TDigitalKeyboardFrm::mousePressEvent(QMouseEvent* event) {
    Dragging = true;
    DragStart = event->position().toPoint();
}

void TDigitalKeyboardFrm::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging)
        move(pos() + event->position().toPoint() - DragStart);
}

void TDigitalKeyboardFrm::mouseReleaseEvent(QMouseEvent*) {
    Dragging = false;
}

// Keys pressed on the edit go through the keypad rules instead of the edit's own editing, so
// typing obeys the same checks as the on-screen keys. Other objects and non-key events go to
// QDialog.
bool TDigitalKeyboardFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != CommonEdit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Backspace:
        PressBackspace();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PressOk();
        return true;
    case Qt::Key_Escape:
        PressCancel();
        return true;
    case Qt::Key_Left:
        PressLeft();
        return true;
    case Qt::Key_Right:
        PressRight();
        return true;
    default:
        break;
    }
    // Clipboard shortcuts pass; every other character is consumed here or dropped.
    if (key->modifiers() & Qt::ControlModifier)
        return false;
    // Non-ASCII characters and multi-character texts are consumed without effect; TypeKey ignores
    // any ASCII character it does not handle.
    const QString text = key->text();
    if (text.size() == 1) {
        const QChar c = text[0];
        if (c.unicode() < 128)
            TypeKey(static_cast<char>(c.unicode()));
    }
    return true;
}

} // namespace zorvat
