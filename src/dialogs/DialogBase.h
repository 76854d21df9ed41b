// What every caption/value dialog and table editor shares: the borderless painted face with its title
// bar drag, the hidden escape button (Escape gives 2), Ok acting on press (1 when modal, else the form
// frees itself), release on deactivation when shown without waiting, and the three ways a field edits
// the model: a toggle, the keypad (only while UseDigitalPanel is set) and a pick list or child dialog
// run with the dialog out of sight.
//
// A dialog never keeps a model object across user actions: it names its channel by index and looks the
// channel, trace or range up at every action and every UpdateValues, doing nothing when it is gone
// (the automation server can delete traces while a dialog is open).
#pragma once

#include "controls/Concealment.h"
#include "controls/DialogLook.h"
#include "controls/Popups.h"

#include <QDialog>
#include <QPointer>

class QTableWidget;

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

class QLabel;

namespace zorvat {

class TLbButton;
class TMeasurement;
class TRange;
class TRangeView;

// Holds a handler in a one-subscriber event slot for a scope and puts the previous one back at its end,
// whichever way the scope ends.
template <class Fn> class TScopedSlot {
public:
    TScopedSlot(Fn& slot, Fn handler) : slot_(slot), previous_(std::exchange(slot, std::move(handler))) {}
    ~TScopedSlot() { slot_ = std::move(previous_); }
    TScopedSlot(const TScopedSlot&) = delete;
    TScopedSlot& operator=(const TScopedSlot&) = delete;

private:
    Fn& slot_;
    Fn previous_;
};

// A slot of the program (the main window's OnCalStatusChange or OnTriggerChange) as the program hands
// it to a dialog: Install puts the dialog's refresh there and gives back what was there; Restore puts
// that back. Empty closures: the dialog follows nothing.
struct TEventHook {
    std::function<std::function<void()>(std::function<void()>)> Install;
    std::function<void(std::function<void()>)> Restore;
};

// Installs a refresh through a hook for its lifetime.
class TScopedEventHook {
public:
    TScopedEventHook(TEventHook hook, std::function<void()> refresh);
    ~TScopedEventHook();
    TScopedEventHook(const TScopedEventHook&) = delete;
    TScopedEventHook& operator=(const TScopedEventHook&) = delete;

private:
    TEventHook hook_;
    std::function<void()> previous_;
};

// The rows of a caption/value dialog: row k spans k x F + (k + 1) x S to (k + 1) x (F + S), from S to
// width - S; n rows make a (n + 1) S + n F high form.
struct TDialogRows {
    int Spacing = 6;
    int FieldHeight = 0;
    int Width = 0; // the form's width
    QRect Row(int k) const;
    // Two buttons sharing row k, each (width - 3S) / 2 wide.
    QRect Left(int k) const;
    QRect Right(int k) const;
    int Height(int rows) const { return (rows + 1) * Spacing + rows * FieldHeight; }
};

class TDialogBase : public QDialog {
public:
    // owner: the main window (not owned). title: English, translated here. escapeButton: caption/value
    // dialogs have one, pick lists and table editors none. The derived constructor builds its controls
    // and then calls Init().
    TDialogBase(QWidget* owner, const char* name, const std::string& title, bool escapeButton);
    ~TDialogBase() override;

    // ---- The handlers every dialog shares ----
    // Ok's press: 1 when modal, else the form frees itself.
    void OkMouseDown();
    // The hidden escape button's click: 2.
    void EscapeButtonClick();
    // Shows the form without waiting; it frees itself when it closes (Ok, Escape, deactivation).
    void ShowWithoutWaiting();
    // Closes the form, which frees it when it was shown without waiting (once; later calls do nothing).
    void Release();
    bool IsReleased() const { return Released; }

    TLbButton* GetButton(const char* name) const;
    QLabel* GetPanel(const char* name) const;
    // The text of a panel as shown (tests read the value fields).
    std::string PanelText(const char* name) const;
    // The channel the dialog works on, and what it shows of it, looked up now (null when gone).
    TRangeView* View() const;
    TRange* Range() const;
    TMeasurement* ActiveTrace() const;

    // Rereads the model into the fields.
    virtual void UpdateValues() = 0;

protected:
    // Sizes and places every control from the display properties' metrics.
    virtual void ArrangeControls() = 0;
    // UpdateValues, then ArrangeControls; the derived constructor's last step.
    void Init();

    // ---- Building ----
    // A caption field (" " + translated caption) and its value field under it.
    QLabel* AddCaption(const char* name, const std::string& caption);
    QLabel* AddValue(const char* name);
    // A dialog button that runs `action` on press while enabled.
    TLbButton* AddButton(const char* name, const std::string& caption, std::function<void()> action);
    // A panel that runs `action` on press.
    void OnPress(QWidget* panel, std::function<void()> action);
    // " " + text into a value field.
    static void ShowValue(QLabel* panel, const std::string& text);
    // A quantity in the unit of a table that suits it ("1.785 GHz"): value in the table's base unit.
    static std::string WithUnit(double value, int unitKind);
    // A keypad number truncated toward zero as the integer settings take it (saturating; NaN gives 0).
    static std::int32_t Truncated(double value);
    // Places a caption/value pair in a row.
    static void PlacePair(QWidget& caption, QWidget& value, const QRect& row);
    // The whole free face drags the window, not only the title bar.
    void DragByFace() { FaceDrags = true; }

    // ---- Editing ----
    // The keypad with a unit table and closures, modally; only while UseDigitalPanel is set (else
    // nothing happens and false comes back). The setter writes and then refreshes the fields.
    bool OpenKeypad(int unitKind, int unitIndex, std::function<double()> getter,
                    std::function<void(double)> setter);
    // Runs a pick list or child dialog with this dialog out of sight, and shows it again in front
    // whatever happens meanwhile (an exception included); then UpdateValues. Returns the child's result.
    int RunConcealed(const std::function<int()>& child);
    // The same for a child whose end comes later, through a callback (a calibration sweep): out of sight
    // from Conceal to Reveal (or to the dialog's end).
    void Conceal();
    void Reveal();
    int OpenPickList(TPickListKind kind);
    // Back in front after a popup.
    void BringToFront();

    // ---- Arrangement ----
    // The button font on every control; the metrics of the rows for a form `widthH` capital H wide.
    TDialogRows ApplyMetrics(int widthH = 30);
    int TextWidth(const QString& text) const;
    // The table editors' face: the title, the grid (rows of the field height, the columns as wide as given)
    // with its indicator strip at the right, and two rows of three buttons under it; as wide as the columns
    // and `extraWidth` more.
    void ArrangeTableEditor(QTableWidget& grid, QWidget& scrollShape, std::span<const int> columnWidths,
                            int extraWidth, const std::array<QWidget*, 6>& buttons);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QLabel* TopPanel = nullptr;
    TLbButton* EscapeButton = nullptr;
    // The channel that was active when the dialog opened.
    std::int32_t ViewIndex = 0;

private:
    std::map<QObject*, std::function<void()>> PressActions;
    TCaptionDrag TitleDrag;
    bool FaceDrags = false;
    bool Released = false;
    std::optional<TConcealment> Concealed;
};

} // namespace zorvat
