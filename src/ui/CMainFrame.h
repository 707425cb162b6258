#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include "common/Format.h"
#include "net/Dialup.h"
#include "ui/CUiCrawlSink.h"
#include "ui/KeyLocks.h"

enum class DocTree;
class CBatchBar;
class CFilterBar;
class CHistoryCombo;
class CLink;
class CLogBar;
class CProblemsBar;
class CSitegarnerDetailsView;
class CSitegarnerDoc;
class CSitegarnerTreeView;
class CThreadBar;
class CTrayIcon;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QMimeData;
class QSplitter;
class QTimer;
class QToolBar;

// Command identifiers of the main window (menu, toolbar, keys).
namespace cmd {
inline constexpr int Go = 1004;
inline constexpr int Stop = 32782;
inline constexpr int Options = 32781;
inline constexpr int WorkOffline = 32785;
inline constexpr int OpenProfile = 57601;
inline constexpr int SaveProfileAs = 32805;
inline constexpr int SaveProfile = 57603;
inline constexpr int Exit = 57665;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;
inline constexpr int ViewFilters = 112;
inline constexpr int ViewLog = 107;
inline constexpr int ViewThreads = 110;
inline constexpr int ViewBatch = 108;
inline constexpr int LinkTitles = 32817;
inline constexpr int AllLinks = 32839;
inline constexpr int ClearLog = 32775;
inline constexpr int ClearHistory = 32771;
inline constexpr int ClearLinks = 32809;
inline constexpr int MinimizeToTray = 32811;
inline constexpr int AnimateTray = 32812;
inline constexpr int HelpTopics = 57667;
inline constexpr int Help = 57670;
inline constexpr int CheckVersion = 32807;
inline constexpr int About = 57664;
inline constexpr int FocusAddress = 32787;
inline constexpr int Restore = 32815;
inline constexpr int FilterWizard = 32829;
// The Filter menu.
inline constexpr int FilterSave = 32819;
inline constexpr int FilterLoad = 32820;
inline constexpr int FilterExport = 32821;
inline constexpr int FilterImport = 32822;
inline constexpr int FilterAdd = 32823;
inline constexpr int FilterModify = 32824;
inline constexpr int FilterDelete = 32830;
inline constexpr int NextPane = 57680;
inline constexpr int PreviousPane = 57681;
// The Link menu.
inline constexpr int LinkOpen = 32774;
inline constexpr int LinkOpenLocally = 32791;
inline constexpr int LinkExclude = 32799;
inline constexpr int LinkSetAsRoot = 32818;
// The copy on disk and the overview of problems.
inline constexpr int BrowseCopy = 32901;
inline constexpr int OpenCopyFolder = 32902;
inline constexpr int LinkCopyAddress = 32903;
inline constexpr int LinkOpenFolder = 32904;
inline constexpr int ViewProblems = 32905;
inline constexpr int RecentProfile = 32910;  // and the three after it
}  // namespace cmd

