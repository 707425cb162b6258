/*
 * Moves the settings block into four option pages and back around a modal dialog. RunOptions
 * reopens the remembered tab, calls Load, runs the dialog and, after OK, calls Store, saves and
 * applies the log settings. In between, the pages hold the values: OnPageChanged reads a page as
 * it is left and accept reads them all, so Store can take the page fields without checking them.
 * Tab indexes, m_pages and m_nShown share one numbering from 0.
 */
#include "ui/COptionsDlg.h"

#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/CSitegarnerDoc.h"
#include "common/Format.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "ui/CGeneralPage.h"
#include "ui/CSavePage.h"
#include "ui/CSecurityPage.h"
#include "ui/CThreadsPage.h"
#include "ui/FieldCheck.h"

namespace {

constexpr const char* kLastTab = "Last Tab";

std::string Replaced(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

}  // namespace

COptionsDlg::COptionsDlg(QWidget* parent)
    : QDialog(parent),
      m_pTabs(new QTabWidget(this)),
      m_pGeneral(new CGeneralPage(m_pTabs)),
      m_pSave(new CSavePage(m_pTabs)),
      m_pThreads(new CThreadsPage(m_pTabs)),
      m_pSecurity(new CSecurityPage(m_pTabs)) {
    setObjectName("OptionsDialog");
    setWindowTitle(tr("Sitegarner Options"));
    m_pTabs->addTab(m_pGeneral, tr("General"));
    m_pTabs->addTab(m_pSave, tr("Save"));
    m_pTabs->addTab(m_pThreads, tr("Threads"));
    m_pTabs->addTab(m_pSecurity, tr("Security"));
    // Same order as the tabs, since tab indexes are used directly as indexes into this list. It
    // has to be filled before SetActivePage below reads it.
    m_pages = {m_pGeneral, m_pSave, m_pThreads, m_pSecurity};
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &COptionsDlg::OnPageChanged);
    SetActivePage(0);
}

COptionsDlg::~COptionsDlg() {
    // The tab widget is a child that the base class deletes later, so it can still be asked here.
    // This runs after Cancel as well, so the tab is remembered either way.
    WriteGeneralInt(kLastTab, GetActivePage());
}

void COptionsDlg::SetActivePage(int index) {
    if (index < 0 || index >= m_pTabs->count())
        index = 0;
    // With the tab widget's signals blocked, OnPageChanged does not run and no page is read or
    // checked; m_nShown and the help number therefore have to be set here.
    QSignalBlocker blocker(m_pTabs);
    m_pTabs->setCurrentIndex(index);
    m_nShown = index;
    // Help asked for over the dialog is the open page's.
    setProperty("sitegarnerHelpId", m_pages[static_cast<std::size_t>(index)]->GetTemplateId());
}

int COptionsDlg::GetActivePage() const {
    return m_pTabs->currentIndex();
}

// currentChanged arrives when the new tab is already in front, so the page being left is known
// only from m_nShown. Going from General (0) to Threads (2) reads page 0, and m_nShown becomes 2
// only if that read succeeds.
void COptionsDlg::OnPageChanged(int index) {
    int left = m_nShown;
    if (left == index || left < 0 || left >= static_cast<int>(m_pages.size()))
        return;
    COptionsPage* page = m_pages[static_cast<std::size_t>(left)];
    if (!page->UpdateData(true)) {
        // The page in error stays open.
        SetActivePage(left);
        // Reported after the page is back in front, so that the refused field is visible with its
        // prompt.
        fieldcheck::Report(page->GetFailedField(), page->GetFailurePrompt());
        return;
    }
    m_nShown = index;
    setProperty("sitegarnerHelpId", m_pages[static_cast<std::size_t>(index)]->GetTemplateId());
}

void COptionsDlg::accept() {
    // The open page first, so its error is the one shown.
    int open = GetActivePage();
    if (!m_pages[static_cast<std::size_t>(open)]->ReadAndReport())
        return;
    // Pages that were never opened are read too. With Threads (2) open the order is 2, 0, 1, 3,
    // and the first failure brings its page forward and keeps the dialog open.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (static_cast<int>(i) == open || m_pages[i]->UpdateData(true))
            continue;
        SetActivePage(static_cast<int>(i));
        fieldcheck::Report(m_pages[i]->GetFailedField(), m_pages[i]->GetFailurePrompt());
        return;
    }
    // Reached only when all the pages were read without a failure.
    m_pSave->StoreTypes();
    QDialog::accept();
}

