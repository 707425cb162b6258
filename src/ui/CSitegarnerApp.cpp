#include "ui/CSitegarnerApp.h"

#include <cstdint>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "app/CSitegarnerDoc.h"
#include "common/BuildConfig.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "app/CommandLine.h"
#include "ui/CFilterBar.h"
#include "ui/CMainFrame.h"
#include "ui/CNewVersionDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CUiCrawlSink.h"
#include "ui/Dialogs.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

namespace {

constexpr std::uint32_t kShowMaximized = 3;

MessageBoxAnswer ShowBox(const std::string& text, MessageBoxType type) {
    return ShowMessageBox(QApplication::activeWindow(), text, type);
}

}  // namespace

CSitegarnerApp::CSitegarnerApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Sitegarner");
    setOrganizationName("Quillfen");
    setApplicationVersion(SITEGARNER_VERSION_TEXT);
    setDesktopFileName("sitegarner");
    uiicons::InitResources();
    setWindowIcon(uiicons::AppIcon());
    // The window's own close steps decide when the program ends (a window hidden in the tray
    // is not closed).
    setQuitOnLastWindowClosed(false);
}

CSitegarnerApp::~CSitegarnerApp() {
    ShutDown();
}

int CSitegarnerApp::VersionCode() {
    return SITEGARNER_VERSION_MAJOR * 100 + SITEGARNER_VERSION_MINOR * 10;
}

QString CSitegarnerApp::InstanceSocketName() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + "/sitegarner.instance";
    return QDir::tempPath() + QString("/sitegarner-%1.instance").arg(getuid());
}

bool CSitegarnerApp::HandToRunningInstance(const std::string& file) {
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName());
    if (!socket.waitForConnected(1000))
        return false;
    QByteArray message = "ACTIVATE\n";
    if (!file.empty()) {
        QString name = QString::fromStdString(file);
        // A file is named for the other process's folder; an address stays as it is.
        if (QFileInfo::exists(name))
            name = QFileInfo(name).absoluteFilePath();
        message += "FILE " + name.toUtf8().toBase64() + "\n";
    }
    socket.write(message);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}

bool CSitegarnerApp::ListenAsInstance() {
    m_pServer = new QLocalServer(this);
    // Only this user may talk to the running instance.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    QString name = InstanceSocketName();
    if (!m_pServer->listen(name)) {
        // A socket left by an instance that did not end cleanly answers nobody.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(name);
        if (!m_pServer->listen(name))
            return false;
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &CSitegarnerApp::OnInstanceConnection);
    return true;
}

void CSitegarnerApp::OnInstanceConnection() {
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine().trimmed();
                if (line == "ACTIVATE") {
                    ++m_nActivations;
                    BringForward();
                } else if (line.startsWith("FILE ")) {
                    std::string file =
                        QString::fromUtf8(QByteArray::fromBase64(line.mid(5))).toStdString();
                    // After the socket's handler (opening may ask questions), and once no
                    // dialog or menu runs a loop of its own: the last file handed over wins.
                    m_strHandedOver = file;
                    if (!m_pHandOverTimer) {
                        m_pHandOverTimer = new QTimer(this);
                        m_pHandOverTimer->setInterval(100);
                        connect(m_pHandOverTimer, &QTimer::timeout, this,
                                &CSitegarnerApp::OpenHandedOver);
                    }
                    QTimer::singleShot(0, this, &CSitegarnerApp::OpenHandedOver);
                }
            }
        });
    }
}

void CSitegarnerApp::OpenHandedOver() {
    if (m_strHandedOver.empty())
        return;
    if (activeModalWidget() || activePopupWidget()) {
        m_pHandOverTimer->start();
        return;
    }
    m_pHandOverTimer->stop();
    std::string file;
    file.swap(m_strHandedOver);
    if (m_pFrame && !m_pFrame->IsDownloading())
        OpenNamedFile(file);
}

void CSitegarnerApp::BringForward() {
    if (!m_pFrame)
        return;
    if (m_pFrame->isMinimized() || !m_pFrame->isVisible())
        m_pFrame->showNormal();
    m_pFrame->raise();
    m_pFrame->activateWindow();
    QWidget* popup = activeModalWidget();
    if (popup && popup != m_pFrame.get()) {
        popup->raise();
        popup->activateWindow();
    }
}

void CSitegarnerApp::ShowSplash() {
    if (m_pSplash)
        m_pSplash->Remove();
    m_pSplash = new CSplashWnd(s_nSplashDelayMs > 0 ? s_nSplashDelayMs : CSplashWnd::kDelayMs);
    m_pSplash->SetRemovalHandler([this] {
        if (m_pFrame)
            m_pFrame->update();
    });
    m_pSplash->ShowCentred();
}

void CSitegarnerApp::ShowFirstRunNotices() {
    // The profile's settings are not loaded yet: the stored home page, as the document will
    // read it.
    CAboutDlg about(store::GetString("General", "Home Page").value_or(""));
    about.exec();
    CConditionsDlg conditions;
    conditions.exec();
}

