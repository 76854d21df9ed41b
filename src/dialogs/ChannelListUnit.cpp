#include "dialogs/ChannelListUnit.h"

#include "controls/LbButton.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "model/MainServices.h"
#include "platform/LanguageDM.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace zorvat {

namespace {

QRect Row(int k, int s, int h, int width) {
    return QRect(s, k * h + (k + 1) * s, width - 2 * s, h);
}

constexpr int kGlyphWidth = 59;
constexpr int kGlyphHeight = 25;

} // namespace

TLayoutChoice LayoutOfButton(int button) {
    switch (button) {
    case 0:
        return {0, 1}; // one channel
    case 1:
        return {1, 2}; // two, one above the other
    default:
        return {5, 4}; // four in two rows of two
    }
}

int NextActiveChannel(int active, int count) {
    return active < count - 1 ? active + 1 : 0;
}

TChannelListGeometry ChannelListGeometry(int s, int h, int W) {
    TChannelListGeometry g;
    const int width = 2 * s + W;
    const int q = (width - 4 * s) / 3;
    g.Form = QSize(width, q + 4 * h + 6 * s);
    g.Title = Row(0, s, h, width);
    g.Active = Row(1, s, h, width);
    g.Maximize = Row(2, s, h, width);
    const int top = 3 * h + 4 * s;
    for (int k = 0; k < 3; ++k)
        g.Layouts[k] = QRect((k + 1) * s + k * q, top, q, q);
    g.Ok = QRect(s, 3 * h + 5 * s + q, width - 2 * s, h);
    return g;
}

QPixmap LayoutGlyph(int button) {
    QPixmap glyph(kGlyphWidth, kGlyphHeight);
    glyph.fill(Qt::white);
    QPainter p(&glyph);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const char* texts[] = {"x1", "x2", "x4"};
    p.drawText(QRect(0, 0, 22, kGlyphHeight), Qt::AlignCenter, QString::fromLatin1(texts[button]));
    // The windows of the layout, in a 33 x 21 frame at the right.
    const QRect frame(24, 2, 32, 20);
    switch (button) {
    case 0:
        p.drawRect(frame);
        break;
    case 1:
        p.drawRect(frame.x(), frame.y(), frame.width(), 9);
        p.drawRect(frame.x(), frame.y() + 11, frame.width(), 9);
        break;
    default:
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                p.drawRect(frame.x() + c * 17, frame.y() + r * 11, 15, 9);
        }
        break;
    }
    return glyph;
}

// ---- The popup ----

TChannelListFrm::TChannelListFrm(QWidget* owner, TChannelLayoutSlots layoutSlots)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), Slots(std::move(layoutSlots)) {
    setObjectName("ChannelListFrm");
    setAttribute(Qt::WA_DeleteOnClose);
    TopPanel = new QLabel(QString::fromStdString(Translate("Channels")), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(CurrentViewProperties().TopPanelColor));
    TopPanel->setPalette(palette);
    TopPanel->installEventFilter(this);

    pnActiveChannel = MakeDialogPanel(this, "pnActiveChannel", " " + Translate("Active Channel"), false);
    pnActiveChannelValue = MakeDialogPanel(this, "pnActiveChannelValue", "", true);
    pnMaximizeChannel = MakeDialogPanel(this, "pnMaximizeChannel", " " + Translate("Maximize Channel"), false);
    pnMaximizeChannelValue = MakeDialogPanel(this, "pnMaximizeChannelValue", "", true);
    for (QLabel* panel : {pnActiveChannel, pnActiveChannelValue, pnMaximizeChannel, pnMaximizeChannelValue})
        panel->installEventFilter(this);

    const char* names[] = {"btOneChannel", "btTwoChannel", "btThreeChannel"};
    for (int k = 0; k < 3; ++k) {
        TLbButton* b = MakeDialogButton(this, "");
        b->setObjectName(names[k]);
        b->Layout = TLbButtonLayout::blGlyphTop;
        b->SetGlyph(LayoutGlyph(k));
        b->SetNumGlyphs(1);
        b->OnMouseDown = [this, k](TLbButton* pressed, Qt::MouseButton) {
            if (pressed->IsEnabledButton())
                ChooseLayout(k);
        };
        btLayouts[k] = b;
    }
    btOk = MakeDialogButton(this, Translate("Ok"));
    btOk->setObjectName("btOk");
    btOk->OnMouseDown = [this](TLbButton* pressed, Qt::MouseButton) {
        if (pressed->IsEnabledButton())
            Ok();
    };

    UpdateValues();
    LayoutControls();
}

