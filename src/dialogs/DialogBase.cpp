/*
 * Provides the shared base for the program's frameless dialogs. It holds the scoped swap of an
 * event hook, row geometry, the title panel and an optional invisible escape button. Subclasses
 * create their controls and then call Init, which fills the values and then places the controls.
 * Panels register press actions that the event filter runs. The keypad, pick lists and nested
 * dialogs run through helpers that hide or raise the dialog and refresh its values afterwards. A
 * modal form ends with done(1) on Ok or done(2) on escape. A non-modal one closes once through
 * Release, also when another window becomes active.
 */
#include "dialogs/DialogBase.h"

#include "controls/Concealment.h"
#include "controls/LbButton.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace zorvat {

// ---- Hooks ----

TScopedEventHook::TScopedEventHook(TEventHook hook, std::function<void()> refresh) : hook_(std::move(hook)) {
    // Install returns the handler it displaced, and the destructor hands that handler back.
    // Without Install nothing is swapped.
    if (hook_.Install)
        previous_ = hook_.Install(std::move(refresh));
}

TScopedEventHook::~TScopedEventHook() {
    // Restoring needs both closures; if either is missing the displaced handler is dropped.
    if (hook_.Install && hook_.Restore)
        hook_.Restore(std::move(previous_));
}

// ---- Rows ----

QRect TDialogRows::Row(int k) const {
    // With Spacing 4 and FieldHeight 20, row 0 starts at 4 and row 1 at 28.
    const int top = k * FieldHeight + (k + 1) * Spacing;
    return QRect(Spacing, top, Width - 2 * Spacing, FieldHeight);
}

QRect TDialogRows::Left(int k) const {
    const QRect r = Row(k);
    // Two halves share the width minus three spacings; with Width 208 and Spacing 4, each is 98
    // wide, at x 4 and x 106.
    return QRect(Spacing, r.top(), (Width - 3 * Spacing) / 2, FieldHeight);
}

QRect TDialogRows::Right(int k) const {
    const QRect r = Row(k);
    const int w = (Width - 3 * Spacing) / 2;
    return QRect(2 * Spacing + w, r.top(), w, FieldHeight);
}

// ---- The dialog ----

TDialogBase::TDialogBase(QWidget* owner, const char* name, const std::string& title, bool escapeButton)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(name);
    // The channel active at construction stays this dialog's channel: View, Range and ActiveTrace
    // use ViewIndex even if the active channel changes later.
    if (MainServices != nullptr)
        ViewIndex = MainServices->GetActiveViewIndex();
    TopPanel = new QLabel(QString::fromStdString(Translate(title)), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(CurrentViewProperties().TopPanelColor));
    TopPanel->setPalette(palette);
    // The filter lets a drag on the title move the dialog.
    TopPanel->installEventFilter(this);
    if (escapeButton) {
        // Invisible, but shown: the Cancel key clicks only a visible button.
        EscapeButton = new TLbButton(this);
        EscapeButton->setObjectName("EscapeButton");
        // Zero size keeps it invisible while it still counts as shown.
        EscapeButton->setGeometry(0, 0, 0, 0);
        EscapeButton->SetCancel(true);
        EscapeButton->OnClick = [this](TLbButton*) { EscapeButtonClick(); };
    }
}

TDialogBase::~TDialogBase() {
    // A dialog destroyed out of sight (during a calibration sweep) is not shown on its way out.
    if (Concealed)
        Concealed->Abandon();
}

void TDialogBase::Init() {
    // Values are filled before ArrangeControls places the controls.
    UpdateValues();
    ArrangeControls();
}

void TDialogBase::OkMouseDown() {
    // Result 1 means Ok and 2 means escape, for the caller of exec.
    if (isModal())
        done(1);
    else
        Release();
}

void TDialogBase::EscapeButtonClick() {
    if (isModal())
        done(2);
    else
        Release();
}

void TDialogBase::Release() {
    // Once released, every later call returns at once, so close runs only once.
    if (Released)
        return;
    Released = true;
    // Closing frees a form shown without waiting (ShowWithoutWaiting); one the opener owns only closes.
    close();
}

void TDialogBase::ShowWithoutWaiting() {
    // With this attribute, the close in Release also deletes the form.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
}

TLbButton* TDialogBase::GetButton(const char* name) const {
    // dynamic_cast: the button class has no meta-object of its own.
    return dynamic_cast<TLbButton*>(findChild<QWidget*>(QString::fromUtf8(name)));
}

