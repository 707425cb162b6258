/*
 * Builds the main window and ties its views, bars and commands to the document and its crawl
 * engine. User commands call the document; the crawl answers with events, which OnUpdateEvents
 * sorts into batches of link changes and single state events for the views. A timer calls
 * UpdateStatus, which derives the panes and the state of the commands from the document, so few
 * handlers need to track them. Links and filters belong to trees that can be replaced: the views
 * must drop their pointers before an old tree goes, which OnTreeReplaced and the flushes of the
 * sink take care of.
 */
#include "ui/CMainFrame.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QCloseEvent>
#include <QUrl>
#include <QFileInfo>
#include <QDesktopServices>
#include <QClipboard>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "ui/CBatchBar.h"
#include "engine/filters/SavedFilters.h"
#include "ui/CFilterBar.h"
#include "ui/CFilterWizardSheet.h"
#include "ui/CSaveFilterDlg.h"
#include "ui/CSelectFilterDlg.h"
#include "ui/Choosers.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CLogBar.h"
#include "ui/CProblemsBar.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/CThreadBar.h"
#include "ui/CTrayIcon.h"
#include "ui/Dialogs.h"
#include "ui/Help.h"
#include "ui/Sound.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"
#include "url/UrlUtil.h"

namespace {

// The placement's show commands.
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kShowMinimized = 2;
constexpr std::uint32_t kShowMaximized = 3;

// The initial texts (they set the widths); the last three are shown while their lock is on.
const char* const kPaneTexts[] = {"",
                                  "Checking...     ",
                                  "0 pending      ",
                                  "No threads",
                                  " No download active ",
                                  "CAP",
                                  "NUM",
                                  "SCRL"};

// Whether a stored rectangle can be a window on one of today's screens.
bool IsSensibleRect(const QRect& rect) {
    // Too small or absurdly large sizes are refused before the screens are asked. A window saved
    // on a second screen that has since been unplugged fails the loop below: its rectangle meets
    // none of the present ones, and Create then uses the default size instead of opening it out of
    // sight.
    if (rect.width() < 200 || rect.height() < 150 || rect.width() > 20000 || rect.height() > 20000)
        return false;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect))
            return true;
    return false;
}

// Updates top itself as well as everything below it, a parent before its children. The caller
// holds the field lock, as OnLinkTitles does, since the children lists may grow while a crawl
// runs.
void UpdateTextsBelow(CLink& top) {
    // Without recursion: a chain of pages may be 100,000 deep.
    std::vector<CLink*> stack{&top};
    while (!stack.empty()) {
        CLink* link = stack.back();
        stack.pop_back();
        link->UpdateText();
        for (CTreeNode* child : link->GetChildren())
            stack.push_back(static_cast<CLink*>(child));
    }
}

// The first address a log row names ("Status: Not found - http://..."), without what ends
// the sentence around it.
std::string AddressInLogRow(const std::string& row) {
    // A search that fails gives npos, the largest value of its type. So the test secure < at picks
    // the earlier of two addresses, and also the secure one when no plain one was found; with
    // neither present both are npos and the result is empty.
    std::size_t at = row.find("http://");
    if (std::size_t secure = row.find("https://"); secure < at)
        at = secure;
    if (at == std::string::npos)
        return {};
    std::size_t end = row.find_first_of(" \t'\"<>", at);
    std::string address = row.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Taken off one at a time, so a tail such as ")." goes completely: first the full stop, then
    // the bracket. An address that really ends in one of these characters loses it too, and the
    // lookup then works with the shorter form.
    while (!address.empty() && (address.back() == '.' || address.back() == ',' ||
                                address.back() == ')' || address.back() == ';'))
        address.pop_back();
    return address;
}

}  // namespace

// Stores the document and the sink but builds no widgets; that is left to Create. Until then the
// tree pointer tells UpdateStatus, ShowLink and SaveState that there is no window content to work
// on.
CMainFrame::CMainFrame(CSitegarnerDoc& doc, CUiCrawlSink& sink, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_sink(sink) {
    setObjectName("MainFrame");
    setWindowIcon(uiicons::AppIcon());
    setProperty("sitegarnerHelpId", 209);
    m_soundPlayer = PlaySoundFile;
}

CMainFrame::~CMainFrame() {
    // The document may outlive this window, so it is told first to stop calling OnTreeReplaced,
    // which would reach into views that are about to go.
    if (m_nTreeListener)
        m_doc.RemoveTreeListener(m_nTreeListener);
    // Its thread may post to this window until it is stopped.
    m_monitor.Stop();
    if (m_pTray)
        m_pTray->Remove();
    // Deleting the views moves the focus, and the focus handler would then write m_pActiveView in
    // the middle of the teardown.
    disconnect(m_focusConnection);
    if (m_pTimer)
        m_pTimer->stop();
    // The views reach each other through the frame: they go while the frame is still whole.
    m_pActiveView = nullptr;
    // The pointers are cleared before the splitter deletes the views, so a call that arrives
    // during the deletion finds null: UpdateStatus and ShowLink return at once, and ActiveLink
    // gives no link.
    m_pDetails = nullptr;
    m_pTree = nullptr;
    delete m_pSplitter;
    m_pSplitter = nullptr;
}

void CMainFrame::Create(const CWindowPlacement& placement) {
    if (placement.m_bValid) {
        // The stored right and bottom edges lie one past the last pixel, while QRect counts them
        // as inside. Left 100 and right 1100 give a QRect from 100 to 1099, which is 1000 wide.
        // SaveState adds the 1 back, so a window does not shrink from run to run.
        QRect normal(QPoint(placement.m_nLeft, placement.m_nTop),
                     QPoint(placement.m_nRight - 1, placement.m_nBottom - 1));
        if (IsSensibleRect(normal))
            setGeometry(normal);
        else
            resize(1000, 700);
    } else {
        resize(1000, 700);
    }

    CreateStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    // Has to come before the tool bar, the docked bars and the tray: these look up commands by id
    // and use them without a test for null, and the first two also add their toggles to the View
    // menu made here.
    CreateMenus();
    CreateToolBar();

    // The client area: the tree and the details side by side.
    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    m_pSplitter->setObjectName("Splitter");
    m_pSplitter->setChildrenCollapsible(false);
    m_pTree = new CSitegarnerTreeView(this, m_pSplitter);
    m_pDetails = new CSitegarnerDetailsView(this, m_pSplitter);
    m_pSplitter->addWidget(m_pTree);
    m_pSplitter->addWidget(m_pDetails);
    m_pSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_pSplitter);
    m_pActiveView = m_pTree;
    // Focus that moves anywhere but to the tree or the details leaves m_pActiveView alone. So the
    // Link commands keep their target while the user is in the address box, a bar or a menu.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now == m_pTree || now == m_pDetails)
                m_pActiveView = now;
        });

    CreateBars();
    CreateTray();

    // Restored after the tool bar and the docks exist, because Qt matches the saved state to them
    // by object name. It also overrides the default sizes and the hidden bars that CreateBars set
    // up.
    std::optional<std::string> layout = store::GetBytes("Toolbars", "State");
    // A layout that does not read back is ignored: the defaults stay.
    if (layout && !restoreState(QByteArray::fromStdString(*layout)))
        LogMessage("The saved layout of the bars could not be read; the default layout is used.",
                   true);

    int width = this->width();
    // A stored width counts from 40 up to 9999; otherwise the tree gets a third of the window. A
    // window of 1000 without a stored width is split 333 to 667. A stored 950 would leave 50 for
    // the details, so they are given 100.
    std::optional<int> treeWidth = store::GetInt("General", "Treeview Width");
    int left = treeWidth && *treeWidth >= 40 && *treeWidth < 10000 ? *treeWidth : width / 3;
    m_pSplitter->setSizes({left, std::max(100, width - left)});

    m_pDetails->RestoreColumnWidths();
    PreloadTypeNames();
    m_pTree->SetRoot(&m_doc.Root());
    // The document calls this twice around each replacement of a tree, once before and once after.
    // The number it returns is needed to take the listener out again in the destructor.
    m_nTreeListener = m_doc.AddTreeListener(
        [this](DocTree tree, bool replacing) { OnTreeReplaced(tree, replacing); });

    // The state is read once before the monitor starts; from then on its notifications bring it up
    // to date through OnDialupNotification.
    m_bConnected = CDialupApi().GetConnectedState();
    // The monitor's thread hands each notification to this window without waiting for it.
    m_monitor.Start([this](bool connected) {
        QMetaObject::invokeMethod(
            this, [this, connected] { OnDialupNotification(connected); }, Qt::QueuedConnection);
    });

    // Started last, since UpdateStatus touches the panes, the bars, the tray and the commands.
    // Because it runs every 150 ms, a state that changes without a call of its own shows soon
    // afterwards.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(150);
    connect(m_pTimer, &QTimer::timeout, this, &CMainFrame::UpdateStatus);
    m_pTimer->start();
    UpdateTitle();
    UpdateStatus();
    UpdateRecentMenu();
}

// Makes a command, names it after its id and files it in m_actions, from where Action finds it. A
// null handler leaves the command unconnected for the caller to wire up, a null icon leaves it
// without a picture, and without a tip the tooltip stays Qt's own.
QAction* CMainFrame::AddCommand(int id, const QString& text, const QKeySequence& keys,
                                void (CMainFrame::*handler)(), const char* icon,
                                const QString& tip) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString("cmd%1").arg(id));
    action->setData(id);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    if (icon)
        action->setIcon(uiicons::Action(icon));
    if (!tip.isEmpty()) {
        action->setStatusTip(tip);
        // The text without its mnemonic mark serves as the tooltip, so "&Go" shows as "Go"; the
        // longer tip goes to the status bar.
        action->setToolTip(action->text().remove('&'));
    }
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    // Added to the window itself, so the shortcut works for commands that stand in no menu or tool
    // bar, such as the one that puts the focus into the address box.
    addAction(action);
    m_actions[id] = action;
    return action;
}