TLbButton* TChannelListFrm::GetButton(const char* name) const {
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

std::string TChannelListFrm::ActiveText() const {
    return pnActiveChannelValue->text().toStdString();
}

std::string TChannelListFrm::MaximizeText() const {
    return pnMaximizeChannelValue->text().toStdString();
}

void TChannelListFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    const QFont font = ApplyButtonFont(*this);
    const TChannelListGeometry g = ChannelListGeometry(
        vp.Spacing, vp.FieldHeight, QFontMetrics(font).horizontalAdvance(QString(30, QChar('H'))));
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    LayoutCaptionValuePanels(*pnActiveChannel, *pnActiveChannelValue, g.Active.left(), g.Active.top(),
                             g.Active.left() + g.Active.width(), g.Active.top() + g.Active.height());
    LayoutCaptionValuePanels(*pnMaximizeChannel, *pnMaximizeChannelValue, g.Maximize.left(), g.Maximize.top(),
                             g.Maximize.left() + g.Maximize.width(), g.Maximize.top() + g.Maximize.height());
    for (int k = 0; k < 3; ++k)
        btLayouts[k]->setGeometry(g.Layouts[k]);
    btOk->setGeometry(g.Ok);
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    ApplyDialogMask(*this);
}

void TChannelListFrm::UpdateValues() {
    const int active = MainServices != nullptr ? MainServices->GetActiveViewIndex() : 0;
    pnActiveChannelValue->setText(QString::fromStdString(" " + std::to_string(active + 1)));
    const bool maximized = Slots.GetViewMaximized && Slots.GetViewMaximized();
    pnMaximizeChannelValue->setText(QString::fromStdString(" " + OnOffText(maximized)));
}

// ---- Actions ----

void TChannelListFrm::NextChannel() {
    if (MainServices != nullptr)
        MainServices->SetActiveView(
            NextActiveChannel(MainServices->GetActiveViewIndex(), MainServices->GetChannelCount()));
    UpdateValues();
}

void TChannelListFrm::ToggleMaximize() {
    if (Slots.SetViewMaximized)
        Slots.SetViewMaximized(!(Slots.GetViewMaximized && Slots.GetViewMaximized()));
    UpdateValues();
}

void TChannelListFrm::ChooseLayout(int button) {
    const TLayoutChoice choice = LayoutOfButton(button);
    if (Slots.SetChannelLayout)
        Slots.SetChannelLayout(choice.Layout);
    if (MainServices != nullptr)
        MainServices->SetChannelCount(choice.Count);
    // The window may have lowered the active channel.
    UpdateValues();
}

void TChannelListFrm::Ok() {
    close();
}

void TChannelListFrm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Shown without waiting, the popup goes as soon as another window (the main window too) is activated.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !isModal())
        close();
}

void TChannelListFrm::keyPressEvent(QKeyEvent* event) {
    // No escape button: Escape does nothing here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TChannelListFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

bool TChannelListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    if (watched == pnActiveChannel || watched == pnActiveChannelValue) {
        if (type == QEvent::MouseButtonPress)
            NextChannel();
        return true;
    }
    if (watched == pnMaximizeChannel || watched == pnMaximizeChannelValue) {
        if (type == QEvent::MouseButtonPress)
            ToggleMaximize();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