QLabel* TDialogBase::GetPanel(const char* name) const {
    // Searches all descendants. It gives null when no QLabel has the name.
    return findChild<QLabel*>(QString::fromUtf8(name));
}

std::string TDialogBase::PanelText(const char* name) const {
    const QLabel* panel = GetPanel(name);
    // An unknown name gives an empty string.
    return panel != nullptr ? panel->text().toStdString() : std::string();
}

TRangeView* TDialogBase::View() const {
    return MainServices != nullptr ? MainServices->GetView(ViewIndex) : nullptr;
}

TRange* TDialogBase::Range() const {
    TRangeView* view = View();
    return view != nullptr ? view->GetRange() : nullptr;
}

TMeasurement* TDialogBase::ActiveTrace() const {
    TRangeView* view = View();
    // An empty measure list gives null without asking the list for its active entry.
    if (view == nullptr || view->GetMeasureList().GetCount() == 0)
        return nullptr;
    return view->GetMeasureList().GetActiveMeasurement();
}

QLabel* TDialogBase::AddCaption(const char* name, const std::string& caption) {
    // A leading space, like ShowValue, keeps the text off the panel edge.
    QLabel* panel = MakeDialogPanel(this, name, " " + Translate(caption), false);
    return panel;
}

QLabel* TDialogBase::AddValue(const char* name) {
    return MakeDialogPanel(this, name, " ", true);
}

TLbButton* TDialogBase::AddButton(const char* name, const std::string& caption,
                                  std::function<void()> action) {
    TLbButton* button = MakeDialogButton(this, Translate(caption));
    button->setObjectName(name);
    // The action runs on mouse down rather than on click.
    button->OnMouseDown = [action = std::move(action)](TLbButton* pressed, Qt::MouseButton) {
        // A disabled button still hears the press; its owner ignores it.
        if (pressed->IsEnabledButton() && action)
            action();
    };
    return button;
}

void TDialogBase::OnPress(QWidget* panel, std::function<void()> action) {
    // A second registration for the same panel replaces the earlier action.
    PressActions[panel] = std::move(action);
    panel->installEventFilter(this);
}

void TDialogBase::ShowValue(QLabel* panel, const std::string& text) {
    // A null panel is ignored.
    if (panel != nullptr)
        panel->setText(QString::fromStdString(" " + text));
}

std::string TDialogBase::WithUnit(double value, int unitKind) {
    // index starts at 0 for FormatWithUnit and is not read afterwards.
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(unitKind));
}

std::int32_t TDialogBase::Truncated(double value) {
    // NaN gives 0. Other values are clamped to the int32 range and truncated toward zero: 3.9
    // gives 3, -3.9 gives -3, and 1e12 gives 2147483647.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(std::clamp(value, -2147483648.0, 2147483647.0));
    return static_cast<std::int32_t>(t);
}

void TDialogBase::PlacePair(QWidget& caption, QWidget& value, const QRect& row) {
    // Passes right and bottom as left + width and top + height, not QRect's inclusive right() and
    // bottom().
    LayoutCaptionValuePanels(caption, value, row.left(), row.top(), row.left() + row.width(),
                             row.top() + row.height());
}

bool TDialogBase::OpenKeypad(int unitKind, int unitIndex, std::function<double()> getter,
                             std::function<void(double)> setter) {
    // When the digital panel is off, nothing opens and false is returned.
    if (!CurrentViewProperties().UseDigitalPanel)
        return false;
    // The setter may run after this dialog is gone. The guard limits UpdateValues and BringToFront
    // to a dialog that still exists.
    QPointer<TDialogBase> self(this);
    TKeypadRequest request;
    request.UnitKind = unitKind;
    request.UnitIndex = unitIndex;
    request.Getter = std::move(getter);
    request.Setter = [self, setter = std::move(setter)](double value) {
        if (setter)
            setter(value);
        if (self)
            self->UpdateValues();
    };
    request.Modal = true;
    Popups().OpenKeypad(request);
    if (self)
        BringToFront();
    return true;
}

int TDialogBase::RunConcealed(const std::function<int()>& child) {
    QPointer<TDialogBase> self(this);
    int result = 0;
    {
        TConcealment concealed(*this);
        // A missing child gives 0.
        result = child ? child() : 0;
    }
    if (self)
        UpdateValues();
    return result;
}

void TDialogBase::Conceal() {
    if (!Concealed)
        Concealed.emplace(*this);
}

void TDialogBase::Reveal() {
    Concealed.reset();
}