void COptionsDlg::Load(const CrawlSettings& settings) {
    CGeneralPage& general = *m_pGeneral;
    general.m_bAutoDisconnect = settings.TestFlag(FLAG_AUTO_HANGUP);
    general.m_bIntelligentDial = settings.TestFlag(FLAG_AUTO_DIAL);
    general.m_strUserAgent = settings.m_strUserAgent;
    general.m_strLogFile = settings.m_strLogFile;
    general.m_bShowInfo = settings.TestFlag(FLAG_SHOW_INFO);
    general.m_bFollowStyles = settings.m_bFollowStyles;
    general.m_strCookieFile = settings.m_strCookieFile;
    general.m_bSitemaps = settings.m_bSitemaps;

    CSavePage& save = *m_pSave;
    save.m_bSaveLocally = settings.TestFlag(FLAG_SAVE_LOCAL);
    // Shown with this platform's separators as they are.
    save.m_strLocation = settings.m_strSaveDirectory;
    save.m_bFullPaths = settings.TestFlag(FLAG_FULL_PATHS);
    save.m_bResume = settings.TestFlag(FLAG_RESUME);
    save.m_bSaveAllTypes = settings.TestFlag(FLAG_SAVE_ALL_TYPES);
    save.m_bAdjustLinks = settings.TestFlag(FLAG_ADJUST_LINKS);
    save.m_bRemoveTags = settings.TestFlag(FLAG_REMOVE_TAGS);
    save.m_bCacheWrite = settings.TestFlag(FLAG_CACHE_WRITE);
    save.m_strWarcFile = settings.m_strWarcFile;
    save.m_strFileTypes = settings.m_strSaveFileTypes;

    CThreadsPage& threads = *m_pThreads;
    threads.m_bTimeLimit = settings.TestFlag(FLAG_MAX_TIME);
    // Whole minutes are shown as minutes, anything else as seconds: 300 becomes 5 Mins, 90 stays
    // 90 Secs and 0 becomes 0 Mins.
    if (settings.m_nMaxTotalTime % 60 == 0) {
        threads.m_nTimeUnit = CThreadsPage::Mins;
        threads.m_nTimeValue = settings.m_nMaxTotalTime / 60;
    } else {
        threads.m_nTimeUnit = CThreadsPage::Secs;
        threads.m_nTimeValue = settings.m_nMaxTotalTime;
    }
    threads.m_nThreads = settings.m_nThreads;
    threads.m_nDelay = settings.m_nObjectDelay;
    threads.m_nMaxObjectKb = settings.m_nMaxObjectSize;
    threads.m_nMaxPageLinks = settings.m_nMaxPageLinks;
    threads.m_bPlaySound = settings.TestFlag(FLAG_PLAY_SOUND);
    threads.m_bRestoreWindow = settings.TestFlag(FLAG_RESTORE_WINDOW);
    threads.m_strSoundFile = settings.m_strSoundFile;
    threads.m_bAllowFinish = settings.TestFlag(FLAG_FINISH_FILES);

    CSecurityPage& security = *m_pSecurity;
    security.m_strUsername = settings.m_strUsername;
    security.m_strProxyUsername = settings.m_strProxyUsername;
    // The password boxes start empty, and Store takes an empty box to mean that the stored
    // credential is kept.
    security.m_strNewPassword.clear();
    security.m_strNewProxyPassword.clear();
    security.m_bPrompt = settings.TestFlag(FLAG_PROMPT_PASSWORD);
    security.m_strProxyServer = settings.m_strProxyServer;
    security.m_nProxyPort = settings.m_nProxyPort;

    // The values assigned above reach the controls only here, so a new field has to be set before
    // this loop.
    for (COptionsPage* page : m_pages) {
        page->UpdateData(false);
        page->OnInitPage();
    }
}