// Gives null for an id that was never filed. The code in this class uses the result directly, so a
// new id needs its AddCommand before anything asks for it.
QAction* CMainFrame::Action(int id) const {
    auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

// Makes the commands first and then hangs the same QAction objects into the menus. The tool bar,
// the tray menu and the context menus share them as well, so one setEnabled in UpdateStatus takes
// effect in all these places.
void CMainFrame::CreateMenus() {
    AddCommand(cmd::Go, tr("&Go"), QKeySequence(Qt::CTRL | Qt::Key_G), &CMainFrame::OnGo, "go",
               tr("Start downloading the address in the address box"));
    AddCommand(cmd::Stop, tr("&Stop"), QKeySequence(Qt::Key_Escape), &CMainFrame::OnStop, "stop",
               tr("Stop the current download"));
    AddCommand(cmd::Options, tr("O&ptions..."), QKeySequence(Qt::ALT | Qt::Key_Return),
               &CMainFrame::OnOptions, "options", tr("Change the download options"));
    AddCommand(cmd::WorkOffline, tr("Work O&ffline"), QKeySequence(Qt::ALT | Qt::Key_O),
               &CMainFrame::OnWorkOffline, nullptr,
               tr("Allows you to browse links which you may have previously downloaded, without "
                  "connecting to the Internet"))
        ->setCheckable(true);
    AddCommand(cmd::OpenProfile, tr("&Open Profile..."), QKeySequence(Qt::CTRL | Qt::Key_O),
               &CMainFrame::OnOpenProfile, "open", tr("Open a URL profile"));
    AddCommand(cmd::SaveProfileAs, tr("Save Profile &As..."), {}, &CMainFrame::OnSaveProfileAs,
               "save", tr("Save the address, filters and options as a URL profile"));
    // Stands in none of the menus below and is there for its shortcut. It runs the same handler as
    // the command above, so it also asks for a file name each time.
    AddCommand(cmd::SaveProfile, tr("&Save Profile"), QKeySequence(Qt::CTRL | Qt::Key_S),
               &CMainFrame::OnSaveProfileAs);
    AddCommand(cmd::Exit, tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &CMainFrame::OnExit,
               nullptr, tr("Quit Sitegarner"));
    AddCommand(cmd::LinkTitles, tr("Link T&itles"), {}, &CMainFrame::OnLinkTitles, nullptr,
               tr("Show page titles instead of addresses"))
        ->setCheckable(true);
    AddCommand(cmd::AllLinks, tr("&All Links"), {}, &CMainFrame::OnAllLinks, nullptr,
               tr("Show the links the filters refused too"))
        ->setCheckable(true);
    AddCommand(cmd::ClearLog, tr("Cl&ear Log"), {}, &CMainFrame::OnClearLog, nullptr,
               tr("Empty the log pane"));
    AddCommand(cmd::ClearHistory, tr("&Clear URL History"), {}, &CMainFrame::OnClearHistory,
               nullptr, tr("Forget the addresses entered"));
    AddCommand(cmd::ClearLinks, tr("Clear Lin&ks"), {}, &CMainFrame::OnClearLinks, nullptr,
               tr("Drop the links of the current download, so that the next Go starts afresh"));
    AddCommand(cmd::MinimizeToTray, tr("Minimize to &Tray"), {}, &CMainFrame::OnMinimizeToTray,
               nullptr, tr("Minimise the window to an icon in the notification area"))
        ->setCheckable(true);
    AddCommand(cmd::AnimateTray, tr("&Animate Tray Icon"), {}, &CMainFrame::OnAnimateTray, nullptr,
               tr("Show an animated icon in the notification area while downloading"))
        ->setCheckable(true);
    AddCommand(cmd::HelpTopics, tr("&Help Topics"), {}, &CMainFrame::OnHelpTopics, nullptr,
               tr("Open the help pages"));
    AddCommand(cmd::Help, tr("Help"), QKeySequence(Qt::Key_F1), &CMainFrame::OnHelp)
        // Also over the dialogs, which are windows of their own.
        ->setShortcutContext(Qt::ApplicationShortcut);
    AddCommand(cmd::CheckVersion, tr("&Check for new releases"), {}, &CMainFrame::OnCheckVersion,
               nullptr,
               tr("Enables/Disables automatic checks for new versions of Sitegarner during "
                  "downloads"))
        ->setCheckable(true);
    AddCommand(cmd::About, tr("&About Sitegarner..."), {}, &CMainFrame::OnAbout, nullptr,
               tr("Show the program's version and licence"));
    AddCommand(cmd::FocusAddress, tr("Address"), QKeySequence(Qt::ALT | Qt::Key_A),
               &CMainFrame::OnFocusAddress);
    AddCommand(cmd::Restore, tr("&Restore"), {}, &CMainFrame::OnRestore);
    AddCommand(cmd::NextPane, tr("Next Pane"), QKeySequence(Qt::Key_F6), &CMainFrame::OnNextPane);
    AddCommand(cmd::PreviousPane, tr("Previous Pane"), QKeySequence(Qt::SHIFT | Qt::Key_F6),
               &CMainFrame::OnPreviousPane);
    AddCommand(cmd::FilterWizard, tr("&Wizard..."), {}, &CMainFrame::OnFilterWizard, "wizard",
               tr("Build filters step by step"));
    // No handler is given for this and the next two commands: CreateBars connects them straight to
    // the Filter bar, which does not exist yet.
    AddCommand(cmd::FilterAdd, tr("&Add"), QKeySequence(Qt::CTRL | Qt::Key_N), nullptr, nullptr,
               tr("Add a filter of the type chosen in the Filter bar below the selected filter"));
    AddCommand(cmd::FilterModify, tr("&Modify"), {}, nullptr, nullptr,
               tr("Change the selected filter"));
    QAction* remove =
        AddCommand(cmd::FilterDelete, tr("&Delete"), QKeySequence(Qt::Key_Delete), nullptr, nullptr,
                   tr("Delete the selected filter and those below it"));
    // The key belongs to the Filter bar; the menu only shows it.
    remove->setShortcutContext(Qt::WidgetShortcut);
    AddCommand(cmd::FilterSave, tr("&Save"), {}, &CMainFrame::OnFilterSave, nullptr,
               tr("Save the filters under a name"));
    AddCommand(cmd::FilterLoad, tr("&Load"), {}, &CMainFrame::OnFilterLoad, nullptr,
               tr("Replace the filters by saved ones"));
    AddCommand(cmd::FilterExport, tr("E&xport..."), {}, &CMainFrame::OnFilterExport, nullptr,
               tr("Write the saved filters to a text file"));
    AddCommand(cmd::FilterImport, tr("I&mport..."), {}, &CMainFrame::OnFilterImport, nullptr,
               tr("Save the filters of a text file"));
    AddCommand(cmd::LinkOpen, tr("&Open..."), {}, &CMainFrame::OnLinkOpen, nullptr,
               tr("Open the selected address in the browser"));
    AddCommand(cmd::LinkOpenLocally, tr("Open &Locally..."), {}, &CMainFrame::OnLinkOpenLocally,
               nullptr, tr("Open the saved copy of the selected link"));
    AddCommand(cmd::LinkExclude, tr("&Exclude from download"), {}, &CMainFrame::OnLinkExclude,
               "exclude", tr("Leave the selected link and everything below it out of the download"))
        ->setCheckable(true);
    AddCommand(cmd::LinkSetAsRoot, tr("&Set as Root"), {}, &CMainFrame::OnLinkSetAsRoot, nullptr,
               tr("Start a new download at the selected link"));
    AddCommand(cmd::BrowseCopy, tr("&Browse the Copy"), {}, &CMainFrame::OnBrowseCopy, nullptr,
               tr("Open the saved copy of the root page in the browser"));
    AddCommand(cmd::OpenCopyFolder, tr("Open &Folder"), {}, &CMainFrame::OnOpenCopyFolder, nullptr,
               tr("Open the folder that holds the saved copy of the root page"));
    AddCommand(cmd::LinkCopyAddress, tr("&Copy Address"), {}, &CMainFrame::OnLinkCopyAddress,
               nullptr, tr("Put the address of the selected link on the clipboard"));
    AddCommand(cmd::LinkOpenFolder, tr("Open Containing &Folder"), {},
               &CMainFrame::OnLinkOpenFolder, nullptr,
               tr("Open the folder that holds the saved copy of the selected link"));

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(Action(cmd::OpenProfile));
    file->addAction(Action(cmd::SaveProfileAs));
    m_pRecentMenu = file->addMenu(tr("&Recent Profiles"));
    m_pRecentMenu->setObjectName("RecentMenu");
    file->addSeparator();
    file->addAction(Action(cmd::BrowseCopy));
    file->addAction(Action(cmd::OpenCopyFolder));
    file->addSeparator();
    file->addAction(Action(cmd::Exit));

    QMenu* download = menuBar()->addMenu(tr("&Download"));
    download->addAction(Action(cmd::Go));
    download->addAction(Action(cmd::Stop));
    download->addSeparator();
    download->addAction(Action(cmd::Options));
    download->addAction(Action(cmd::WorkOffline));
    download->addSeparator();
    download->addAction(Action(cmd::ClearLinks));
    download->addAction(Action(cmd::ClearHistory));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName("ViewMenu");
    // The bar toggles are added by CreateBars and CreateToolBar.
    view->addAction(Action(cmd::LinkTitles));
    view->addAction(Action(cmd::AllLinks));
    view->addSeparator();
    view->addAction(Action(cmd::ClearLog));
    view->addSeparator();
    view->addAction(Action(cmd::MinimizeToTray));
    view->addAction(Action(cmd::AnimateTray));
    // The report of the last crawl, once one was written.
    view->addSeparator();
    m_pReportAction = view->addAction(tr("Crawl &Report"), this, &CMainFrame::OpenReport);
    m_pReportAction->setObjectName("ViewCrawlReport");
    m_pReportAction->setStatusTip(tr("Open the report of the last crawl in the browser"));
    // Stays off until OfferReport gets the path of a written report.
    m_pReportAction->setEnabled(false);
    // The details list narrowed to what the last run found new, changed, gone or failed.
    m_pOnlyChangedAction = view->addAction(tr("Only What &Changed"));
    m_pOnlyChangedAction->setObjectName("ViewOnlyChanged");
    m_pOnlyChangedAction->setCheckable(true);
    m_pOnlyChangedAction->setStatusTip(
        tr("List in the details only the links the last run found new, changed, gone or failed"));
    // The narrowing is worked out when the entry is switched. FinishCrawl therefore calls the
    // handler again after a run if the entry is checked, so the list follows the new results.
    connect(m_pOnlyChangedAction, &QAction::toggled, this, &CMainFrame::ShowOnlyChanged);

    m_pLinkMenu = menuBar()->addMenu(tr("&Link"));
    m_pLinkMenu->addAction(Action(cmd::LinkOpen));
    m_pLinkMenu->addAction(Action(cmd::LinkOpenLocally));
    m_pLinkMenu->addSeparator();
    m_pLinkMenu->addAction(Action(cmd::LinkExclude));
    m_pLinkMenu->addAction(Action(cmd::LinkSetAsRoot));
    m_pLinkMenu->addSeparator();
    m_pLinkMenu->addAction(Action(cmd::LinkCopyAddress));
    m_pLinkMenu->addAction(Action(cmd::LinkOpenFolder));

    QMenu* filter = menuBar()->addMenu(tr("F&ilter"));
    filter->setObjectName("FilterMenu");
    filter->addAction(Action(cmd::FilterAdd));
    filter->addAction(Action(cmd::FilterModify));
    filter->addAction(Action(cmd::FilterDelete));
    filter->addSeparator();
    filter->addAction(Action(cmd::FilterWizard));
    filter->addSeparator();
    filter->addAction(Action(cmd::FilterSave));
    filter->addAction(Action(cmd::FilterLoad));
    filter->addSeparator();
    filter->addAction(Action(cmd::FilterExport));
    filter->addAction(Action(cmd::FilterImport));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(Action(cmd::HelpTopics));
    help->addAction(Action(cmd::CheckVersion));
    help->addSeparator();
    help->addAction(Action(cmd::About));
}

void CMainFrame::CreateToolBar() {
    m_pToolBar = new QToolBar(tr("Toolbar"), this);
    m_pToolBar->setObjectName("Toolbar");
    m_pToolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_pToolBar->setIconSize(QSize(24, 24));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pAddress = new CHistoryCombo("URL History", m_pToolBar);
    m_pAddress->setMinimumWidth(300);
    m_pAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pAddress->LoadHistory();
    // This signal does not pass through the Go command, so the command's enabled state, which
    // UpdateStatus takes away during a download, is tested here.
    connect(m_pAddress, &CHistoryCombo::GoRequested, this, [this] {
        if (Action(cmd::Go)->isEnabled())
            Go();
    });
    auto* label = new QLabel(tr(" Address: "), m_pToolBar);
    label->setBuddy(m_pAddress);
    m_pToolBar->addWidget(label);
    m_pToolBar->addWidget(m_pAddress);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Action(cmd::Go));
    m_pToolBar->addAction(Action(cmd::Stop));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Action(cmd::Options));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Action(cmd::OpenProfile));
    m_pToolBar->addAction(Action(cmd::SaveProfileAs));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Action(cmd::FilterWizard));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Action(cmd::LinkExclude));
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    QAction* toggle = m_pToolBar->toggleViewAction();
    toggle->setText(tr("&Toolbar"));
    m_actions[cmd::ViewToolbar] = toggle;
    auto* statusToggle = new QAction(tr("&Status Bar"), this);
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, statusBar(), &QWidget::setVisible);
    m_actions[cmd::ViewStatusBar] = statusToggle;
    QMenu* view = menuBar()->findChild<QMenu*>("ViewMenu");
    // Both toggles go above the first entry made by CreateMenus. CreateBars later inserts its own
    // above these, so the menu reads: the bars, the tool bar and status bar, then the link
    // entries.
    QAction* first = view->actions().value(0);
    view->insertAction(first, toggle);
    view->insertAction(first, statusToggle);
    view->insertSeparator(first);
}

