/*
 * Offers a fixed set of user agents and remembers the text behind the row last selected. The list
 * widget is filled from m_entries in the same order, so one row number serves for both. Selecting
 * a row records the choice at once, while OK and Cancel only close the dialog; a caller therefore
 * needs the dialog's result as well as HasChoice.
 */
#include "ui/CUserAgentDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/Shell.h"
#include "settings/CrawlSettings.h"

std::vector<CUserAgentDlg::CEntry> CUserAgentDlg::Entries() {
    return {
        {"(none)", ""},
        {"Sitegarner", DefaultUserAgent()},
        // Read each time the picker opens.
        {"Microsoft Internet Explorer", shell::GetBrowserUserAgent()},
        {"Netscape 4.5", "Mozilla/4.5 [en] (Win95; I)"},
        {"Opera v3.5", "Mozilla/4.0 (compatible; Opera/3.0; Windows NT 4.0) 3.50"},
    };
}

CUserAgentDlg::CUserAgentDlg(const std::string& current, QWidget* parent)
    : QDialog(parent), m_pList(new QListWidget(this)), m_entries(Entries()) {
    setObjectName("UserAgentDialog");
    setWindowTitle(tr("Select Browser User-Agent"));
    setProperty("sitegarnerHelpId", 217);
    m_pList->setObjectName("ctl1147");
    for (const CEntry& entry : m_entries)
        m_pList->addItem(tr(entry.m_pszName));
    m_pList->setMinimumWidth(260);
    // Room for seven rows plus the frame above and below; the row height can be measured only once
    // the items are in.
    m_pList->setMaximumHeight(m_pList->sizeHintForRow(0) * 7 + 2 * m_pList->frameWidth());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(buttons);

    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when no item is current.
        if (row < 0 || row >= static_cast<int>(m_entries.size()))
            return;
        m_strChoice = m_entries[static_cast<std::size_t>(row)].m_strAgent;
        // Tells the "(none)" entry, whose text is empty, from no selection at all.
        m_bChosen = true;
    });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes after the connections, so the starting row passes through the handler too and counts
    // as a choice. The first match wins: an empty current selects "(none)" even if the browser's
    // text is empty as well.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].m_strAgent == current) {
            m_pList->setCurrentRow(static_cast<int>(i));
            break;
        }
}
