// The text keyboard: one line of the caller's text edited with the mouse on an English or a Russian key
// panel. Ok writes the line back into the caller's string and ends with 1; Cancel ends with 2.
#pragma once

#include "controls/KeypadEngine.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;

namespace zorvat {

class TLbButton;

enum class TKeyKind { Char, Backspace, Del, Caps, Lang, Space, Left, Right };

struct TKeyboardKey {
    int Row = 0;
    int Col = 0;
    int Cells = 1; // 2 for Caps, the language key and Del, 7 for the space bar
    TKeyKind Kind = TKeyKind::Char;
    QString Text; // the character typed (capital form); the caption of the other keys
};

// The keys of a panel in rows and columns.
const std::vector<TKeyboardKey>& KeyboardLayout(bool russian);
// The caption of a character key with the small-letters flag: letters change case, the rest stays.
QString KeyboardCaption(const TKeyboardKey& key, bool smallLetters);

class TVirtualKeyboardFrm : public QDialog {
public:
    // text: the caller's string, not owned; written on Ok only.
    TVirtualKeyboardFrm(QWidget* owner, std::string* text);

    // ---- Keys ----
    void PressKey(const TKeyboardKey& key);
    void PressCaps();
    void PressLanguage();
    void PressOk();
    void PressCancel();

    bool IsRussianShown() const { return Russian; }
    QString Text() const;
    QLineEdit* GetCommonEdit() const { return CommonEdit; }
    // The caption a key of a panel shows now.
    QString CaptionOf(bool russian, int row, int col) const;
    // Presses the key of the front panel at row, column (nothing when there is none).
    void PressAt(int row, int col);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel(bool russian);
    void RefreshCaptions();
    TEditLine ReadLine() const;
    void WriteLine(const TEditLine& line);

    std::string* Target;
    bool SmallLetters = false;
    bool Russian = false;
    QLineEdit* CommonEdit = nullptr;
    QWidget* Panels[2] = {nullptr, nullptr};
    std::vector<std::pair<TLbButton*, TKeyboardKey>> Keys[2];
    int S = 6;
    int H = 0;
};

} // namespace zorvat