void CMainFrame::CreateStatusBar() {
    static_assert(std::size(kPaneTexts) == kPaneCount);
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    // Pane 0 is the message area of the status bar itself and has no label, so this loop and the
    // others over the panes start at 1.
    for (int i = 1; i < kPaneCount; ++i) {
        auto* pane = new QLabel(tr(kPaneTexts[i]), bar);
        pane->setObjectName(QString("Pane%1").arg(i));
        pane->setAlignment(Qt::AlignCenter);
        // The initial text sets the pane's width.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 16);
        bar->addPermanentWidget(pane);
        m_panes[i] = pane;
    }
    // The resize events of the bar come to eventFilter, which fits the panes again. By now the
    // labels that FitStatusPanes measures are in place.
    bar->installEventFilter(this);
}

// Hides the panes that do not fit, instead of letting them force the window to stay wide. It
// starts from all panes shown on each call, so hidden ones come back when there is room again.
void CMainFrame::FitStatusPanes() {
    QStatusBar* bar = statusBar();
    if (!bar || !m_panes[1])
        return;
    // A text may have outgrown the initial one that set the minimum, so the larger of the two
    // widths counts.
    auto widthOf = [](QLabel* pane) {
        return std::max(pane->minimumWidth(), pane->sizeHint().width());
    };
    // A style may give a negative value here when it has no single spacing; the lower limit of 4
    // below covers that.
    const int spacing = bar->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    // The size grip, the margins and a little of the message pane.
    int room = bar->width() - 2 * bar->style()->pixelMetric(QStyle::PM_SizeGripSize) - 40;
    int need = 0;
    for (int i = 1; i < kPaneCount; ++i)
        need += widthOf(m_panes[i]) + std::max(spacing, 4) + 4;
    bool shown[kPaneCount] = {};
    for (int i = 1; i < kPaneCount; ++i)
        shown[i] = true;
    // The order in which panes are given up: the lock panes first, the pending count last. With a
    // need of 620, room for 500 and lock panes that take 50 each, the need falls to 570, 520 and
    // 470, so panes 7, 6 and 5 go and the others stay.
    for (int pane : {7, 6, 5, 4, 3, 1, 2}) {
        if (need <= room)
            break;
        shown[pane] = false;
        need -= widthOf(m_panes[pane]) + std::max(spacing, 4) + 4;
    }
    // Asked relative to the bar, because a pane in a window not yet shown counts as invisible
    // otherwise. Panes already in the right state are left alone, so the frequent calls from the
    // timer do not lay out the bar each time.
    for (int i = 1; i < kPaneCount; ++i)
        if (m_panes[i]->isVisibleTo(bar) != shown[i])
            m_panes[i]->setVisible(shown[i]);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusBar() && event->type() == QEvent::Resize)
        FitStatusPanes();
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::CreateBars() {
    m_pLogBar = new CLogBar(this);
    m_pThreadBar = new CThreadBar(this);
    m_pBatchBar = new CBatchBar(this);
    m_pFilterBar = new CFilterBar(m_doc.Engine().FilterRoot(), this);
    connect(m_pLogBar, &CLogBar::RowActivated, this, &CMainFrame::OnLogRowActivated);
    connect(m_pBatchBar, &CBatchBar::AddRequested, this, &CMainFrame::OnBatchAdd);
    connect(m_pBatchBar, &CBatchBar::RemoveRequested, this, &CMainFrame::OnBatchRemove);
    // The Filter bar knows neither the document nor the frame's menus; it asks and reports through
    // these three callbacks. They hold the frame's pointer, and the bar is the frame's child.
    m_pFilterBar->SetBusyCheck([this] { return IsDownloading(); });
    m_pFilterBar->SetChangeHandler([this] { OnFiltersChanged(); });
    m_pFilterBar->SetMenuHandler([this](const QPoint& at) { ShowFilterMenu(at); });
    connect(Action(cmd::FilterAdd), &QAction::triggered, m_pFilterBar, &CFilterBar::Add);
    connect(Action(cmd::FilterModify), &QAction::triggered, m_pFilterBar, &CFilterBar::Modify);
    connect(Action(cmd::FilterDelete), &QAction::triggered, m_pFilterBar, &CFilterBar::Delete);
    addDockWidget(Qt::TopDockWidgetArea, m_pLogBar);
    splitDockWidget(m_pLogBar, m_pThreadBar, Qt::Horizontal);
    addDockWidget(Qt::RightDockWidgetArea, m_pFilterBar);
    addDockWidget(Qt::RightDockWidgetArea, m_pBatchBar);
    m_pBatchBar->hide();
    m_pProblemsBar = new CProblemsBar(this);
    connect(m_pProblemsBar, &CProblemsBar::LinkActivated, this, &CMainFrame::ShowLink);
    // The list is brought up to date only while it is on view, so it has to be filled when the bar
    // appears.
    connect(m_pProblemsBar, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            m_pProblemsBar->Refresh(&m_doc.Root(), m_doc.Engine().Stats().GetRobotsRefusals());
    });
    addDockWidget(Qt::BottomDockWidgetArea, m_pProblemsBar);
    m_pProblemsBar->hide();
    // The log gets two thirds of the width and the threads one third: 800 and 400 in a window of
    // 1200. These are starting values, which a saved layout replaces.
    resizeDocks({m_pLogBar, m_pThreadBar}, {width() * 2 / 3, width() / 3}, Qt::Horizontal);
    resizeDocks({m_pLogBar}, {120}, Qt::Vertical);
    resizeDocks({m_pFilterBar}, {240}, Qt::Horizontal);

    const std::pair<QDockWidget*, std::pair<int, const char*>> toggles[] = {
        {m_pFilterBar, {cmd::ViewFilters, "&Filters"}},
        {m_pLogBar, {cmd::ViewLog, "&Log"}},
        {m_pThreadBar, {cmd::ViewThreads, "T&hreads"}},
        {m_pBatchBar, {cmd::ViewBatch, "&Batch Jobs"}},
        {m_pProblemsBar, {cmd::ViewProblems, "Failed and &Refused Links"}},
    };
    QMenu* view = menuBar()->findChild<QMenu*>("ViewMenu");
    // The first entry is the tool bar toggle by now. Each bar is inserted before that same entry,
    // so the toggles appear in the order of the table, with a separator after them.
    QAction* before = view->actions().value(0);
    for (const auto& [bar, command] : toggles) {
        QAction* toggle = bar->toggleViewAction();
        toggle->setText(tr(command.second));
        m_actions[command.first] = toggle;
        view->insertAction(before, toggle);
    }
    view->insertSeparator(before);
}

