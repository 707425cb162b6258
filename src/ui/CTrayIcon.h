#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// The icon in the desktop's notification area: idle, or animated while a download runs.
// Where the desktop has no tray, nothing is shown and IsAvailable is false.
// Interface thread only.
class CTrayIcon : public QObject {
    Q_OBJECT

public:
    CTrayIcon(QMenu* menu, QObject* parent);

    static bool IsAvailable();
    bool IsShown() const;
    // Shows the idle picture with the tooltip "Idle"; the animation starts again at 0.
    void ShowIdle();
    // One step of the animation: frames 0 to 5 and back again, with the tooltip given.
    void Step(const QString& tooltip);
    void Remove();
    int GetCounter() const { return m_nCounter; }
    // The frame the last step showed.
    int GetShownFrame() const { return m_nShownFrame; }

signals:
    // A double click (or the platform's activation) on the icon.
    void RestoreRequested();

private:
    void Show(const QIcon& icon, const QString& tooltip);

    QSystemTrayIcon* m_pIcon;
    int m_nCounter = 0;
    int m_nShownFrame = -1;
    bool m_bShown = false;
};