int TDialogBase::OpenPickList(TPickListKind kind) {
    TPickListRequest request;
    request.Kind = kind;
    request.Modal = true;
    // request is captured by reference; the child runs and returns inside RunConcealed, while
    // request still exists.
    return RunConcealed([&request] { return Popups().OpenPickList(request); });
}

void TDialogBase::BringToFront() {
    raise();
    activateWindow();
}

TDialogRows TDialogBase::ApplyMetrics(int widthH) {
    const TViewProperties& vp = CurrentViewProperties();
    ApplyButtonFont(*this);
    TDialogRows rows;
    rows.Spacing = vp.Spacing;
    rows.FieldHeight = vp.FieldHeight;
    // Width is two spacings plus the width of widthH "H" characters. The font is applied first, so
    // TextWidth measures in it.
    rows.Width = 2 * vp.Spacing + TextWidth(QString(widthH, QChar('H')));
    return rows;
}

int TDialogBase::TextWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

void TDialogBase::ArrangeTableEditor(QTableWidget& grid, QWidget& scrollShape,
                                     std::span<const int> columnWidths, int extraWidth,
                                     const std::array<QWidget*, 6>& buttons) {
    const TViewProperties& vp = CurrentViewProperties();
    const int S = vp.Spacing;
    const int F = vp.FieldHeight;
    int columns = 0;
    for (int w : columnWidths)
        columns += w;
    // With columns 100 and 80, S = 4 and no extra width, W = 100 + 80 + 16 = 196. The height is 8F
    // + 5S + 5.
    const int W = columns + 4 * S + extraWidth;
    setFixedSize(W, 8 * F + 5 * S + 5);
    TopPanel->setGeometry(S, S, W - 2 * S, F);
    // The grid runs from F + 2S down to 6F + 2S + 5. The scroll shape is an S-wide strip at the
    // grid's right.
    const int gridBottom = 6 * F + 2 * S + 5;
    grid.setGeometry(S, F + 2 * S, W - 4 * S, gridBottom - (F + 2 * S));
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setRowHeight(r, F);
    for (int c = 0; c < grid.columnCount() && c < static_cast<int>(columnWidths.size()); ++c)
        grid.setColumnWidth(c, columnWidths[static_cast<std::size_t>(c)]);
    scrollShape.setGeometry(W - 2 * S, F + 2 * S, S, gridBottom - (F + 2 * S));
    // Six buttons form two rows of three, each (W - 4S) / 3 wide. Buttons 0..2 go one spacing
    // under the grid, and 3..5 one field and spacing lower.
    const int g = (W - 4 * S) / 3;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int column = static_cast<int>(i % 3);
        const int top = i < 3 ? gridBottom + S : gridBottom + F + 2 * S;
        buttons[i]->setGeometry((column + 1) * S + column * g, top, g, F);
    }
}

void TDialogBase::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

void TDialogBase::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Shown without waiting, the form goes when another window becomes active.
    if (event->type() == QEvent::ActivationChange && !isModal() && isVisible() && !isActiveWindow())
        Release();
}

void TDialogBase::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter act only through the form's Cancel and Default buttons (their key filter ran
    // before this); the dialog's own reject and default-button handling stay out.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TDialogBase::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only the three mouse events are handled here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    if (watched == TopPanel) {
        // The title consumes presses, moves and releases for dragging.
        TitleDrag.Mouse(*this, type, static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    // Only a press runs a panel's action; moves and releases go on to the base handler.
    if (type == QEvent::MouseButtonPress) {
        const auto it = PressActions.find(watched);
        if (it != PressActions.end()) {
            // A copy: the action may rebuild the panels' table.
            const std::function<void()> action = it->second;
            action();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDialogBase::mousePressEvent(QMouseEvent* event) {
    // With FaceDrags set, the whole face drags the dialog. The base handler still runs afterwards.
    if (FaceDrags)
        TitleDrag.Mouse(*this, QEvent::MouseButtonPress, event->position().toPoint());
    QDialog::mousePressEvent(event);
}

void TDialogBase::mouseMoveEvent(QMouseEvent* event) {
    if (FaceDrags)
        TitleDrag.Mouse(*this, QEvent::MouseMove, event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void TDialogBase::mouseReleaseEvent(QMouseEvent* event) {
    if (FaceDrags)
        TitleDrag.Mouse(*this, QEvent::MouseButtonRelease, event->position().toPoint());
    QDialog::mouseReleaseEvent(event);
}

} // namespace zorvat