// Takes the address out of a log row and shows its link. A row without an address, or one whose
// address the crawl does not know, does nothing.
void CMainFrame::OnLogRowActivated(const QString& row) {
    std::string address = AddressInLogRow(FromQ(row));
    if (address.empty())
        return;
    CCrawlEngine& engine = m_doc.Engine();
    CLink* link = engine.FindVisited(address);
    // A row may name the address with its fragment, or as the link's first name.
    if (!link)
        link = engine.FindVisited(WithoutFragment(address));
    if (link)
        ShowLink(link);
}

// Selects a link in the tree and in the details list, opening the branches above it. Returns true
// if the link itself was found in at least one of the two; a null link or a window not yet built
// gives false.
bool CMainFrame::ShowLink(CLink* link) {
    if (!link || !m_pTree)
        return false;
    std::vector<CLink*> chain;
    for (CLink* l = link; l; l = l->GetParentLink())
        chain.insert(chain.begin(), l);
    // A link whose topmost parent is not the root on view belongs to another tree, so there is no
    // row to lead to.
    if (chain.front() != m_pTree->Model()->GetRoot())
        return false;
    // Opened down to the link's parent; a link the tree does not show (refused, with "All
    // Links" off) is found as its parent's row in the details list.
    CLink* shown = chain.front();
    // Works from the root downwards, because the tree model has nodes for children only after
    // their parent was opened. The link itself is left out. For root, A and a refused link B under
    // A, the loop opens root and A and ends with A in shown.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        QModelIndex index = m_pTree->Model()->IndexOf(chain[i]);
        if (!index.isValid())
            break;
        m_pTree->expand(index);
        shown = chain[i];
    }
    // With B missing from the tree, A is selected instead and the details list is filled for A,
    // where RowOf then looks for B's own row.
    bool inTree = m_pTree->SelectLink(link);
    if (!inTree)
        m_pTree->SelectLink(shown);
    m_pTree->scrollTo(m_pTree->currentIndex());
    m_pDetails->ListLink(inTree ? link : shown);
    int row = m_pDetails->Model()->RowOf(link);
    if (row >= 0) {
        m_pDetails->setCurrentIndex(m_pDetails->Model()->index(row, 0));
        m_pDetails->scrollTo(m_pDetails->currentIndex());
    }
    UpdateStatus();
    return inTree || row >= 0;
}

// Works on a copy of the batch and sets it as a whole. During a download the list must stay as it
// is, because the engine keeps its place in it by index.
void CMainFrame::OnBatchAdd(const std::vector<std::string>& entries) {
    if (IsDownloading() || entries.empty())
        return;
    std::vector<std::string> batch = m_doc.Engine().GetBatch();
    batch.insert(batch.end(), entries.begin(), entries.end());
    m_doc.Engine().SetBatch(std::move(batch));
    ShowBatchBar();
}

void CMainFrame::OnBatchRemove(const std::vector<int>& rows) {
    if (IsDownloading())
        return;
    std::vector<std::string> batch = m_doc.Engine().GetBatch();
    // Erases from the back, which needs the rows in ascending order. With entries a, b, c, d and
    // rows 1 and 3, d goes first and then b, leaving a and c; from the front, row 3 would no
    // longer exist after the first step.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && *it < static_cast<int>(batch.size()))
            batch.erase(batch.begin() + *it);
    m_doc.Engine().SetBatch(std::move(batch));
    ShowBatchBar();
}

void CMainFrame::OpenFile(const QString& path) {
    if (m_fileOpener)
        m_fileOpener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CMainFrame::OnBrowseCopy() {
    QString page = ToQ(m_doc.Root().GetLocalPath());
    // The file is looked for again here, since it may have gone after UpdateStatus last enabled
    // the command. No download may run, as it could be writing the page.
    if (!IsDownloading() && QFileInfo::exists(page))
        OpenFile(QFileInfo(page).absoluteFilePath());
}

void CMainFrame::OnOpenCopyFolder() {
    QString page = ToQ(m_doc.Root().GetLocalPath());
    if (!IsDownloading() && QFileInfo::exists(page))
        OpenFile(QFileInfo(page).absolutePath());
}

void CMainFrame::OnLinkCopyAddress() {
    if (CLink* link = ActiveLink())
        QGuiApplication::clipboard()->setText(ToQ(link->GetUrl()));
}

void CMainFrame::OnLinkOpenFolder() {
    CLink* link = ActiveLink();
    if (!link)
        return;
    QString path = ToQ(link->GetLocalPath());
    if (QFileInfo::exists(path))
        OpenFile(QFileInfo(path).absolutePath());
}

// Blank entries are dropped before the list is cut to four, so they do not take the place of real
// ones.
std::vector<std::string> CMainFrame::RecentProfiles() const {
    std::vector<std::string> paths;
    ReadProfileSection("Recent Profiles", nullptr, &paths);
    paths.erase(std::remove(paths.begin(), paths.end(), std::string()), paths.end());
    if (paths.size() > 4)
        paths.resize(4);
    return paths;
}

// Puts the profile at the front and removes its earlier entry. From A, B, C, D, opening C gives C,
// A, B, D, and opening a new E gives E, A, B, C. Paths are made absolute first, so that the same
// file is recognised when it was named relative to the working folder.
void CMainFrame::AddRecentProfile(const std::string& path) {
    QString absolute = QFileInfo(ToQ(path)).absoluteFilePath();
    std::vector<std::string> paths = RecentProfiles();
    paths.erase(std::remove(paths.begin(), paths.end(), FromQ(absolute)), paths.end());
    paths.insert(paths.begin(), FromQ(absolute));
    if (paths.size() > 4)
        paths.resize(4);
    // The old section goes first, so entries beyond the end of a shorter list cannot survive.
    DeleteRegistryTree("Recent Profiles");
    WriteProfileList("Recent Profiles", paths);
    UpdateRecentMenu();
}

void CMainFrame::UpdateRecentMenu() {
    if (!m_pRecentMenu)
        return;
    m_pRecentMenu->clear();
    std::vector<std::string> paths = RecentProfiles();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        QString name = QFileInfo(ToQ(paths[i])).fileName();
        // Entries are numbered from 1, and the number is the mnemonic. An ampersand in the file
        // name is doubled, or it would become a mnemonic itself and vanish from the text. The
        // entry remembers its position, not the path.
        QAction* entry =
            m_pRecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(name.replace('&', "&&")),
                                     this, [this, i] { OpenRecentProfile(static_cast<int>(i)); });
        entry->setObjectName(QString("cmd%1").arg(cmd::RecentProfile + static_cast<int>(i)));
        entry->setStatusTip(ToQ(paths[i]));
        entry->setEnabled(!IsDownloading());
    }
    m_pRecentMenu->setEnabled(!paths.empty());
}

void CMainFrame::OpenRecentProfile(int index) {
    // The list is read afresh, so index is checked against what is stored now. The download test
    // is needed as well, because the entries got their enabled state when the menu was last built.
    std::vector<std::string> paths = RecentProfiles();
    if (IsDownloading() || index < 0 || index >= static_cast<int>(paths.size()))
        return;
    std::string path = paths[static_cast<std::size_t>(index)];
    if (!QFileInfo::exists(ToQ(path))) {
        ShowMessageBox(this, "The profile " + path + " no longer exists.", MessageBoxType::MB_OK);
        return;
    }
    OpenProfilePath(path);
}

