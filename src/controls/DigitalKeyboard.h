// The numeric keypad: one number typed with the mouse (or the keyboard) in any unit of a kind, handed to
// the caller's setter converted into the caller's unit. The keypad keeps no copy of the setting: it reads
// the getter once and calls the setter on Ok; the setter clamps.
#pragma once

#include "controls/KeypadEngine.h"

#include <QDialog>

#include <array>
#include <functional>

class QLineEdit;

namespace zorvat {

class TLbButton;

class TDigitalKeyboardFrm : public QDialog {
public:
    TDigitalKeyboardFrm(QWidget* owner, int unitIndex, int unitKind, std::function<void(double)> setter,
                        std::function<double()> getter);

    // ---- The keys, as the buttons and the physical keyboard call them ----
    void PressDigit(int d);
    void PressPoint();
    void PressBackspace();
    void PressLeft();
    void PressRight();
    void PressMinus();
    void PressUnit(int k);
    void PressOk();
    void PressCancel();
    // A key ('0'..'9', '-', '.') typed on the opener's field before the keypad came up: typed over the
    // selected value once the keypad shows. 0 types nothing.
    void SetFirstKey(char key) { FirstKey = key; }
    void TypeKey(char key);

    QString Text() const;
    QLineEdit* GetCommonEdit() const { return CommonEdit; }
    TLbButton* GetButton(const char* name) const;
    // Where a key in row r, column k stands, with s the spacing and c the cell.
    static QRect KeyRect(int s, int c, int row, int col, int cells);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEditLine ReadLine() const;
    void WriteLine(const TEditLine& line);
    void ShowUnits();
    void Layout();
    void Finish(int result);
    void NotANumber();
    TLbButton* Key(const char* name, const std::string& caption, int row, int col, int cells,
                   std::function<void()> action);

    int UnitKind;
    int ChosenIndex;
    int CallerIndex;
    std::function<void(double)> Setter;
    std::function<double()> Getter;
    QLineEdit* CommonEdit = nullptr;
    QLineEdit* UnitEdit = nullptr;
    std::array<TLbButton*, 5> UnitKeys{};
    bool Dragging = false;
    QPoint DragStart;
    int S = 6;
    int C = 0;
    char FirstKey = 0;
};

} // namespace zorvat
