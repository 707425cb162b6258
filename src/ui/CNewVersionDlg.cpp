/*
 * Builds the notice of a newer version from ordinary widgets and fills it with the two strings
 * given to the constructor. Nothing is fetched or stored here: Qt opens the link itself, and the
 * caller reads IsNoMoreNotices once the dialog has closed.
 */
#include "ui/CNewVersionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CNewVersionDlg::CNewVersionDlg(const std::string& versionLine, const std::string& homePage,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName("NewVersionDialog");
    setWindowTitle(tr("Sitegarner Version Control"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("A newer version of Sitegarner is available for download. To find "
                               "out more, visit the Sitegarner home page by clicking on the link "
                               "below."),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    m_pLink = new QLabel(this);
    m_pLink->setObjectName("HomePage");
    m_pLink->setTextFormat(Qt::RichText);
    m_pLink->setOpenExternalLinks(true);
    layout->addWidget(m_pLink);
    m_pNoMore = new QCheckBox(tr("Do &not notify me of future Sitegarner updates"), this);
    layout->addWidget(m_pNoMore);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(tr("&Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // What opening the dialog sets: the title with the version, the link's address.
    setWindowTitle(tr("Sitegarner v%1 Available").arg(QString::fromStdString(versionLine)));
    // Both place markers are filled in one arg call, so percent escapes in the address stay as
    // they are; in a chain of calls, the %2 in "%2Fnews" would be taken for the second marker.
    // Escaping keeps a quote in the address from ending the href.
    m_pLink->setText(
        QString("<a href=\"%1\">%2</a>")
            .arg(QString::fromStdString(homePage).toHtmlEscaped(), tr("Sitegarner Home Page")));
    m_pLink->setToolTip(QString::fromStdString(homePage));
}

bool CNewVersionDlg::IsNoMoreNotices() const {
    return m_pNoMore->isChecked();
}