bool CSitegarnerApp::StartUp() {
    std::vector<std::string> args;
    for (const QString& arg : arguments().mid(1))
        args.push_back(arg.toStdString());
    return StartUp(args);
}

bool CSitegarnerApp::StartUp(const std::vector<std::string>& args) {
    m_bShutDown = false;
    // 1. The command line; its switches take effect at once.
    CCommandLine line = ParseCommandLine(args);
    m_bCommandLineMode = line.m_bCommandLineMode;

    // 2. One instance per user: a running one comes forward (and takes the file) instead.
    if (HandToRunningInstance(line.m_strFileName))
        return false;
    if (!ListenAsInstance() && HandToRunningInstance(line.m_strFileName))
        return false;
    m_nActivations = 0;

    // 4. The saved placement; a value that does not parse leaves it invalid.
    m_placement = CWindowPlacement();
    RestoreWindowPlacement(m_placement);

    // 10, 11. Settings of versions before 7.0 are discarded; a new version shows its notices.
    std::optional<int> shown = store::GetInt("General", "Shown Disclaimer");
    int seen = static_cast<std::int16_t>(shown.value_or(0));
    if (ClearOldSettings()) {
        seen = 0;
        m_placement = CWindowPlacement();
    }
    if (seen < VersionCode()) {
        WriteGeneralInt("Shown Disclaimer", VersionCode());
        ShowFirstRunNotices();
    }

    // 12. The log file.
    std::optional<std::string> logFile = store::GetString("General", "Log File");
    if (logFile && !logFile->empty())
        OpenLogFile(*logFile);

    // 13. The empty profile (the settings are loaded) and the main window.
    m_pSink = std::make_unique<CUiCrawlSink>();
    m_pSink->SetBoxHandler(ShowBox);
    m_pSink->SetPromptHandler(
        [](const std::string& url, bool proxy, std::string& user, std::string& password) {
            CPasswordDlg dialog(url, proxy, QApplication::activeWindow());
            if (dialog.exec() != QDialog::Accepted)
                return false;
            user = dialog.User();
            password = dialog.Password();
            return true;
        });
    m_pSink->SetNewVersionHandler([](const std::string& versionLine, const std::string& home) {
        CNewVersionDlg dialog(versionLine, home, QApplication::activeWindow());
        dialog.exec();
        return dialog.IsNoMoreNotices();
    });
    m_pDoc = std::make_unique<CSitegarnerDoc>();
    CCrawlEngine& engine = m_pDoc->Engine();
    engine.SetSink(m_pSink.get());
    // The empty profile: the stored settings and filters, no address.
    m_pDoc->OnNewDocument();
    m_pDoc->SetQuitWhenDone(m_bCommandLineMode);

    // 5. The splash screen, always: this platform has no embedding or automation starts, and a
    // start that only hands its file over has ended above.
    ShowSplash();
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, *m_pSink);
    m_pSink->SetHandler([frame = m_pFrame.get()](const std::vector<CUiCrawlSink::Event>& events) {
        frame->OnUpdateEvents(events);
    });
    m_pFrame->SetOpenNamedFile([this](const std::string& name) { return OpenNamedFile(name); });
    m_pFrame->SetOptionsHandler([this] { RunOptions(*m_pDoc, m_pFrame.get()); });
    m_pFrame->Create(m_placement);
    connect(m_pFrame.get(), &CMainFrame::Closed, this, &QCoreApplication::quit);
    if (!line.m_strFileName.empty() && !OpenNamedFile(line.m_strFileName))
        return false;

    // 14. Shown maximised only when it was closed so.
    if (m_placement.m_bValid && m_placement.m_nShowCmd == kShowMaximized)
        m_pFrame->showMaximized();
    else
        m_pFrame->show();
    // Above the window it announces, where no window manager keeps it on top.
    if (m_pSplash)
        m_pSplash->raise();

    // 15. A file named on the command line is downloaded at once.
    if (!line.m_strFileName.empty())
        m_pFrame->Go();
    return true;
}

bool CSitegarnerApp::OpenNamedFile(const std::string& name) {
    if (!m_pFrame || !m_pDoc || m_pFrame->IsDownloading())
        return false;
    // A fresh profile starts from the stored settings.
    m_pDoc->OnNewDocument();
    m_pFrame->FilterBar()->Reload();
    m_pFrame->OpenAddress(name, false, false);
    return true;
}

void CSitegarnerApp::ShutDown() {
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    m_strHandedOver.clear();
    if (m_pHandOverTimer)
        m_pHandOverTimer->stop();
    if (m_pSink)
        m_pSink->Close();
    if (m_pDoc) {
        CCrawlEngine& engine = m_pDoc->Engine();
        if (m_pDoc->IsDownloading())
            engine.Stop();
        engine.StopFinishing();
        // Workers still running may post to the sink until they are joined.
        engine.Queue().JoinThreads();
        engine.SetSink(nullptr);
    }
    delete m_pSplash;
    m_pFrame.reset();
    m_pDoc.reset();
    m_pSink.reset();
    CloseLogFile();
    if (m_pServer) {
        m_pServer->close();
        delete m_pServer;
        m_pServer = nullptr;
    }
}