void CMainFrame::OpenProfilePath(const std::string& path) {
    // A profile that opens joins the recent ones (the address handling keeps it).
    if (m_openNamedFile)
        m_openNamedFile(path);
    else
        OpenAddress(path, false);
}

// The tray menu shares the Go, Stop and Exit commands with the window and so follows their enabled
// state. Restore is its default entry.
void CMainFrame::CreateTray() {
    m_pTrayMenu = new QMenu(this);
    QAction* restore = m_pTrayMenu->addAction(tr("&Restore"), this, &CMainFrame::OnRestore);
    m_pTrayMenu->setDefaultAction(restore);
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(Action(cmd::Go));
    m_pTrayMenu->addAction(Action(cmd::Stop));
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(Action(cmd::Exit));
    m_pTray = new CTrayIcon(m_pTrayMenu, this);
    connect(m_pTray, &CTrayIcon::RestoreRequested, this, &CMainFrame::OnRestore);
}

// Refreshes the commands at once, since Options is enabled only with a handler. Called before
// Create, the refresh returns without doing anything.
void CMainFrame::SetOptionsHandler(std::function<void()> handler) {
    m_optionsHandler = std::move(handler);
    UpdateStatus();
}

bool CMainFrame::IsDownloading() const {
    return m_doc.IsDownloading();
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(ToQ(m_doc.GetTitle()) + " - Sitegarner");
}

void CMainFrame::SetStatusText(const QString& text) {
    statusBar()->showMessage(text);
}

// Works out a pane's text from the present state, without a cache. UpdateStatus uses it for panes
// 1 to 4 and reads the locks itself; a number outside 0 to 7 gives an empty text.
QString CMainFrame::GetPaneText(int pane) const {
    CCrawlEngine& engine = m_doc.Engine();
    bool downloading = IsDownloading();
    switch (pane) {
        case 0:
            return statusBar()->currentMessage();
        case 1:
            // What arrived over the last seconds: objects still on their way count too.
            if (downloading)
                return ToQ(FormatByteSize(engine.Stats().GetRecentRate())) + "/sec";
            return m_bConnected ? tr("Connected") : tr("Disconnected");
        case 2: {
            int queued = engine.Queue().GetCount();
            if (queued > 0)
                return tr("%1 pending").arg(queued);
            return tr("%1 to resume").arg(engine.Queue().GetResumeCount());
        }
        case 3:
            return tr("%1 threads").arg(engine.Queue().GetRunningCount());
        case 4: {
            if (!downloading)
                return tr(" No download active ");
            if (!engine.Settings().TestFlag(FLAG_MAX_TIME))
                return tr("No time limit.");
            // Both times are unsigned milliseconds, so they are compared before the subtraction,
            // which would wrap round once the deadline has passed. With now at 10000 and a
            // deadline of 75900 the difference is 65900, and the whole seconds left are 65.
            std::uint64_t now = GetTickMs64(), deadline = engine.GetDeadlineMs();
            double left = deadline > now ? static_cast<double>((deadline - now) / 1000) : 0;
            return ToQ(FormatDuration(left)) + tr(" remaining");
        }
        case 5:
        case 6:
        case 7:
            return LockPaneText(pane, ReadLocks());
        default:
            return {};
    }
}

std::optional<CKeyLocks> CMainFrame::ReadLocks() const {
    return m_keyLocks ? m_keyLocks() : std::nullopt;
}

// Without an answer about the locks the panes stay empty, the same as when a lock is off.
QString CMainFrame::LockPaneText(int pane, const std::optional<CKeyLocks>& locks) const {
    bool on = locks && (pane == 5 ? locks->m_bCaps : pane == 6 ? locks->m_bNum : locks->m_bScroll);
    return on ? tr(kPaneTexts[pane]) : QString();
}

// Brings the panes, the commands and some of the bars in line with the document. It reads the
// state and sets the widgets from it, so it may be called at any time and as often as wanted;
// handlers call it after a change instead of waiting for the timer.
void CMainFrame::UpdateStatus() {
    if (!m_pTree)
        return;
    for (int i = 1; i < 5; ++i)
        m_panes[i]->setText(GetPaneText(i));
    // One question to the windowing system for the three lock panes.
    std::optional<CKeyLocks> locks = ReadLocks();
    for (int i = 5; i < kPaneCount; ++i)
        m_panes[i]->setText(LockPaneText(i, locks));
    FitStatusPanes();

    bool downloading = IsDownloading();
    CCrawlEngine& engine = m_doc.Engine();
    const CrawlSettings& settings = engine.Settings();
    Action(cmd::Go)->setEnabled(!downloading);
    // While files in progress may finish, a second Stop ends them.
    Action(cmd::Stop)->setEnabled(
        downloading && (!settings.TestFlag(FLAG_STOPPING) || engine.LetsTransfersFinish()));
    // Other messages, such as the tip of a menu entry, replace the text in the status bar. The
    // stopping notice is put back at the next tick, and the comparison avoids setting it when it
    // is still there.
    if (QString stopping = StoppingText();
        !stopping.isEmpty() && statusBar()->currentMessage() != stopping)
        statusBar()->showMessage(stopping);
    Action(cmd::Options)->setEnabled(!downloading && m_optionsHandler != nullptr);
    // Setting the check mark does not run the command's handler, because AddCommand connects to
    // triggered, which setChecked does not emit. Connected to toggled, each of these lines would
    // switch the option again.
    Action(cmd::WorkOffline)->setChecked(engine.IsWorkingOffline());
    Action(cmd::SaveProfileAs)->setEnabled(!downloading);
    Action(cmd::SaveProfile)->setEnabled(!downloading);
    Action(cmd::ClearHistory)->setEnabled(!downloading);
    Action(cmd::ClearLinks)->setEnabled(!downloading);
    Action(cmd::FocusAddress)->setEnabled(!downloading);
    Action(cmd::LinkTitles)->setChecked(settings.TestFlag(FLAG_SHOW_TITLES));
    Action(cmd::AllLinks)->setChecked(settings.TestFlag(FLAG_SHOW_ALL));
    Action(cmd::AllLinks)->setEnabled(TreeIsActive());
    Action(cmd::MinimizeToTray)->setChecked(settings.TestFlag(FLAG_TRAY));
    Action(cmd::AnimateTray)->setChecked(settings.TestFlag(FLAG_ANIMATE_TRAY));
    Action(cmd::CheckVersion)->setChecked(settings.TestFlag(FLAG_CHECK_VERSION));

    bool filterChosen = m_pFilterBar->GetSelectedFilter() != nullptr;
    for (int id : {cmd::FilterSave, cmd::FilterLoad, cmd::FilterAdd, cmd::FilterWizard})
        Action(id)->setEnabled(!downloading);
    Action(cmd::FilterModify)->setEnabled(!downloading && filterChosen);
    Action(cmd::FilterDelete)->setEnabled(!downloading && filterChosen);

    CLink* link = ActiveLink();
    Action(cmd::LinkOpen)->setEnabled(link != nullptr);
    Action(cmd::LinkOpenLocally)->setEnabled(link != nullptr);
    Action(cmd::LinkExclude)->setEnabled(link != nullptr);
    // The mark means excluded, so it is the opposite of the link's flag.
    Action(cmd::LinkExclude)->setChecked(link && !link->HasFlag(LF_INCLUDED));
    Action(cmd::LinkSetAsRoot)->setEnabled(link && link->GetParentLink() && !downloading);
    // The batch entry that runs, and a list that changes only while none does.
    std::size_t next = engine.GetBatchIndex();
    m_pBatchBar->SetEditable(!downloading);
    // The engine's index names the entry after the running one. With three entries and an index of
    // 1, row 0 is marked; an index of 0, or no download, gives -1 and no mark.
    m_pBatchBar->SetRunning(downloading && next > 0 && next <= engine.GetBatch().size()
                                ? static_cast<int>(next - 1)
                                : -1);
    Action(cmd::LinkCopyAddress)->setEnabled(link != nullptr);
    Action(cmd::LinkOpenFolder)->setEnabled(link && QFileInfo::exists(ToQ(link->GetLocalPath())));
    bool copied = !downloading && !m_doc.Root().GetUrl().empty() &&
                  QFileInfo::exists(ToQ(m_doc.Root().GetLocalPath()));
    Action(cmd::BrowseCopy)->setEnabled(copied);
    Action(cmd::OpenCopyFolder)->setEnabled(copied);
    // The problems of a running crawl, every few seconds while they are on view.
    if (downloading && m_pProblemsBar->isVisible() && !m_problemsClock.isValid())
        m_problemsClock.start();
    // The clock works as a single shot: a tick starts it while a download runs and the bar is
    // visible, the first tick at 3000 ms or later refreshes the list and stops it, and the
    // following tick may start it again. If the download ends meanwhile, one last refresh still
    // comes.
    if (m_problemsClock.isValid() && m_problemsClock.elapsed() >= 3000) {
        m_problemsClock.invalidate();
        if (m_pProblemsBar->isVisible())
            m_pProblemsBar->Refresh(&m_doc.Root(), m_doc.Engine().Stats().GetRobotsRefusals());
    }

    if (downloading && settings.TestFlag(FLAG_ANIMATE_TRAY))
        m_pTray->Step(GetPaneText(2));
}

bool CMainFrame::TreeIsActive() const {
    return m_pActiveView == m_pTree;
}