void COptionsDlg::Store(CrawlSettings& settings) {
    const CGeneralPage& general = *m_pGeneral;
    const CSavePage& save = *m_pSave;
    const CThreadsPage& threads = *m_pThreads;
    const CSecurityPage& security = *m_pSecurity;
    // The counterpart of the TestFlag calls in Load: an option added to one needs its line in the
    // other, or the user's choice is lost between two openings.
    const std::pair<std::uint32_t, bool> bits[] = {
        {FLAG_AUTO_HANGUP, general.m_bAutoDisconnect},
        {FLAG_AUTO_DIAL, general.m_bIntelligentDial},
        {FLAG_SHOW_INFO, general.m_bShowInfo},
        {FLAG_SAVE_LOCAL, save.m_bSaveLocally},
        {FLAG_FULL_PATHS, save.m_bFullPaths},
        {FLAG_RESUME, save.m_bResume},
        {FLAG_SAVE_ALL_TYPES, save.m_bSaveAllTypes},
        {FLAG_ADJUST_LINKS, save.m_bAdjustLinks},
        {FLAG_REMOVE_TAGS, save.m_bRemoveTags},
        {FLAG_CACHE_WRITE, save.m_bCacheWrite},
        {FLAG_MAX_TIME, threads.m_bTimeLimit},
        {FLAG_PLAY_SOUND, threads.m_bPlaySound},
        {FLAG_RESTORE_WINDOW, threads.m_bRestoreWindow},
        {FLAG_FINISH_FILES, threads.m_bAllowFinish},
        {FLAG_PROMPT_PASSWORD, security.m_bPrompt},
    };
    for (const auto& [mask, on] : bits)
        settings.SetFlag(mask, on);
    settings.m_strUserAgent = general.m_strUserAgent;
    settings.m_strLogFile = general.m_strLogFile;
    settings.m_bFollowStyles = general.m_bFollowStyles;
    settings.m_strCookieFile = general.m_strCookieFile;
    settings.m_bSitemaps = general.m_bSitemaps;
    settings.m_strSoundFile = threads.m_strSoundFile;
    settings.m_strSaveFileTypes = save.m_strFileTypes;
    settings.m_strUsername = security.m_strUsername;
    settings.m_strProxyUsername = security.m_strProxyUsername;
    settings.m_strProxyServer = security.m_strProxyServer;
    settings.m_nProxyPort = security.m_nProxyPort;
    // Either separator may have been typed; the stored folder holds forward slashes.
    settings.m_strSaveDirectory = Replaced(save.m_strLocation, '\\', '/');
    settings.m_strWarcFile = save.m_strWarcFile;

    if (!security.m_strNewPassword.empty())
        settings.m_strPassword =
            Base64Encode(security.m_strUsername + ":" + security.m_strNewPassword);
    if (!security.m_strNewProxyPassword.empty())
        settings.m_strProxyPassword =
            Base64Encode(security.m_strProxyUsername + ":" + security.m_strNewProxyPassword);

    settings.m_nThreads = threads.m_nThreads;
    settings.m_nObjectDelay = threads.m_nDelay;
    settings.m_nMaxObjectSize = threads.m_nMaxObjectKb;
    settings.m_nMaxPageLinks = threads.m_nMaxPageLinks;
    // Back to seconds: 5 Mins gives 300. A limit typed as 120 Secs is stored as 120 and shows as 2
    // Mins next time.
    settings.m_nMaxTotalTime = threads.m_nTimeUnit == CThreadsPage::Mins ? threads.m_nTimeValue * 60
                                                                         : threads.m_nTimeValue;
}

bool RunOptions(CSitegarnerDoc& doc, QWidget* parent) {
    CCrawlEngine& engine = doc.Engine();
    COptionsDlg dialog(parent);
    // With no stored value the first tab opens, as it does for a number past the last tab.
    // SetActivePage reads no page, so it can come before Load.
    dialog.SetActivePage(store::GetInt("General", kLastTab).value_or(0));
    dialog.Load(engine.Settings());
    // Cancel or closing the window returns before Store, so the settings block is not written.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CrawlSettings& settings = engine.Settings();
    dialog.Store(settings);
    engine.SaveSettings();
    // Runs after every OK, whether or not the name changed; an empty name stands for no log file.
    if (!settings.m_strLogFile.empty())
        OpenLogFile(settings.m_strLogFile);
    else
        CloseLogFile();
    SetShowInformation(settings.TestFlag(FLAG_SHOW_INFO));
    return true;
}
