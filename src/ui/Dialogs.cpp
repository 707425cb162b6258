/*
 * Builds three dialogs entirely in their constructors: program information, conditions of use and
 * a password question. The buttons lead to QDialog's own accept and reject, and nothing is stored
 * here, so the caller acts on the dialog's result. The password dialog's getters read the fields
 * directly: they work only while the dialog exists, and they return what was typed even after
 * Cancel.
 */
#include "ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/BuildConfig.h"
#include "ui/UiIcons.h"

// The icon stands at the left of a column with the version and the links; the licence text and the
// button lie below both. Widgets are children of the dialog, and layouts added to another layout
// belong to it, so nothing needs deleting by hand.
CAboutDlg::CAboutDlg(const std::string& homePage, QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle(tr("About Sitegarner"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(uiicons::AppIcon().pixmap(64, 64));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout;
    // The label shows rich text because of the bold tags, so the version is escaped before it goes
    // between them.
    auto* version = new QLabel(QString("<b>%1</b>").arg(VersionText().toHtmlEscaped()), this);
    version->setObjectName("Version");
    QFont big = version->font();
    // Scaled from the label's own font, so the heading grows with the user's font setting.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    version->setFont(big);
    facts->addWidget(version);
    facts->addWidget(new QLabel(tr("Copies web sites to your disk for offline browsing."), this));
    QString target =
        homePage.empty() ? QString(SITEGARNER_HOME_PAGE) : QString::fromStdString(homePage);
    // The address sits inside a quoted attribute, where a bare quote or ampersand would break the
    // link, hence the escaping. Both values go in with one arg call, so that a percent sequence in
    // the address is not taken for the second place marker.
    m_pHome = new QLabel(
        QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), tr("Sitegarner Home Page")),
        this);
    m_pHome->setObjectName("HomePage");
    // The label opens the address itself, in the desktop's browser, instead of emitting
    // linkActivated.
    m_pHome->setOpenExternalLinks(true);
    // Two encodings apply in turn: percent-encoding makes the subject fit for a URL, and the HTML
    // escaping below makes the whole address fit for the attribute.
    QString mail = QString("mailto:%1?subject=%2")
                       .arg(SITEGARNER_CONTACT, QString(QUrl::toPercentEncoding("Sitegarner")));
    auto* feedback = new QLabel(
        QString("<a href=\"%1\">%2</a>").arg(mail.toHtmlEscaped(), tr("Send Feedback")), this);
    feedback->setOpenExternalLinks(true);
    facts->addWidget(m_pHome);
    facts->addWidget(feedback);
    head->addLayout(facts, 1);
    layout->addLayout(head);
    auto* licence = new QPlainTextEdit(LicenceText(), this);
    licence->setReadOnly(true);
    licence->setMinimumSize(440, 180);
    layout->addWidget(licence);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(tr("&Continue"), QDialogButtonBox::AcceptRole);
    // As the default button it also answers Enter.
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::VersionText() {
    // The minor number has to stay within 0 to 9: major 2 and minor 5 give 2 + 0.5, shown as
    // "v2.5", while minor 12 would carry over and show "v3.2". Dividing by 10.0 rather than 10
    // keeps the fraction.
    return QString::asprintf("Sitegarner v%0.1f",
                             SITEGARNER_VERSION_MAJOR + SITEGARNER_VERSION_MINOR / 10.0);
}

QString CAboutDlg::LicenceText() {
    // The adjacent literals join into one source text, which is also the key for its translation;
    // changing any piece of it detaches existing translations.
    return tr(
        "Sitegarner copies the pages and files of web sites to a folder on this computer, so "
        "that they can be read without a network connection.\n\n"
        "The program is provided as it is, without any warranty: it is not promised to be fit "
        "for any purpose, and nobody who made or passed it on is liable for damage or loss that "
        "comes from using it, including lost data and the cost of network traffic.\n\n"
        "The sites you copy belong to their owners. A copy made with Sitegarner is for your own "
        "offline reading; publishing it or passing it on may need the owner's permission. You "
        "alone are responsible for what you download and for keeping to the terms of the sites "
        "you visit and the laws that apply to you.");
}

// The one button accepts. Escape or the window's close button ends the dialog as rejected, so the
// caller can tell agreement from dismissal.
CConditionsDlg::CConditionsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ConditionsDialog");
    setWindowTitle(tr("Sitegarner - Conditions of Use"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(ConditionsText(), this);
    text->setWordWrap(true);
    // A wrapping label can shrink to a narrow, tall column; the minimum width keeps the lines
    // readable.
    text->setMinimumWidth(420);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        buttons->addButton(tr("I understand this warning, and will use Sitegarner responsibly"),
                           QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CConditionsDlg::ConditionsText() {
    // One translation key here too, with blank lines between the paragraphs.
    return tr(
        "Please use Sitegarner with thought for the sites you copy.\n\n"
        "Every page and file it fetches is served by somebody's computer and paid for by "
        "somebody's bandwidth. A long download with many threads can slow a small server down "
        "for everyone else who uses it.\n\n"
        "Keep downloads short, use few threads and a pause between objects on small sites, and "
        "let the filters keep the crawl to what you need. Before you copy a large site, ask its "
        "administrator whether that is welcome.");
}

// Both fields are made before the body runs, with the dialog as parent; the form layout below only
// places them. The proxy flag changes the title and the question, nothing else.
CPasswordDlg::CPasswordDlg(const std::string& url, bool proxy, QWidget* parent)
    : QDialog(parent), m_pUser(new QLineEdit(this)), m_pPassword(new QLineEdit(this)) {
    setObjectName("PasswordDialog");
    setWindowTitle(proxy ? tr("Proxy Password") : tr("Password Required"));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel((proxy ? tr("The proxy server asks for a user name and password to fetch:\n%1")
                          : tr("The server asks for a user name and password for:\n%1"))
                       .arg(QString::fromStdString(url)),
                   this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    // Only the display is masked; text() still returns the characters typed.
    m_pPassword->setEchoMode(QLineEdit::Password);
    // addRow ties the label to its field, so the letter after "&" moves the focus there.
    form->addRow(tr("&User name:"), m_pUser);
    form->addRow(tr("&Password:"), m_pPassword);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The result is UTF-8 and untrimmed: blanks typed around the name are kept, and a letter outside
// ASCII takes more than one byte.
std::string CPasswordDlg::User() const {
    return m_pUser->text().toStdString();
}

std::string CPasswordDlg::Password() const {
    // Untrimmed as well, since a blank can be part of a password.
    return m_pPassword->text().toStdString();
}