// The main window: menu, toolbar with the address box, status panes, the two link views in a
// splitter, the Log, Thread, Batch and Filter bars, and the tray icon. It receives the crawl's
// update events from the sink and hands them to the views, runs the commands and keeps their
// enabled states. Interface thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame(CSitegarnerDoc& doc, CUiCrawlSink& sink, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the window; a valid placement gives its normal position and size. The layout of
    // the bars saved under "Toolbars" is restored; a damaged one is ignored.
    void Create(const CWindowPlacement& placement);

    CSitegarnerDoc& Doc() { return m_doc; }
    bool IsDownloading() const;

    // Commands and operations other parts use.
    void Go();
    void OpenAddress(const std::string& text, bool go) { OpenAddress(text, go, !go); }
    // With ask off no question is asked before the current links are dropped (a fresh profile).
    void OpenAddress(const std::string& text, bool go, bool ask);
    void DropAddress(const QMimeData& mime);
    void ShowBatchBar();
    void RefreshLinkViews();
    void OnDownloadStarted();
    void OnDownloadFinished();
    // What a stopping crawl waits for, for the message pane (empty unless stopping).
    QString StoppingText() const;
    // Hides the panes a narrow status bar has no room for, the lock panes first, then the time,
    // the threads and the rate; the pending count goes last.
    void FitStatusPanes();
    void SetStatusText(const QString& text);
    void UpdateTitle();
    // Recomputes the status panes and the enabled and checked states of the commands (what
    // the frame timer does every 150 ms).
    void UpdateStatus();
    QString GetPaneText(int pane) const;
    void ShowLinkMenu(QWidget* view, const QPoint& at, bool tree);
    // Opens the tree down to the link and selects it there and in the details list (a link
    // the tree does not show is selected in its parent's list). False when neither shows it.
    bool ShowLink(CLink* link);
    // The close steps without the window closing: placement, layout, widths, settings.
    void SaveState();

    // The update events of one slice, in order.
    void OnUpdateEvents(const std::vector<CUiCrawlSink::Event>& events);
    // A dial-up connection came (true) or went (false), as the monitor reports it: the
    // connection pane follows; a dropped line stops a running crawl, or ends working offline
    // when none runs; the log says which.
    void OnDialupNotification(bool connected);
    bool IsConnected() const { return m_bConnected; }

    QAction* Action(int id) const;
    CSitegarnerTreeView* TreeView() const { return m_pTree; }
    CSitegarnerDetailsView* DetailsView() const { return m_pDetails; }
    CHistoryCombo* AddressBox() const { return m_pAddress; }
    CLogBar* LogBar() const { return m_pLogBar; }
    CThreadBar* ThreadBar() const { return m_pThreadBar; }
    CBatchBar* BatchBar() const { return m_pBatchBar; }
    CFilterBar* FilterBar() const { return m_pFilterBar; }
    CProblemsBar* ProblemsBar() const { return m_pProblemsBar; }
    // Puts a profile file at the top of the recent profiles (after opening or saving it).
    void AddRecentProfile(const std::string& path);
    std::vector<std::string> RecentProfiles() const;
    // How files and folders of the copy are opened (the desktop's handler unless a test says).
    void SetFileOpener(std::function<void(const QString&)> opener) {
        m_fileOpener = std::move(opener);
    }
    CTrayIcon* TrayIcon() const { return m_pTray; }
    QSplitter* Splitter() const { return m_pSplitter; }
    QToolBar* ToolBar() const { return m_pToolBar; }

    // The report of the last crawl: View > Crawl Report opens it (through the opener, which
    // tests replace); when a crawl ends, a non-modal box offers it (never in command-line mode).
    QAction* ReportAction() const { return m_pReportAction; }
    // View > Only What Changed: the details list shows only what the last run changed.
    QAction* OnlyChangedAction() const { return m_pOnlyChangedAction; }
    void ShowOnlyChanged(bool on);
    QMessageBox* ReportOffer() const;
    void SetReportOpener(std::function<void(const std::string&)> opener) {
        m_reportOpener = std::move(opener);
    }
    void OpenReport();

    // The sound a finished download plays (tests listen here).
    void SetSoundPlayer(std::function<void(const std::string&)> player) {
        m_soundPlayer = std::move(player);
    }
    // Opening a named file (the application's step: a fresh profile, then the address).
    void SetOpenNamedFile(std::function<bool(const std::string&)> open) {
        m_openNamedFile = std::move(open);
    }
    // The options dialog, once there is one.
    void SetOptionsHandler(std::function<void()> handler);
    // Where the lock key panes read their states (the windowing system unless a test says).
    void SetKeyLockReader(std::function<std::optional<CKeyLocks>()> reader) {
        m_keyLocks = std::move(reader);
    }

