#pragma once

#include <vector>

#include <QDialog>

struct CrawlSettings;
class CGeneralPage;
class COptionsPage;
class CSavePage;
class CSecurityPage;
class CSitegarnerDoc;
class CThreadsPage;
class QTabWidget;

// "Sitegarner Options": the General, Save, Threads and Security pages over the settings block,
// with OK and Cancel (no Apply). A page is checked when it is left and every page when OK is
// pressed; a field that does not read keeps its page open with the field's prompt. The page
// that was open when the dialog closes opens first next time ("Last Tab"). Interface thread
// only.
class COptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit COptionsDlg(QWidget* parent = nullptr);
    // Writes the open page's index as "Last Tab".
    ~COptionsDlg() override;

    // Fills the pages from the settings, then runs their enabling rules.
    void Load(const CrawlSettings& settings);
    // Writes what the pages hold into the settings (after OK): flags, texts and numbers, and a
    // credential for each password that was typed (Base64 of "user:password"); a password not
    // typed leaves its credential as it was.
    void Store(CrawlSettings& settings);

    void accept() override;

    CGeneralPage* General() const { return m_pGeneral; }
    CSavePage* Save() const { return m_pSave; }
    CThreadsPage* Threads() const { return m_pThreads; }
    CSecurityPage* Security() const { return m_pSecurity; }
    QTabWidget* Tabs() const { return m_pTabs; }
    // Opens a page by index; an index that names no page opens the first.
    void SetActivePage(int index);
    int GetActivePage() const;

private:
    void OnPageChanged(int index);

    QTabWidget* m_pTabs;
    CGeneralPage* m_pGeneral;
    CSavePage* m_pSave;
    CThreadsPage* m_pThreads;
    CSecurityPage* m_pSecurity;
    std::vector<COptionsPage*> m_pages;
    int m_nShown = 0;  // the page open before the one being opened
};

// The "O&ptions..." command: runs the dialog over the document's settings and, on OK, takes
// them over, saves the settings (with the filter tree) and opens or closes the log file.
// True when the user confirmed.
bool RunOptions(CSitegarnerDoc& doc, QWidget* parent);
