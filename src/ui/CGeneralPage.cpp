/*
 * Builds the page of general options and moves its values between public fields and controls.
 * UpdateData(false) fills the controls from the fields, and UpdateData(true) reads them back and
 * can refuse. The two modem boxes are enabled separately, from the connection flag and the state
 * of the dial box, so that step belongs after the controls are filled. The choosers put their
 * result into a control, and those for the log file and the user agent also update the field at
 * once.
 */
#include "ui/CGeneralPage.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CUserAgentDlg.h"
#include "ui/Choosers.h"
#include "ui/UiUtil.h"

namespace {

// The width is the larger of the dots plus 24 pixels and the height hint plus 8, so the button
// never gets narrower than it is tall: dots 12 wide and a height of 25 give max(36, 33) = 36.
QPushButton* BrowseButton(QWidget* parent) {
    auto* button = new QPushButton(QObject::tr("&..."), parent);
    // In a dialog, push buttons are auto-default; left so, Enter could press this button instead
    // of the dialog's own default.
    button->setAutoDefault(false);
    int width = button->fontMetrics().horizontalAdvance("...") + 24;
    button->setFixedWidth(std::max(width, button->sizeHint().height() + 8));
    return button;
}

}  // namespace

CGeneralPage::CGeneralPage(QWidget* parent)
    : COptionsPage(151, parent),
      m_pAutoDisconnect(
          Add(new QCheckBox(tr("&Automatically disconnect modem after session ends"), this), 1085)),
      m_pIntelligentDial(Add(new QCheckBox(tr("&Intelligent Modem Dial"), this), 1086)),
      m_pUserAgent(Add(new QLineEdit(this), 1090)),
      m_pLogFile(Add(new QLineEdit(this), 1095)),
      m_pShowInfo(Add(new QCheckBox(tr("&Show non-fatal/information log entries"), this), 1046)),
      m_pFollowStyles(new QCheckBox(tr("&Follow style sheets and image sets"), this)),
      m_pCookieFile(new QLineEdit(this)),
      m_pSitemaps(new QCheckBox(tr("Also take the addresses of the site's site&maps"), this)) {
    // Controls made without a template number get an object name of their own, by which they can
    // be found.
    m_pFollowStyles->setObjectName("FollowStyles");
    m_pFollowStyles->setToolTip(
        tr("Also fetch what style sheets, style elements and attributes, image sets and "
           "deferred images name"));
    QPushButton* predefined =
        Add(new QPushButton(tr("&Predefined browser user-agent strings..."), this), 1091);
    predefined->setAutoDefault(false);
    QPushButton* browse = Add(BrowseButton(this), 1096);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pIntelligentDial);
    layout->addWidget(m_pAutoDisconnect);
    layout->addSpacing(8);

    auto* grid = new QGridLayout;
    auto* agentLabel = new QLabel(tr("&User-Agent String:"), this);
    agentLabel->setBuddy(m_pUserAgent);
    grid->addWidget(agentLabel, 0, 0);
    // The field spans columns 1 and 2 because the log file row below needs column 2 for its browse
    // button.
    grid->addWidget(m_pUserAgent, 0, 1, 1, 2);
    auto* pickRow = new QHBoxLayout;
    pickRow->addWidget(predefined);
    pickRow->addStretch(1);
    grid->addLayout(pickRow, 1, 1, 1, 2);
    auto* logLabel = new QLabel(tr("&Log File:"), this);
    logLabel->setBuddy(m_pLogFile);
    grid->addWidget(logLabel, 2, 0);
    grid->addWidget(m_pLogFile, 2, 1);
    grid->addWidget(browse, 2, 2);
    // Column 1 alone takes the spare width, so labels and the browse button keep their size when
    // the dialog grows.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(m_pShowInfo);
    layout->addWidget(m_pFollowStyles);

    // Cookies and sitemaps.
    m_pSitemaps->setObjectName("Sitemaps");
    m_pSitemaps->setToolTip(
        tr("Read the sitemaps robots.txt names and /sitemap.xml of the "
           "root's server; their pages are filtered like any link"));
    layout->addWidget(m_pSitemaps);
    m_pCookieFile->setObjectName("CookieFile");
    m_pCookieFile->setPlaceholderText(tr("none"));
    m_pCookieFile->setToolTip(
        tr("A cookies.txt file, as a browser's export add-on writes it, "
           "for a site behind a login; its cookies go only to their own "
           "sites"));
    QPushButton* chooseCookies = BrowseButton(this);
    chooseCookies->setObjectName("ChooseCookieFile");
    auto* cookieRow = new QHBoxLayout;
    auto* cookieLabel = new QLabel(tr("&Cookie File:"), this);
    cookieLabel->setBuddy(m_pCookieFile);
    cookieRow->addWidget(cookieLabel);
    cookieRow->addWidget(m_pCookieFile, 1);
    cookieRow->addWidget(chooseCookies);
    layout->addLayout(cookieRow);
    connect(chooseCookies, &QPushButton::clicked, this, &CGeneralPage::ChooseCookieFile);

    layout->addStretch(1);

    // The clicked signal comes from the user and not from setChecked, so filling the box in
    // UpdateData does not refresh the enabling; OnInitPage does that.
    connect(m_pIntelligentDial, &QCheckBox::clicked, this, &CGeneralPage::UpdateEnabling);
    connect(browse, &QPushButton::clicked, this, &CGeneralPage::ChooseLogFolder);
    connect(predefined, &QPushButton::clicked, this, &CGeneralPage::PickUserAgent);
}