signals:
    // The window has closed for good (the application then ends).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddCommand(int id, const QString& text, const QKeySequence& keys,
                        void (CMainFrame::*handler)(), const char* icon = nullptr,
                        const QString& tip = {});
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateBars();
    void CreateTray();
    void HandleEvent(CrawlEvent event);
    // The document replaces a tree: the views drop their pointers into it, then reload.
    void OnTreeReplaced(DocTree tree, bool replacing);
    // The finishing step of a crawl (the document's, then the window's share).
    void FinishCrawl();
    // Closing during a crawl: waits for the download threads, keeping the window painted.
    void WaitForThreads();
    CLink* ActiveLink() const;
    bool TreeIsActive() const;
    void MovePaneFocus(int step);
    void PlaySound();
    std::optional<CKeyLocks> ReadLocks() const;
    // A lock pane's text (panes 5 to 7) for the states read.
    QString LockPaneText(int pane, const std::optional<CKeyLocks>& locks) const;

    // Command handlers.
    void OnGo();
    void OnStop();
    void OnOptions();
    void OnWorkOffline();
    void OnOpenProfile();
    void OnSaveProfileAs();
    void OnExit();
    void OnLinkTitles();
    void OnAllLinks();
    void OnClearLog();
    void OnClearHistory();
    void OnClearLinks();
    void OnMinimizeToTray();
    void OnAnimateTray();
    void OnHelpTopics();
    void OnHelp();
    void OnCheckVersion();
    void OnAbout();
    void OnFocusAddress();
    void OnRestore();
    void OnNextPane();
    void OnPreviousPane();
    void OnLinkOpen();
    void OnLinkOpenLocally();
    void OnLinkExclude();
    void OnLinkSetAsRoot();
    void OnFilterSave();
    void OnFilterLoad();
    void OnFilterExport();
    void OnFilterImport();
    void OnFilterWizard();
    // A double-clicked log row: the link whose address it names is shown.
    void OnLogRowActivated(const QString& row);
    // The copy on disk: the root page's, and the folder it is in; a link's address and the
    // folder of its copy.
    void OnBrowseCopy();
    void OnOpenCopyFolder();
    void OnLinkCopyAddress();
    void OnLinkOpenFolder();
    // The recent profiles of the File menu (kept under "Recent Profiles").
    void UpdateRecentMenu();
    void OpenFile(const QString& path);
    // The Batch bar's requests: entries added or removed (only while no download runs).
    void OnBatchAdd(const std::vector<std::string>& entries);
    void OnBatchRemove(const std::vector<int>& rows);
    void OpenRecentProfile(int index);
    void OpenProfilePath(const std::string& path);
    // After the filter tree changed: the pending links are judged again, the views refreshed
    // and the tree kept as "Last Filter".
    void OnFiltersChanged();
    void ShowFilterMenu(const QPoint& at);

    CSitegarnerDoc& m_doc;
    CUiCrawlSink& m_sink;
    // Watches the dial-up connections from Create on (on this platform it has none to watch and
    // ends at once); stopped first when the frame goes.
    CDialupMonitor m_monitor;
    bool m_bConnected = true;  // the last known state of the Internet connection
    CTrayIcon* m_pTray = nullptr;
    QMenu* m_pTrayMenu = nullptr;
    static constexpr int kPaneCount = 8;  // the message pane and seven more
    QLabel* m_panes[kPaneCount] = {};
    QToolBar* m_pToolBar = nullptr;
    CHistoryCombo* m_pAddress = nullptr;
    CLogBar* m_pLogBar = nullptr;
    CThreadBar* m_pThreadBar = nullptr;
    CBatchBar* m_pBatchBar = nullptr;
    CFilterBar* m_pFilterBar = nullptr;
    CProblemsBar* m_pProblemsBar = nullptr;
    QMenu* m_pRecentMenu = nullptr;
    std::function<void(const QString&)> m_fileOpener;
    QSplitter* m_pSplitter = nullptr;
    CSitegarnerTreeView* m_pTree = nullptr;
    CSitegarnerDetailsView* m_pDetails = nullptr;
    QWidget* m_pActiveView = nullptr;
    QMenu* m_pLinkMenu = nullptr;
    QTimer* m_pTimer = nullptr;  // frame timer 0
    std::map<int, QAction*> m_actions;
    std::function<void(const std::string&)> m_soundPlayer;
    std::function<bool(const std::string&)> m_openNamedFile;
    std::function<void()> m_optionsHandler;
    std::function<std::optional<CKeyLocks>()> m_keyLocks = ReadKeyLocks;
    QMetaObject::Connection m_focusConnection;
    QElapsedTimer m_problemsClock;  // since the problems list was last refreshed in a crawl
    QElapsedTimer m_runClock;       // from the first crawl of a run to its end
    int m_nTreeListener = 0;
    // Counts the link trees replaced, so that events of a slice naming links of an older
    // tree are passed over.
    unsigned m_nLinkTrees = 0;
    QAction* m_pReportAction = nullptr;
    QAction* m_pOnlyChangedAction = nullptr;
    QPointer<QMessageBox> m_pReportOffer;
    std::string m_strReportPath;
    std::function<void(const std::string&)> m_reportOpener;
    void OfferReport();
    bool m_bInTray = false;
    bool m_bClosing = false;
    bool m_bSaved = false;
};
