/*
 * Shows the start-up window: the constructor makes a single-shot close timer and an animation
 * timer, then either plays a logo file as a movie or animates the drawn Smith chart, centres the
 * window on the primary screen and starts the close countdown. The main window's OnIntroClose hook
 * is pointed at CloseSoon to shorten that countdown, and is cleared again on hide and on
 * destruction. An application-wide event filter closes the window when a modal window shows.
 * Painting draws either the movie's current frame or DrawLogo at the current phase.
 */
#include "app/SplashScreen.h"

#include "app/MainFrm.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace zorvat {

namespace {

// One lap of the marker along the curve: 36 steps of 80 ms each, so a lap takes 2880 ms.
constexpr int kAnimationSteps = 36;
constexpr int kAnimationMs = 80;

} // namespace

TIntro::TIntro(TMainFrm& main)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Main(main) {
    setWindowTitle("Intro");
    setAttribute(Qt::WA_DeleteOnClose);
    // The drawn logo's size; a logo file replaces it with the size of its first frame in FormShow.
    resize(kSize, kSize);
    Timer1 = new QTimer(this);
    // Single shot with the long 10000 ms interval; CloseSoon restarts it with 1000 ms.
    Timer1->setSingleShot(true);
    Timer1->setInterval(kShowMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Animation = new QTimer(this);
    Animation->setInterval(kAnimationMs);
    connect(Animation, &QTimer::timeout, this, [this] {
        // Phase wraps from 35 back to 0; update() only schedules a paintEvent.
        Phase = (Phase + 1) % kAnimationSteps;
        update();
    });
    // Runs before the centring below because a logo file can change the window's size there.
    FormShow();
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 × 1080 screen at 0,0 with the 315-pixel window: x = (1920 − 315) / 2 = 802, y
        // = (1080 − 315) / 2 = 382.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    show();
    Timer1->start();
    // Watches every window's showing for a modal one, for its short life.
    qApp->installEventFilter(this);
}

TIntro::~TIntro() {
    // The main window must no longer reach this object through its hook once it is freed.
    Main.OnIntroClose = nullptr;
}

void TIntro::FormShow() {
    // A logo file beside the program replaces the drawn one; one that cannot be read leaves the window
    // empty for its time, unreported.
    const std::string file = DataPath("QLX_KT90.gif");
    // The error_code overload makes a filesystem error count as "no file", which leads to the
    // drawn animation.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        auto* movie = new QMovie(QString::fromStdString(file), QByteArray(), this);
        // The window takes its size from the first frame, so that frame must exist and not be
        // null.
        if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentImage().isNull()) {
            resize(movie->currentImage().size());
            Logo = movie;
            connect(Logo, &QMovie::frameChanged, this, [this] { update(); });
            Logo->start();
        } else {
            delete movie;
            // With Phase at −1 and the animation timer never started, paintEvent only fills the
            // background.
            Phase = -1;
        }
    } else {
        Animation->start();
    }
    // Set on both branches, so the main window's report works whichever logo is shown.
    Main.OnIntroClose = [this] { CloseSoon(); };
}

void TIntro::CloseSoon() {
    // start(ms) restarts the timer with the new interval, so a second report moves the close to
    // one second after it.
    Timer1->start(kAfterReportMs);
}

void TIntro::Timer1Timer() {
    Timer1->stop();
    // With WA_DeleteOnClose set, this also frees the widget, and its destructor clears the hook.
    close();
}

void TIntro::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding ends the work of both logo kinds, so nothing keeps repainting a window that is gone.
    Animation->stop();
    if (Logo != nullptr) {
        Logo->stop();
        delete Logo;
        Logo = nullptr;
    }
    // Once hidden, a report from the main window no longer restarts the timer.
    Main.OnIntroClose = nullptr;
}

bool TIntro::eventFilter(QObject* watched, QEvent* event) {
    // Only the showing of other widgets counts; this window's own show is skipped.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        // The isVisible test lets only the first modal window close it.
        if (widget->isWindow() && widget->isModal() && isVisible())
            close();
    }
    // The event always goes on to the watched widget; this filter never swallows it.
    return QWidget::eventFilter(watched, event);
}

void TIntro::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (Logo != nullptr) {
        // The frame is drawn unscaled at the corner; the window was sized to it.
        p.drawImage(0, 0, Logo->currentImage());
        return;
    }
    p.fillRect(rect(), QColor(47, 47, 47));
    // The window is kSize square in this case, so the pixmap lands at offset 0,0.
    if (Phase >= 0)
        p.drawPixmap((width() - kSize) / 2, (height() - kSize) / 2, DrawLogo(Phase));
}

QPixmap TIntro::DrawLogo(int phase) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(QColor(47, 47, 47));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The chart centre is raised 20 pixels to leave room for the text below: (157.5, 137.5).
    const QPointF centre(kSize / 2.0, kSize / 2.0 - 20);
    const double radius = 110;
    // A Smith chart: the outer circle, the real axis and a few circles of constant resistance.
    p.setPen(QPen(QColor(128, 128, 128), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    for (double r : {0.5, 1.0, 2.0}) {
        // A circle for resistance r has radius 1 / (1 + r) of the outer one and touches its right
        // edge: r = 1 gives cr = 55, centred 55 pixels right of the chart centre.
        const double cr = radius / (1 + r);
        p.drawEllipse(QPointF(centre.x() + radius - cr, centre.y()), cr, cr);
    }
    // The measured curve winds round the chart; its bright head moves with the phase.
    QPainterPath curve;
    const int steps = 180;
    for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        // Over the path the radius shrinks linearly from 0.85 to 0.34 of the chart's radius while
        // the angle makes three full turns (6π).
        const double rho = 0.85 * (1 - 0.6 * t);
        const double angle = 6 * std::numbers::pi * t;
        // Screen y grows downwards, so subtracting the sine makes the curve turn counter-clockwise
        // on screen.
        const QPointF point(centre.x() + radius * rho * std::cos(angle),
                            centre.y() - radius * rho * std::sin(angle));
        if (k == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    p.setPen(QPen(QColor(255, 255, 0), 2.5));
    p.drawPath(curve);
    // The head's share of the path length: phase 9 gives 9 / 36 = 0.25, a quarter of the way from
    // the outer start.
    const double head = static_cast<double>(phase % kAnimationSteps) / kAnimationSteps;
    const QPointF marker = curve.pointAtPercent(head);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 64, 64));
    p.drawEllipse(marker, 6, 6);
    // The program's name under the chart.
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(230, 230, 230));
    // The name sits in rows 245 to 285 and the subtitle in rows 280 to 304 of the 315-pixel
    // pixmap.
    p.drawText(QRect(0, kSize - 70, kSize, 40), Qt::AlignCenter, "ZORVAT");
    font.setPixelSize(14);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(160, 160, 160));
    p.drawText(QRect(0, kSize - 35, kSize, 24), Qt::AlignCenter, "Vector Reflectometer");
    return pixmap;
}

} // namespace zorvat