// The link that the Link commands act on: the selection of the details list if that had the focus
// last, otherwise the one in the tree.
CLink* CMainFrame::ActiveLink() const {
    CLink* link = m_pActiveView == m_pDetails ? m_pDetails->GetSelectedLink()
                                              : (m_pTree ? m_pTree->GetSelectedLink() : nullptr);
    // The root of a new profile has no address yet: there is nothing to open or exclude.
    return link && !link->GetUrl().empty() ? link : nullptr;
}

// Hands the events of a slice to the views in their order. Link events are collected, because one
// batch costs the views less than single calls, and any other event first flushes what came before
// it. For added A, changed B, reset, added C, the views get A and B together, then the reset, then
// C.
void CMainFrame::OnUpdateEvents(const std::vector<CUiCrawlSink::Event>& events) {
    std::vector<CLink*> added, changed, both;
    auto flush = [&] {
        if (added.empty() && changed.empty())
            return;
        m_pTree->ApplyLinkEvents(added, changed);
        both = added;
        both.insert(both.end(), changed.begin(), changed.end());
        m_pDetails->ApplyLinkEvents(both);
        added.clear();
        changed.clear();
    };
    // Handling an event may replace the link tree, for instance when the end of a crawl starts the
    // next batch entry. OnTreeReplaced empties the sink then, but events already passed to this
    // loop still name deleted links; the changed count tells them apart.
    const unsigned trees = m_nLinkTrees;
    for (const auto& [event, link] : events) {
        if (event == CrawlEvent::LinkAdded || event == CrawlEvent::LinkChanged) {
            // An event handled before it replaced the tree its link was in.
            if (m_nLinkTrees != trees)
                continue;
            (event == CrawlEvent::LinkAdded ? added : changed).push_back(link);
        } else {
            // The link events before it belong to the state it changes.
            flush();
            HandleEvent(event);
        }
    }
    flush();
}

// Called before a tree is deleted, with replacing true, and again once the new one stands. In the
// first call the views must let go of their pointers, in the second they take up the new tree.
void CMainFrame::OnTreeReplaced(DocTree tree, bool replacing) {
    if (tree == DocTree::Filters) {
        if (replacing)
            m_pFilterBar->DropItems();
        else
            m_pFilterBar->Reload();
        return;
    }
    if (replacing) {
        // The count is raised for a running OnUpdateEvents, and the sink drops what is still
        // queued. Only then are the views emptied.
        ++m_nLinkTrees;
        m_sink.DropLinkEvents();
        // Its rows name links of the tree that goes.
        if (m_pProblemsBar)
            m_pProblemsBar->Clear();
        m_pDetails->OnCrawlReset();
        m_pTree->SetRoot(nullptr);
    } else {
        m_pTree->SetRoot(&m_doc.Root());
    }
}

// Handles the events that concern the crawl as a whole. The status is refreshed after each of
// them, whichever case ran.
void CMainFrame::HandleEvent(CrawlEvent event) {
    switch (event) {
        case CrawlEvent::CrawlReset:
            m_pProblemsBar->Clear();
            m_pDetails->OnCrawlReset();
            m_pTree->SetRoot(&m_doc.Root());
            UpdateTitle();
            break;
        case CrawlEvent::CrawlStarted:
            OnDownloadStarted();
            break;
        case CrawlEvent::CrawlEnded:
            FinishCrawl();
            break;
        case CrawlEvent::TreeRefresh:
            m_pTree->Rebuild();
            m_pDetails->Relist();
            break;
        default:
            break;
    }
    UpdateStatus();
}

// Runs once for each ended crawl. The document decides first whether another batch entry follows;
// what comes after that test belongs to the end of the whole run.
void CMainFrame::FinishCrawl() {
    // The document runs the batch, logs the end and the summary, asks the views to refresh,
    // clears the stop bit and the downloading mark.
    if (m_doc.OnCrawlEnded()) {
        // The next batch entry replaced the links; the views must not show the old ones until
        // the reset event comes round.
        m_pProblemsBar->Clear();
        m_pDetails->OnCrawlReset();
        m_pTree->SetRoot(&m_doc.Root());
        // Leaving here keeps the run's clock going and skips the sound, the report and the
        // unlocking of the Filter bar, so these come once, after the last entry.
        return;
    }
    // The run's wall-clock time after the summary, as the terminal program gives it.
    if (m_runClock.isValid()) {
        LogMessage(
            StrFormat("Total time: %s (wall clock).",
                      FormatDuration(static_cast<double>(m_runClock.elapsed()) / 1000).c_str()));
        m_runClock.invalidate();
    }
    SetStatusText(m_doc.WasLastAborted() ? tr("Download aborted.") : tr("Download complete"));
    if (m_pProblemsBar->isVisible())
        m_pProblemsBar->Refresh(&m_doc.Root(), m_doc.Engine().Stats().GetRobotsRefusals());
    OnDownloadFinished();
    UpdateTitle();
    OfferReport();
    if (m_pOnlyChangedAction->isChecked())
        ShowOnlyChanged(true);
    // Quitting is put off to the event loop, so the handlers that led here return before the
    // application ends.
    if (m_doc.IsQuitRequested())
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void CMainFrame::ShowOnlyChanged(bool on) {
    // No set means that the list is not narrowed, which differs from an empty set, the result of a
    // run in which nothing changed.
    std::optional<std::unordered_set<std::string>> only;
    if (on) {
        only.emplace();
        for (const CrawlChange& change : m_doc.GetLastChanges())
            if (change.eKind != ChangeKind::Unchanged)
                only->insert(change.strUrl);
    }
    m_pDetails->Model()->SetOnly(std::move(only));
    m_pDetails->Relist();
}

// Takes the report of the last root in the run. A run without a report leaves the path of an
// earlier one in place, so the menu entry keeps opening that. The entry is enabled in unattended
// runs as well; just the box is left out there.
void CMainFrame::OfferReport() {
    const CRunOutcome& run = m_doc.GetLastRun();
    std::string path = run.m_roots.empty() ? std::string() : run.m_roots.back().m_strReportPath;
    if (path.empty())
        return;
    m_strReportPath = path;
    m_pReportAction->setEnabled(true);
    // Unattended runs are offered nothing: no box waits there for an answer.
    if (m_doc.IsQuitRequested())
        return;
    // An offer still open from an earlier run is closed, so two boxes never stand side by side
    // with different reports.
    if (m_pReportOffer)
        m_pReportOffer->close();
    auto* box = new QMessageBox(QMessageBox::Information, tr("Crawl report"),
                                tr("The report of this crawl is ready:\n%1").arg(ToQ(path)),
                                QMessageBox::Close, this);
    box->setObjectName("ReportOffer");
    QPushButton* open = box->addButton(tr("&Open Report"), QMessageBox::AcceptRole);
    box->setDefaultButton(open);
    // The box is shown without waiting for an answer, so it must outlive this method and deletes
    // itself when it is closed. Being non-modal, it does not keep the user from starting the next
    // download.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    connect(open, &QPushButton::clicked, this, &CMainFrame::OpenReport);
    m_pReportOffer = box;
    box->show();
}

QMessageBox* CMainFrame::ReportOffer() const {
    return m_pReportOffer.data();
}

void CMainFrame::OpenReport() {
    if (m_strReportPath.empty())
        return;
    if (m_reportOpener)
        m_reportOpener(m_strReportPath);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(m_strReportPath)));
}

void CMainFrame::OnDownloadStarted() {
    // A run's clock starts with its first crawl; batch entries run on it.
    if (!m_runClock.isValid()) {
        m_runClock.start();
        // The last run's "Download complete" says nothing of this one.
        SetStatusText(QString());
    }
    // Locks the filters while the crawl uses them; OnDownloadFinished opens them again. In a batch
    // this comes with each entry, which does no harm to a bar already locked.
    m_pFilterBar->SetEditable(false);
    UpdateStatus();
}

void CMainFrame::PlaySound() {
    if (m_soundPlayer)
        m_soundPlayer(m_doc.Engine().Settings().m_strSoundFile);
}

void CMainFrame::OnDownloadFinished() {
    CrawlSettings& settings = m_doc.Engine().Settings();
    DisconnectFromInternet(settings.m_flags);
    if (settings.TestFlag(FLAG_PLAY_SOUND))
        PlaySound();
    // A window that was sent to the tray is hidden, so m_bInTray is asked too. A visible window
    // needs no tray icon any more; a minimised one comes back if the settings want that, and
    // otherwise keeps the icon in its idle form.
    bool minimised = isMinimized() || m_bInTray;
    if (!minimised)
        m_pTray->Remove();
    else if (settings.TestFlag(FLAG_RESTORE_WINDOW))
        OnRestore();
    else
        m_pTray->ShowIdle();
    // A batch entry's profile may have brought another tree.
    m_pFilterBar->Reload();
    m_pFilterBar->SetEditable(true);
}

void CMainFrame::RefreshLinkViews() {
    // Posted like every event, so it is handled after what the crawl posted before it.
    m_doc.Engine().Notify(CrawlEvent::TreeRefresh, nullptr);
}

void CMainFrame::ShowBatchBar() {
    m_pBatchBar->show();
    m_pBatchBar->Refresh(m_doc.Engine().GetBatch());
}

// Does not test for a running download itself; the callers do, through the enabled state of the Go
// command or a test of their own.
void CMainFrame::Go() {
    // Events still queued may name links a new crawl deletes.
    m_sink.Flush();
    m_doc.Go(m_pAddress->Text());
    // A new address deleted the old links: the views drop theirs before anything repaints.
    m_sink.Flush();
    UpdateTitle();
    UpdateStatus();
}

