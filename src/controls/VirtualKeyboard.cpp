/*
 * A line editor with two key panels, English and Russian, built from fixed layouts. Each key
 * button copies the line's text and selection, edits the copy and writes it back, then gives focus
 * back to the line. Caps changes the case of every caption on both panels, and the language key
 * swaps which panel is visible and so which one PressAt uses. Ok copies the line into the caller's
 * string and ends with 1, Cancel ends with 2, and Return, Enter and Escape typed in the line do
 * the same through the event filter.
 */
#include "controls/VirtualKeyboard.h"

#include "controls/DialogLook.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "platform/LanguageDM.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace zorvat {

namespace {

std::vector<TKeyboardKey> MakeLayout(bool russian) {
    std::vector<TKeyboardKey> keys;
    // Characters go into consecutive one-cell columns from firstCol. Row 4 starts at column 2,
    // which leaves columns 0 and 1 for the two-cell Caps key.
    auto row = [&](int r, int firstCol, const QString& chars) {
        int col = firstCol;
        for (const QChar c : chars)
            keys.push_back({r, col++, 1, TKeyKind::Char, QString(c)});
    };
    if (!russian) {
        row(0, 0, QStringLiteral("!@#$%^&*()_-+="));
        row(1, 0, QStringLiteral("~1234567890\\"));
        row(2, 0, QStringLiteral("QWERTYUIOP[]{}"));
        row(3, 0, QStringLiteral("ASDFGHJKL;:\"'/"));
        row(4, 2, QStringLiteral("ZXCVBNM,.<>?"));
    } else {
        row(0, 0, QStringLiteral("!\"№;%:?*()_-+="));
        row(1, 0, QStringLiteral("Ё1234567890\\"));
        row(2, 0, QStringLiteral("ЙЦУКЕНГШЩЗХЪ{}"));
        row(3, 0, QStringLiteral("ФЫВАПРОЛДЖЭ\"'/"));
        row(4, 2, QStringLiteral("ЯЧСМИТЬБЮ,.?"));
    }
    // Row 0 fills columns 0..13 with its 14 characters, so Backspace takes column 14. Row 1 has 12
    // characters in columns 0..11, so the two-cell Del takes 12 and 13.
    keys.push_back({0, 14, 1, TKeyKind::Backspace, QStringLiteral("\u2190")});
    keys.push_back({1, 12, 2, TKeyKind::Del, QStringLiteral("Del")});
    keys.push_back({4, 0, 2, TKeyKind::Caps, QStringLiteral("Caps")});
    keys.push_back({5, 0, 2, TKeyKind::Lang, russian ? QStringLiteral("Ru") : QStringLiteral("En")});
    // The space bar covers columns 3..9 of the bottom row and has no caption.
    keys.push_back({5, 3, 7, TKeyKind::Space, QString()});
    keys.push_back({5, 12, 1, TKeyKind::Left, QStringLiteral("\u25C4")});
    keys.push_back({5, 13, 1, TKeyKind::Right, QStringLiteral("\u25BA")});
    return keys;
}

// A button caption shows "&" only when doubled.
std::string ButtonCaption(const QString& caption) {
    QString text = caption;
    // The & is doubled in the copy, so a key typing "&" shows "&&" as its caption and the button
    // draws a single ampersand.
    return text.replace(QStringLiteral("&"), QStringLiteral("&&")).toStdString();
}

} // namespace

const std::vector<TKeyboardKey>& KeyboardLayout(bool russian) {
    // Each layout is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid.
    static const std::vector<TKeyboardKey> english = MakeLayout(false);
    static const std::vector<TKeyboardKey> cyrillic = MakeLayout(true);
    return russian ? cyrillic : english;
}

QString KeyboardCaption(const TKeyboardKey& key, bool smallLetters) {
    if (key.Kind != TKeyKind::Char)
        return key.Text;
    // toLower and toUpper leave digits and punctuation as they are, so only letter keys change
    // with Caps.
    return smallLetters ? key.Text.toLower() : key.Text.toUpper();
}

TVirtualKeyboardFrm::TVirtualKeyboardFrm(QWidget* owner, std::string* text)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), Target(text) {
    const TViewProperties& vp = CurrentViewProperties();
    S = vp.Spacing;
    H = vp.FieldHeight;
    setFont(ButtonFont());
    // The width is 15 key columns of H plus 16 gaps of S and 2 for the frame. With S = 6 and H =
    // 30 that is 96 + 450 + 2 = 548. The height holds eight rows: the line, six key rows and the
    // button row.
    const int width = 16 * S + 15 * H + 2;
    setFixedSize(width, 9 * S + 8 * H + 2);
    CommonEdit = new QLineEdit(this);
    CommonEdit->setObjectName("CommonEdit");
    CommonEdit->setGeometry(S, S, width - 2 * S, H);
    CommonEdit->installEventFilter(this);
    // A null target starts the line empty.
    CommonEdit->setText(QString::fromStdString(Target != nullptr ? *Target : std::string()));
    // Both panels are built at once. BuildPanel hides the Russian one, so the English panel shows
    // first.
    BuildPanel(true);
    BuildPanel(false);
    // f is half of the width left after three gaps. Cancel sits in the left half and Ok in the
    // right, each inset by H on both sides.
    const int f = (width - 3 * S) / 2;
    TLbButton* cancel = MakeDialogButton(this, Translate("Cancel"));
    cancel->setObjectName("btCancel");
    cancel->setGeometry(QRect(QPoint(H + S, 8 * S + 7 * H), QPoint(S + f - H - 1, 8 * S + 8 * H - 1)));
    cancel->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { PressCancel(); };
    TLbButton* ok = MakeDialogButton(this, Translate("Ok"));
    ok->setObjectName("btApply");
    ok->setGeometry(
        QRect(QPoint(2 * S + f + H, 8 * S + 7 * H), QPoint(2 * S + 2 * f - H - 1, 8 * S + 8 * H - 1)));
    ok->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { PressOk(); };
    ApplyDialogMask(*this);
}