// A false result on saving does not roll back: the modem fields are already updated by then, while
// the fields after the two text checks keep their former values.
bool CGeneralPage::UpdateData(bool save) {
    if (!save) {
        m_pAutoDisconnect->setChecked(m_bAutoDisconnect);
        m_pIntelligentDial->setChecked(m_bIntelligentDial);
        WriteText(m_pUserAgent, kUserAgentMax, m_strUserAgent);
        WriteText(m_pLogFile, kLogFileMax, m_strLogFile);
        m_pShowInfo->setChecked(m_bShowInfo);
        m_pFollowStyles->setChecked(m_bFollowStyles);
        m_pCookieFile->setText(ToQ(m_strCookieFile));
        m_pSitemaps->setChecked(m_bSitemaps);
        return true;
    }
    m_bAutoDisconnect = m_pAutoDisconnect->isChecked();
    m_bIntelligentDial = m_pIntelligentDial->isChecked();
    if (!ReadText(m_pUserAgent, kUserAgentMax, m_strUserAgent) ||
        !ReadText(m_pLogFile, kLogFileMax, m_strLogFile))
        return false;
    m_bShowInfo = m_pShowInfo->isChecked();
    m_bFollowStyles = m_pFollowStyles->isChecked();
    // Trimming turns a field of blanks into an empty path, which stands for no cookie file.
    m_strCookieFile = FromQ(m_pCookieFile->text().trimmed());
    m_bSitemaps = m_pSitemaps->isChecked();
    return true;
}

void CGeneralPage::ChooseCookieFile() {
    QString file =
        choosers::ChooseOpenFile(this, tr("Select a cookies.txt file"), m_pCookieFile->text(),
                                 tr("Cookie Files (*.txt);;All Files (*)"), "txt");
    // A cancelled chooser gives an empty name and leaves the text alone. The field m_strCookieFile
    // follows at the next UpdateData(true).
    if (!file.isEmpty())
        m_pCookieFile->setText(file);
}

void CGeneralPage::OnInitPage() {
    UpdateEnabling();
}

void CGeneralPage::UpdateEnabling() {
    EnableControl(1086, m_bModemConnection);
    // Automatic disconnection needs both a modem connection and intelligent dialling. The numbers
    // are those passed to Add in the constructor and must stay equal to them.
    EnableControl(1085, m_bModemConnection && m_pIntelligentDial->isChecked());
}

// "/logs" and "/logs/" both give "/logs/sitegarner.log", and a final backslash counts as a
// separator too. An empty folder would give "/sitegarner.log", but ChooseLogFolder returns before
// that can happen.
std::string CGeneralPage::LogFileIn(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path + "sitegarner.log";
}

void CGeneralPage::ChooseLogFolder() {
    QString folder = choosers::ChooseFolder(
        this, tr("Select a directory to which the Sitegarner logfile will be written."));
    if (folder.isEmpty())
        return;
    // Only this field changes: the others keep what was typed, read or not.
    m_strLogFile = LogFileIn(FromQ(folder));
    WriteText(m_pLogFile, kLogFileMax, m_strLogFile);
}

void CGeneralPage::PickUserAgent() {
    // The picker starts from the text in the control, not from m_strUserAgent, so an edit that has
    // not been saved yet is what it receives.
    CUserAgentDlg picker(FromQ(m_pUserAgent->text()), this);
    // Accepting the picker without a choice counts as cancelling: the typed string stays.
    if (picker.exec() != QDialog::Accepted || !picker.HasChoice())
        return;
    m_strUserAgent = picker.GetUserAgent();
    WriteText(m_pUserAgent, kUserAgentMax, m_strUserAgent);
}