// Opens what a text names: an address, a profile or a batch. The document is told not to start by
// itself; the views, the title and the address box are brought up to date first, and then Go
// starts the download if wanted.
void CMainFrame::OpenAddress(const std::string& text, bool go, bool ask) {
    if (IsDownloading())
        return;
    m_sink.Flush();
    std::string shown = text;
    switch (m_doc.OpenAddress(text, false, ask)) {
        case AddressKind::Profile:
            // For a profile the address box gets the address stored in it, while the list of
            // recent profiles gets the file's path.
            shown = m_doc.GetAddress();
            AddRecentProfile(text);
            // The profile brought its own filter tree.
            m_pFilterBar->Reload();
            RefreshLinkViews();
            break;
        case AddressKind::Batch:
            ShowBatchBar();
            break;
        default:
            break;
    }
    m_sink.Flush();
    m_doc.UpdateTitle();
    UpdateTitle();
    m_pAddress->InsertFirst(shown);
    if (go)
        Go();
}

void CMainFrame::DropAddress(const QMimeData& mime) {
    if (IsDownloading())
        return;
    std::string address = DroppedAddress(mime);
    if (address.empty())
        return;
    // Opening may read a profile from disk, so the wait cursor is shown. Each override has to be
    // matched by one restore, or the cursor would stay.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenAddress(address, false);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ShowLinkMenu(QWidget* view, const QPoint& at, bool tree) {
    // The right click may just have changed the selection, and the last tick of the timer may be
    // up to 150 ms old. Without this call the menu could show the state of the link selected
    // before.
    UpdateStatus();
    QMenu menu(view);
    menu.addAction(Action(cmd::LinkOpen));
    menu.addAction(Action(cmd::LinkOpenLocally));
    menu.addSeparator();
    menu.addAction(Action(cmd::LinkExclude));
    menu.addAction(Action(cmd::LinkSetAsRoot));
    menu.addSeparator();
    menu.addAction(Action(cmd::LinkCopyAddress));
    menu.addAction(Action(cmd::LinkOpenFolder));
    if (tree) {
        menu.addSeparator();
        // This entry is made for this menu with a text of its own, so UpdateStatus does not know
        // it and its check mark is set from the settings here.
        QAction* titles = menu.addAction(tr("Show Link T&itles"), this, &CMainFrame::OnLinkTitles);
        titles->setCheckable(true);
        titles->setChecked(m_doc.Engine().Settings().TestFlag(FLAG_SHOW_TITLES));
    }
    menu.exec(at);
}

void CMainFrame::SaveState() {
    if (!m_pTree)
        return;
    CWindowPlacement placement;
    // For a maximised or minimised window the size it returns to is saved, not the present one.
    // The state itself goes into the show command.
    QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.m_nShowCmd = isMaximized()   ? kShowMaximized
                           : isMinimized() ? kShowMinimized
                                           : kShowNormal;
    placement.m_nMinX = placement.m_nMinY = placement.m_nMaxX = placement.m_nMaxY = -1;
    placement.m_nLeft = normal.left();
    placement.m_nTop = normal.top();
    placement.m_nRight = normal.right() + 1;
    placement.m_nBottom = normal.bottom() + 1;
    placement.m_bValid = true;
    SaveWindowPlacement(placement);
    QByteArray layout = saveState();
    store::SetBytes("Toolbars", "State", layout.toStdString());
    store::SetInt("General", "Treeview Width", m_pSplitter->sizes().value(0));
    m_pDetails->SaveColumnWidths();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Saved before the question whether the window may close, so the layout is kept even if the
    // answer is no.
    SaveState();
    // Read before CanClose, so what happens during that question does not decide whether the
    // workers are waited for.
    bool downloading = IsDownloading();
    if (!m_doc.CanClose()) {
        event->ignore();
        return;
    }
    if (downloading) {
        // The download ends while the window still shows, under the wait cursor; otherwise
        // the process would linger without a window until its transfers end. A second stop
        // ends the transfers and network waits, and the workers' questions get their cancel
        // answer, so the join is short.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_sink.Close();
        m_doc.StopCrawl();
        WaitForThreads();
        QApplication::restoreOverrideCursor();
    }
    // Closing the profile saves the settings.
    CStoredFilterTree filters(m_doc.Engine().FilterRoot());
    SaveSettings(m_doc.Engine().Settings(), filters);
    // The window object lives on after it is closed, so the polling is ended here and does not
    // wait for the destructor.
    m_pTimer->stop();
    m_pTray->Remove();
    event->accept();
    emit Closed();
}

// Waits until the workers and the finishing step are done, then joins the threads. closeEvent
// calls it after closing the sink and stopping the crawl; without that stop the wait would last as
// long as the download.
void CMainFrame::WaitForThreads() {
    CCrawlEngine& engine = m_doc.Engine();
    // The finishing step (the correction of the saved pages) ends at its next page, and the
    // window paints and runs its timers meanwhile; input waits, so nothing starts anew. The
    // sink is closed, so no event of the crawl comes in.
    engine.StopFinishing();
    auto running = [&engine] {
        return engine.Queue().GetRunningCount() > 0 || engine.IsFinishing();
    };
    if (running()) {
        QEventLoop wait;
        QTimer poll;
        // Nothing signals the end of the last worker to this loop, so it is polled every 20 ms.
        // Both conditions must be clear, as the finishing step may still run when no worker does.
        connect(&poll, &QTimer::timeout, &wait, [&] {
            if (!running())
                wait.quit();
        });
        poll.start(20);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    engine.Queue().JoinThreads();
}

// Turns minimising into a move to the tray if the setting asks for it and the desktop has one.
// State changes can arrive before CreateTray has run, hence the test of m_pTray.
void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_pTray)
        return;
    if (!m_doc.Engine().Settings().TestFlag(FLAG_TRAY) || !CTrayIcon::IsAvailable())
        return;
    if (isMinimized()) {
        m_bInTray = true;
        m_pTray->ShowIdle();
        // Hidden after the state change has run its course.
        QTimer::singleShot(0, this, &QWidget::hide);
    } else if (!isMaximized() && m_bInTray) {
        m_bInTray = false;
        m_pTray->Remove();
    }
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    RefreshLinkViews();
}

