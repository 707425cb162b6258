#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>

#include "common/Format.h"
#include "ui/CSplashWnd.h"

class CMainFrame;
class CSitegarnerDoc;
class CUiCrawlSink;
class QLocalServer;
class QTimer;

// The desktop program's application object: the start-up steps, the single running instance,
// the first-run notices and the exit steps. Interface thread only.
class CSitegarnerApp : public QApplication {
    Q_OBJECT

public:
    CSitegarnerApp(int& argc, char** argv);
    ~CSitegarnerApp() override;

    // The start-up steps in order; false ends the program at once (another instance runs, or
    // no profile could be made).
    bool StartUp();
    // The same with the command line given (without the program's name).
    bool StartUp(const std::vector<std::string>& args);
    // The exit steps: the crawl is stopped and its threads joined, the window and the profile
    // go, the log file is closed. Safe to call twice.
    void ShutDown();
    // A fresh profile (the stored settings), then the name goes to the address handling with
    // go off.
    bool OpenNamedFile(const std::string& name);

    CMainFrame* Frame() const { return m_pFrame.get(); }
    CSitegarnerDoc* Doc() const { return m_pDoc.get(); }
    CUiCrawlSink* Sink() const { return m_pSink.get(); }
    // The splash screen while it shows, else null.
    CSplashWnd* Splash() const { return m_pSplash; }
    // How long later starts show it; 0 gives the usual delay.
    static void SetSplashDelayForTest(int ms) { s_nSplashDelayMs = ms; }
    const CWindowPlacement& GetPlacement() const { return m_placement; }
    // How often another start asked this one to come forward.
    int GetActivationCount() const { return m_nActivations; }

    // 100 times the first two numbers of the version: 800.
    static int VersionCode();
    // The per-user name of the local socket the running instance listens on.
    static QString InstanceSocketName();
    // When another instance listens: asks it to come forward and take the file name (may be
    // empty) and returns true.
    static bool HandToRunningInstance(const std::string& file);

private:
    bool ListenAsInstance();
    void OnInstanceConnection();
    void BringForward();
    void ShowFirstRunNotices();
    void ShowSplash();

    std::unique_ptr<CUiCrawlSink> m_pSink;
    std::unique_ptr<CSitegarnerDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    QLocalServer* m_pServer = nullptr;
    QPointer<CSplashWnd> m_pSplash;  // deletes itself when it goes
    static inline int s_nSplashDelayMs = 0;
    CWindowPlacement m_placement;
    bool m_bCommandLineMode = false;
    bool m_bShutDown = false;
    int m_nActivations = 0;
    // A file a second start handed over, waiting until no dialog or menu is open: opening it
    // replaces the trees that such a window may be editing.
    std::string m_strHandedOver;
    QTimer* m_pHandOverTimer = nullptr;
    void OpenHandedOver();
};
