/*
 * Shows a fixed-size picture at start and takes it away again. ShowCentred installs an
 * application-wide event filter and starts a one-shot timer; the timeout and the first press both
 * lead to Remove, which undoes the two, hides the window, runs the handler and closes. The picture
 * is drawn once in the constructor, so painting only copies it.
 */
#include "ui/CSplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "common/BuildConfig.h"

CSplashWnd::CSplashWnd(int delayMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_pTimer(new QTimer(this)) {
    setObjectName("Splash");
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the object, so it must be created with new and not be used after Remove has
    // returned to the event loop.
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
    // The timeout and several presses queued close together can each get here; only the first does
    // the work, so the handler runs once.
    if (m_bRemoved)
        return;
    m_bRemoved = true;
    qApp->removeEventFilter(this);
    m_pTimer->stop();
    hide();
    // The window is already hidden but the object still whole, so the handler can repaint what lay
    // beneath.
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
        // With this window as its context, the call is dropped if the window is deleted first.
        case QEvent::NonClientAreaMouseButtonDblClick:
            // Once this event has been delivered: it may be aimed at this window itself.
            QTimer::singleShot(0, this, &CSplashWnd::Remove);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

QImage CSplashWnd::DrawPicture(qreal pixelRatio) {
    // The background is a committed picture (res/icons/MakeIcons.cpp): Qt spreads large
    // gradient fills over a thread pool, which a start need not wake. The words are drawn here,
    // so the version is always this build's.
    QImage picture(pixelRatio > 1 ? ":/icons/splash@2x.png" : ":/icons/splash.png");
    const QSize size = PictureSize();
    if (picture.isNull()) {
        picture = QImage(size * pixelRatio, QImage::Format_RGB32);
        picture.fill(QColor(0x1f, 0x5f, 0xa8));
    }
    // Taken from the real width, not from pixelRatio: a picture 960 pixels wide gets 2, a plain
    // one 480 wide gets 1. The painter then works in the same 480 by 280 units for each of them,
    // which is what the fixed boxes below rely on.
    picture.setDevicePixelRatio(picture.width() / static_cast<qreal>(size.width()));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont title = QApplication::font();
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    const QRectF titleBox(172, 52, size.width() - 188, 60);
    // The shadow goes first, 2 units right and down, so the white title covers most of it.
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

    return picture;
}