// Moves the focus to the next pane in the direction of step, skipping hidden and disabled ones.
// The loop may come back to the starting pane, and if none can take the focus nothing changes.
void CMainFrame::MovePaneFocus(int step) {
    QWidget* panes[] = {m_pAddress, m_pTree, m_pDetails, m_pLogBar->List(), m_pThreadBar->List()};
    const int count = 5;
    int current = -1;
    // The focus often lies in a part of a pane, such as the line edit of the address box, so the
    // ancestors count too.
    for (int i = 0; i < count; ++i)
        if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget())
            current = i;
    for (int n = 1; n <= count; ++n) {
        // In C++ the remainder of a negative number is negative, so the count is added before the
        // second remainder. Going back from pane 0, -1 % 5 is -1, and -1 + 5 gives 4, the last
        // pane.
        QWidget* next = panes[((current + step * n) % count + count) % count];
        if (next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void CMainFrame::OnGo() {
    m_pAddress->Commit();
    Go();
}

// A first call stops the crawl, and a second one goes through only while files in progress are
// still allowed to finish. Further calls return early, so neither the log row nor the stop is
// repeated.
void CMainFrame::OnStop() {
    if (!IsDownloading())
        return;
    // A first Stop may let the files in progress finish; a second one ends them.
    CCrawlEngine& engine = m_doc.Engine();
    if (engine.IsStopping() && !engine.LetsTransfersFinish())
        return;
    // The text is chosen before StopCrawl, because the question which stop this is must be
    // answered from the state before the call.
    LogMessage(engine.IsStopping() ? "Stopping the files in progress too..." : "Stopping...");
    m_doc.StopCrawl();
    UpdateStatus();
}

// Empty unless a stop is under way. UpdateStatus shows the text and keeps it up for as long as it
// is not empty.
QString CMainFrame::StoppingText() const {
    CCrawlEngine& engine = m_doc.Engine();
    if (!IsDownloading() || !engine.IsStopping())
        return {};
    if (engine.LetsTransfersFinish())
        return tr("Stopping: waiting for the files in progress to finish. Stop again to end them.");
    return tr("Stopping: ending the transfers in progress...");
}

void CMainFrame::OnOptions() {
    if (m_optionsHandler && !IsDownloading())
        m_optionsHandler();
}

void CMainFrame::OnWorkOffline() {
    m_doc.SetWorkOffline(!m_doc.Engine().IsWorkingOffline());
    UpdateTitle();
    UpdateStatus();
}

// Runs in the interface thread, since Create queues the monitor's notifications to this window. It
// may therefore touch the widgets and the document directly. A connection lost during a download
// is treated like a press of Stop.
void CMainFrame::OnDialupNotification(bool connected) {
    m_bConnected = connected;
    std::string text =
        std::string("Internet dial-up connection ") + (connected ? "opened." : "dropped.");
    if (!connected) {
        if (IsDownloading()) {
            OnStop();
        } else if (m_doc.Engine().IsWorkingOffline()) {
            OnWorkOffline();
        }
    }
    LogMessage(text);
    UpdateStatus();
}

void CMainFrame::OnOpenProfile() {
    QString name = QFileDialog::getOpenFileName(this, tr("Open Profile"), QString(),
                                                tr("Sitegarner URL Profiles (*.garn)"));
    if (name.isEmpty())
        return;
    OpenProfilePath(FromQ(name));
}

void CMainFrame::OnSaveProfileAs() {
    if (IsDownloading())
        return;
    // The text is taken once, so the address that is checked is the one that is saved, whatever
    // happens while the file dialog is open.
    std::string address = m_pAddress->Text();
    // Says "Invalid URL (%s). Cannot save profile." itself when the text is no address. The
    // crawl is reset only once the file is written: a cancelled choice keeps its links.
    if (!m_doc.CheckProfileAddress(address))
        return;
    QString name = choosers::ChooseSaveFile(this, tr("Save Profile As"), QString(),
                                            tr("Sitegarner URL Profiles (*.garn)"), "garn");
    if (name.isEmpty())
        return;
    // The extension is added when the name lacks it; capitals count as the same, so "site.GARN" is
    // left as it is.
    if (!name.endsWith(".garn", Qt::CaseInsensitive))
        name += ".garn";
    // Saving resets the crawl and with it the links. Events that name the old ones are handled
    // before, and those of the reset right after, so the views never paint deleted links.
    m_sink.Flush();
    if (m_doc.SaveProfileAs(address, FromQ(name)))
        AddRecentProfile(FromQ(name));
    m_sink.Flush();
    UpdateTitle();
    UpdateStatus();
}

void CMainFrame::OnExit() {
    close();
}

void CMainFrame::OnLinkTitles() {
    m_doc.Engine().Settings().ToggleFlag(FLAG_SHOW_TITLES);
    {
        // Workers change pending counts and texts meanwhile; the walk is one short hold.
        std::lock_guard lock(m_doc.Root().FieldLock());
        UpdateTextsBelow(m_doc.Root());
    }
    // The rows stay the same and just their texts change, so a new stamp and a repaint are enough.
    // Without the stamp the tree would paint its cached texts again.
    m_pTree->Model()->NextStamp();
    m_pTree->viewport()->update();
    m_pDetails->Relist();
    UpdateStatus();
}

void CMainFrame::OnAllLinks() {
    m_doc.Engine().Settings().ToggleFlag(FLAG_SHOW_ALL);
    // Here the set of visible rows changes, so the mirror has to be rebuilt; a new stamp would
    // refresh the texts alone. The details list follows the tree's selection after that.
    m_pTree->Rebuild();
    m_pDetails->ListLink(m_pTree->GetSelectedLink());
    UpdateStatus();
}

void CMainFrame::OnClearLog() {
    m_pLogBar->ClearLog();
}

void CMainFrame::OnClearHistory() {
    if (IsDownloading())
        return;
    m_pAddress->ClearHistory();
}

void CMainFrame::OnClearLinks() {
    if (IsDownloading())
        return;
    // The new crawl deletes the links, so the queue is emptied on both sides of the call, as in
    // Go.
    m_sink.Flush();
    m_doc.NewCrawl(m_pAddress->Text(), false);
    m_sink.Flush();
    UpdateTitle();
}

void CMainFrame::OnMinimizeToTray() {
    m_doc.Engine().Settings().ToggleFlag(FLAG_TRAY);
    UpdateStatus();
}

void CMainFrame::OnAnimateTray() {
    m_doc.Engine().Settings().ToggleFlag(FLAG_ANIMATE_TRAY);
    UpdateStatus();
}

void CMainFrame::OnHelpTopics() {
    ShowHelp(0);
}

void CMainFrame::OnHelp() {
    // A modal dialog is asked for its help first, since it is what the user is working in. Then
    // comes the widget with the focus, and without one the main window itself.
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = QApplication::focusWidget();
    ShowHelp(HelpIdOf(target ? target : this));
}

void CMainFrame::OnCheckVersion() {
    // The toggle returns the new state, which is written to the stored settings at once.
    bool on = m_doc.Engine().Settings().ToggleFlag(FLAG_CHECK_VERSION);
    WriteGeneralInt("Notify Version", on ? 1 : 0);
    UpdateStatus();
}

void CMainFrame::OnAbout() {
    CAboutDlg about(m_doc.Engine().Settings().m_strHomePage, this);
    about.exec();
}

void CMainFrame::OnFocusAddress() {
    m_pAddress->setFocus(Qt::ShortcutFocusReason);
    m_pAddress->lineEdit()->selectAll();
}

void CMainFrame::OnRestore() {
    // Cleared before showNormal, which leads to changeEvent: that then finds the flag down and
    // leaves the tray icon to the end of this method.
    m_bInTray = false;
    showNormal();
    raise();
    activateWindow();
    if (m_doc.Engine().Settings().TestFlag(FLAG_TRAY))
        m_pTray->Remove();
}

void CMainFrame::OnNextPane() {
    MovePaneFocus(1);
}

void CMainFrame::OnPreviousPane() {
    MovePaneFocus(-1);
}

void CMainFrame::OnLinkOpen() {
    if (CLink* link = ActiveLink())
        OpenLink(*link, false, this);
}

void CMainFrame::OnLinkOpenLocally() {
    if (CLink* link = ActiveLink())
        OpenLink(*link, true, this);
}

void CMainFrame::OnLinkExclude() {
    CLink* link = ActiveLink();
    if (!link)
        return;
    // Turns the link's present state round. The details are listed again and the tree gets a new
    // stamp, since both may show the state in text or picture, while the rows of the tree remain.
    link->SetIncluded(!link->HasFlag(LF_INCLUDED));
    m_pDetails->Relist();
    m_pTree->Model()->NextStamp();
    m_pTree->viewport()->update();
    UpdateStatus();
}

void CMainFrame::OnLinkSetAsRoot() {
    CLink* link = ActiveLink();
    if (!link || !link->GetParentLink() || IsDownloading())
        return;
    // Copied before the new crawl is made, because that deletes the tree the link stands in. After
    // this line link must not be used again.
    std::string address = link->GetUrl();
    m_pAddress->InsertFirst(address);
    m_sink.Flush();
    m_doc.NewCrawl(address, false);
    m_sink.Flush();
    UpdateTitle();
    UpdateStatus();
}

// Applies the changed filters to the links already found, has the views refreshed through a posted
// event and stores the filters as the last ones used, so they are kept without waiting for the
// window to close.
void CMainFrame::OnFiltersChanged() {
    CCrawlEngine& engine = m_doc.Engine();
    m_doc.Root().RefilterTree();
    RefreshLinkViews();
    CStoredFilterTree filters(engine.FilterRoot());
    WriteGeneralString("Last Filter", filters.ToStoredText(engine.Settings()));
    UpdateStatus();
}

void CMainFrame::ShowFilterMenu(const QPoint& at) {
    // The menu shows the shared filter commands, whose state depends on the selected filter and
    // may be one tick old.
    UpdateStatus();
    QMenu menu(m_pFilterBar);
    menu.addAction(Action(cmd::FilterAdd));
    menu.addAction(Action(cmd::FilterModify));
    menu.addAction(Action(cmd::FilterDelete));
    menu.exec(at);
}

void CMainFrame::OnFilterSave() {
    if (IsDownloading())
        return;
    CBoxSink sink(this);
    CSaveFilterDlg dialog(m_doc.Engine().FilterRoot(), sink, this);
    dialog.exec();
}

void CMainFrame::OnFilterLoad() {
    if (IsDownloading())
        return;
    CSelectFilterDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LoadFilterResult loaded = LoadFilterResult::Empty;
    // The document runs the loading between its two calls to OnTreeReplaced, so the Filter bar
    // drops its items before the old filters go and reads the new ones afterwards. The result
    // comes back through the captured variable and is tested once the call has returned.
    m_doc.ReplaceFilters(
        [&] { loaded = LoadSavedFilter(m_doc.Engine().FilterRoot(), dialog.GetChosenName()); });
    if (loaded == LoadFilterResult::Empty)
        return;
    m_pFilterBar->Refresh();
}

void CMainFrame::OnFilterExport() {
    CBoxSink sink(this);
    // Tested before the file dialog opens, so the user does not choose a path for nothing. A
    // running download is no obstacle, since the stored filters are written and not those in use.
    if (ListSavedFilters().empty()) {
        sink.MessageBox("There are no saved filters to export!", MessageBoxType::MB_OK);
        return;
    }
    QString path = choosers::ChooseSaveFile(this, tr("Export Filters"), ToQ(ProposedExportPath()),
                                            tr("Text Files (*.txt);;All Files (*)"), "txt");
    if (path.isEmpty())
        return;
    ExportSavedFilters(FromQ(path), &sink);
}

void CMainFrame::OnFilterImport() {
    QString path = choosers::ChooseOpenFile(this, tr("Import Filters"), ToQ(ProposedImportPath()),
                                            tr("Text Files (*.txt);;All Files (*)"), "txt");
    if (path.isEmpty())
        return;
    ImportSavedFilters(FromQ(path));
}

void CMainFrame::OnFilterWizard() {
    if (IsDownloading())
        return;
    CCrawlEngine& engine = m_doc.Engine();
    // Without a parent window, as a window of its own.
    CFilterWizardSheet wizard(engine.FilterRoot(), engine.Settings().m_strSaveFileTypes);
    wizard.setWindowModality(Qt::ApplicationModal);
    // The wizard builds its filters inside ReplaceFilters too, so the Filter bar is told before
    // and after, the same way as when saved filters are loaded. The callback holds the frame's
    // pointer, which is fine because the wizard lives no longer than this method.
    wizard.SetReplacer([this](const std::function<void()>& build) { m_doc.ReplaceFilters(build); });
    if (wizard.exec() == QDialog::Accepted)
        m_pFilterBar->Refresh();
}
