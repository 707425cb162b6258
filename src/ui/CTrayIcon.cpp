/*
 * Drives a system tray icon through one private Show, used by both the idle picture and the
 * animation steps. Step advances only when called; there is no timer here.
 */
#include "ui/CTrayIcon.h"

#include <cstdlib>

#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/UiIcons.h"

CTrayIcon::CTrayIcon(QMenu* menu, QObject* parent)
    : QObject(parent), m_pIcon(new QSystemTrayIcon(this)) {
    // The tray icon does not take ownership of the menu, so the menu must outlive it.
    m_pIcon->setContextMenu(menu);
    connect(m_pIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    emit RestoreRequested();
            });
}

bool CTrayIcon::IsAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTrayIcon::IsShown() const {
    return m_bShown;
}

void CTrayIcon::Show(const QIcon& icon, const QString& tooltip) {
    m_pIcon->setIcon(icon);
    // The notification area keeps tooltips short.
    m_pIcon->setToolTip(tooltip.left(63));
    // Records that the icon is wanted, even where there is no tray. Since availability is asked
    // again each time, a tray that turns up later gets the icon at the next Show.
    m_bShown = true;
    if (IsAvailable() && !m_pIcon->isVisible())
        m_pIcon->show();
}

void CTrayIcon::ShowIdle() {
    m_nCounter = 0;
    m_nShownFrame = -1;
    Show(uiicons::TrayIdle(), tr("Idle"));
}

void CTrayIcon::Step(const QString& tooltip) {
    // The counter runs from -5 to 5, and its absolute value is the frame: after 5 it jumps to -5
    // and climbs back to 0, a round of 11 steps.
    m_nShownFrame = std::abs(m_nCounter);
    Show(uiicons::TrayFrame(m_nShownFrame), tooltip);
    // 0, 1, ... 5, 5, 4, ... 1, 0, 1, ...
    m_nCounter = m_nCounter < 5 ? m_nCounter + 1 : -m_nCounter;
}

void CTrayIcon::Remove() {
    m_bShown = false;
    m_pIcon->hide();
}
