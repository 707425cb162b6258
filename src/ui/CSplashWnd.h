#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

class QTimer;

// The borderless picture shown while the main window is built. It goes by itself after its
// delay, or at the first key press or mouse button press anywhere in the program, whichever
// comes first; the press itself still reaches its target. Interface thread only.
class CSplashWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 3500;

    explicit CSplashWnd(int delayMs = kDelayMs);
    ~CSplashWnd() override;

    // Shows it centred on the primary screen and starts the delay.
    void ShowCentred();
    // Hides it for good and calls the removal handler once; it deletes itself afterwards.
    void Remove();
    // Called as it goes (the main window repaints what it covered).
    void SetRemovalHandler(std::function<void()> handler) { m_onRemoved = std::move(handler); }
    QTimer* Timer() const { return m_pTimer; }

    // The picture for a pixel ratio: the bundled background with the program's name and version
    // written on it.
    static QImage DrawPicture(qreal pixelRatio = 1.0);
    static QSize PictureSize() { return {480, 280}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QTimer* m_pTimer;
    std::function<void()> m_onRemoved;
    bool m_bRemoved = false;
};
