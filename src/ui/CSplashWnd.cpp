#include "ui/CSplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>

#include "common/BuildConfig.h"
#include "ui/UiIcons.h"

CSplashWnd::CSplashWnd(int delayMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_pTimer(new QTimer(this)) {
    setObjectName("Splash");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    m_picture = DrawPicture(devicePixelRatioF());
    setFixedSize(PictureSize());
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(delayMs);
    connect(m_pTimer, &QTimer::timeout, this, &CSplashWnd::Remove);
}

CSplashWnd::~CSplashWnd() {
    qApp->removeEventFilter(this);
}

void CSplashWnd::ShowCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Every window's presses pass here first, the main window's frame included.
    qApp->installEventFilter(this);
    show();
    m_pTimer->start();
}

void CSplashWnd::Remove() {
    if (m_bRemoved)
        return;
    m_bRemoved = true;
    qApp->removeEventFilter(this);
    m_pTimer->stop();
    hide();
    if (m_onRemoved)
        m_onRemoved();
    close();
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
            // After this event has been delivered: its target may be a child of this window.
            QTimer::singleShot(0, this, &CSplashWnd::Remove);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

QPixmap CSplashWnd::DrawPicture(qreal pixelRatio) {
    const QSize size = PictureSize();
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(0, 0, size.width(), size.height());

    // A morning sky over a green field: the colours of the program's icon.
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, QColor(0x1f, 0x5f, 0xa8));
    sky.setColorAt(0.62, QColor(0x6f, 0xa8, 0xe0));
    sky.setColorAt(0.63, QColor(0x5d, 0xa5, 0x3a));
    sky.setColorAt(1.0, QColor(0x2f, 0x6e, 0x1f));
    p.fillRect(area, sky);

    // Morning light from the upper right, and the faint meridians and parallels of a globe.
    QRadialGradient glow(QPointF(size.width() * 0.78, size.height() * 0.3), size.height() * 0.9);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(area, glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
    p.setBrush(Qt::NoBrush);
    QRectF globe(size.width() * 0.52, -size.height() * 0.35, size.width() * 0.7,
                 size.width() * 0.7);
    p.drawEllipse(globe);
    for (int i = 1; i < 4; ++i) {
        qreal inset = globe.width() * i / 8.0;
        p.drawEllipse(globe.adjusted(inset, 0, -inset, 0));
    }
    for (int i = 1; i < 6; ++i) {
        qreal y = globe.top() + globe.height() * i / 6.0;
        p.drawLine(QPointF(globe.left(), y), QPointF(globe.right(), y));
    }

    // The field's rim.
    QPainterPath rim;
    rim.moveTo(0, size.height() * 0.63);
    rim.cubicTo(size.width() * 0.3, size.height() * 0.58, size.width() * 0.7, size.height() * 0.68,
                size.width(), size.height() * 0.62);
    rim.lineTo(size.width(), size.height());
    rim.lineTo(0, size.height());
    rim.closeSubpath();
    QLinearGradient field(0, size.height() * 0.6, 0, size.height());
    field.setColorAt(0.0, QColor(0x7c, 0xc1, 0x4e));
    field.setColorAt(1.0, QColor(0x2c, 0x66, 0x1c));
    p.fillPath(rim, field);

    const QPixmap icon = uiicons::AppIcon().pixmap(QSize(128, 128), pixelRatio);
    p.drawPixmap(QRectF(28, 36, 128, 128), icon, QRectF(QPointF(0, 0), icon.size()));

    QFont title = QApplication::font();
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    const QRectF titleBox(172, 52, size.width() - 188, 60);
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(titleBox.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, "Sitegarner");
    p.setPen(Qt::white);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, "Sitegarner");

    QFont line = QApplication::font();
    line.setPixelSize(17);
    p.setFont(line);
    p.setPen(QColor(0xee, 0xf4, 0xfb));
    p.drawText(QRectF(174, 112, size.width() - 190, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version %1.%2")
                   .arg(SITEGARNER_VERSION_MAJOR)
                   .arg(SITEGARNER_VERSION_MINOR));
    p.drawText(QRectF(174, 136, size.width() - 190, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QApplication::translate("CSplashWnd", "Web sites on your own disk"));

    QFont small = QApplication::font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRectF(0, size.height() - 30, size.width() - 16, 20),
               Qt::AlignRight | Qt::AlignVCenter,
               QApplication::translate("CSplashWnd", "Starting..."));

    // A thin dark edge: the window has no frame of its own.
    p.setPen(QPen(QColor(0, 0, 0, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    return picture;
}
