#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;

// "Select Browser User-Agent": the predefined user agents, each entry standing for its text.
// Selecting an entry makes its text the choice; a double click chooses it and closes the
// picker with OK. Interface thread only.
class CUserAgentDlg : public QDialog {
    Q_OBJECT

public:
    // current: the user agent the field holds; its entry, when there is one, starts selected.
    explicit CUserAgentDlg(const std::string& current, QWidget* parent = nullptr);

    struct CEntry {
        const char* m_pszName;
        std::string m_strAgent;
    };
    // "(none)", "Sitegarner", the system browser (empty where none is known), "Netscape 4.5",
    // "Opera v3.5", in this order.
    static std::vector<CEntry> Entries();

    QListWidget* List() const { return m_pList; }
    bool HasChoice() const { return m_bChosen; }
    const std::string& GetUserAgent() const { return m_strChoice; }

private:
    QListWidget* m_pList;
    std::vector<CEntry> m_entries;
    std::string m_strChoice;
    bool m_bChosen = false;
};