void TVirtualKeyboardFrm::BuildPanel(bool russian) {
    const int width = 16 * S + 15 * H + 2;
    auto* panel = new QWidget(this);
    panel->setObjectName(russian ? "pnRu" : "pnEn");
    // The panel fills the space between the line and the button row.
    panel->setGeometry(QRect(QPoint(1, H + S + 1), QPoint(width - 2, 8 * S + 7 * H - 1)));
    Panels[russian ? 1 : 0] = panel;
    for (const TKeyboardKey& key : KeyboardLayout(russian)) {
        TLbButton* button = MakeDialogButton(panel, ButtonCaption(KeyboardCaption(key, SmallLetters)));
        // A key of n cells is n*H wide plus the n-1 gaps it spans. With H = 30 and S = 6 the
        // seven-cell space bar is 210 + 36 = 246.
        button->setGeometry(S + key.Col * (H + S), S + key.Row * (H + S), key.Cells * H + (key.Cells - 1) * S,
                            H);
        // The key is copied into the closure, so the handler does not depend on the layout vector.
        button->OnMouseDown = [this, key](TLbButton*, Qt::MouseButton) { PressKey(key); };
        // Focus goes back to the line when the mouse is released, so the caret and selection stay
        // in the edit.
        button->OnMouseUp = [this](TLbButton*, Qt::MouseButton) { CommonEdit->setFocus(); };
        Keys[russian ? 1 : 0].emplace_back(button, key);
    }
    panel->setVisible(!russian);
}

QString TVirtualKeyboardFrm::Text() const {
    return CommonEdit->text();
}

QString TVirtualKeyboardFrm::CaptionOf(bool russian, int row, int col) const {
    // A key is found only by its first column, so asking for a later column of a wide key gives an
    // empty caption.
    for (const auto& [button, key] : Keys[russian ? 1 : 0])
        if (key.Row == row && key.Col == col)
            return KeyboardCaption(key, SmallLetters);
    return QString();
}

void TVirtualKeyboardFrm::PressAt(int row, int col) {
    for (const auto& [button, key] : Keys[Russian ? 1 : 0])
        if (key.Row == row && key.Col == col)
            return PressKey(key);
}

TEditLine TVirtualKeyboardFrm::ReadLine() const {
    TEditLine line;
    line.Text = CommonEdit->text();
    // With a selection, its start and length are taken. Without one, only the caret position is
    // read.
    if (CommonEdit->hasSelectedText()) {
        line.SelStart = static_cast<int>(CommonEdit->selectionStart());
        line.SelLength = static_cast<int>(CommonEdit->selectedText().size());
    } else {
        line.SelStart = CommonEdit->cursorPosition();
    }
    return line;
}

void TVirtualKeyboardFrm::WriteLine(const TEditLine& line) {
    CommonEdit->setText(line.Text);
    // A selection is restored only for a positive length. Otherwise just the caret is placed.
    if (line.SelLength > 0)
        CommonEdit->setSelection(line.SelStart, line.SelLength);
    else
        CommonEdit->setCursorPosition(line.SelStart);
}

void TVirtualKeyboardFrm::PressKey(const TKeyboardKey& key) {
    TEditLine line = ReadLine();
    switch (key.Kind) {
    case TKeyKind::Char:
        // The character is typed in the case its caption shows and replaces any selection.
        line.ReplaceSelection(KeyboardCaption(key, SmallLetters));
        break;
    case TKeyKind::Space:
        line.ReplaceSelection(QStringLiteral(" "));
        break;
    case TKeyKind::Backspace:
        line.Backspace();
        break;
    case TKeyKind::Del:
        line.Delete();
        break;
    case TKeyKind::Left:
        line.CaretLeft();
        break;
    case TKeyKind::Right:
        line.CaretRight();
        break;
    case TKeyKind::Caps:
        // Caps and the language key return before WriteLine, so the text and caret stay as they
        // were.
        return PressCaps();
    case TKeyKind::Lang:
        return PressLanguage();
    }
    WriteLine(line);
    CommonEdit->setFocus();
}

void TVirtualKeyboardFrm::PressCaps() {
    // Both panels are refreshed, so switching language keeps the case chosen.
    SmallLetters = !SmallLetters;
    RefreshCaptions();
}

void TVirtualKeyboardFrm::RefreshCaptions() {
    for (auto& panel : Keys)
        for (auto& [button, key] : panel)
            button->SetCaption(ButtonCaption(KeyboardCaption(key, SmallLetters)));
}

void TVirtualKeyboardFrm::PressLanguage() {
    Russian = !Russian;
    // The Russian flag also picks the panel that PressAt searches.
    Panels[1]->setVisible(Russian);
    Panels[0]->setVisible(!Russian);
}

void TVirtualKeyboardFrm::PressOk() {
    // This is the only place the caller's string is written.
    if (Target != nullptr)
        *Target = CommonEdit->text().toStdString();
    // The results 1 and 2 match what the popup factory reports for Ok and Cancel.
    done(1);
}

void TVirtualKeyboardFrm::PressCancel() {
    done(2);
}

void TVirtualKeyboardFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

void TVirtualKeyboardFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CommonEdit->setFocus();
    // The whole line is selected when shown, so the first character key replaces the old text.
    CommonEdit->selectAll();
}

bool TVirtualKeyboardFrm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the line edit and the dialog from handling Return, Enter or Escape
    // themselves.
    if (watched == CommonEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            PressOk();
            return true;
        }
        if (key == Qt::Key_Escape) {
            PressCancel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
