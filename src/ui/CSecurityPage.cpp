/*
 * Lays out a group of credentials for servers and one for the proxy, and checks the proxy's server
 * and port before taking them over. UpdateData moves the values between members and fields, except
 * for the new passwords: SetPassword puts those straight into their members from a dialog of its
 * own. Each change of a user name runs UpdateEnabling, which drops a password left without a name
 * and sets the state and caption of both buttons. It finds the buttons by the ids 1080 and 1081
 * given to Add in the constructor.
 */
#include "ui/CSecurityPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/Settings.h"
#include "ui/CSetPasswordDlg.h"
#include "ui/CSpinEdit.h"
#include "ui/UiUtil.h"

CSecurityPage::CSecurityPage(QWidget* parent)
    : COptionsPage(153, parent),
      m_pUsername(Add(new QLineEdit(this), 1062)),
      m_pProxyUsername(Add(new QLineEdit(this), 1068)),
      m_pPrompt(Add(new QCheckBox(tr("&Prompt for password if these aren't valid."), this), 1082)),
      m_pPassword(Add(new QPushButton(tr("Set Internet &Password"), this), 1080)),
      m_pProxyPassword(Add(new QPushButton(tr("Set Proxy Pass&word"), this), 1081)),
      m_pProxyServer(Add(new QLineEdit(this), 1201)),
      m_pProxyPort(Add(new CSpinEdit(this), 1202)) {
    m_pProxyPort->SetWidthInDigits(5);
    // An empty server means the system's: the field says which that is.
    std::string system = SystemProxy();
    m_pProxyServer->setPlaceholderText(system.empty() ? tr("none (the system names none)")
                                                      : tr("the system's: %1").arg(ToQ(system)));
    m_pPassword->setAutoDefault(false);
    m_pProxyPassword->setAutoDefault(false);
    // Both captions of a button fit whichever it shows.
    for (QPushButton* button : {m_pPassword, m_pProxyPassword}) {
        QString longer =
            button == m_pPassword ? tr("Change Internet &Password") : tr("Change Proxy Pass&word");
        // sizeHint depends on the current text, so the other caption is put in just long enough to
        // measure it, then the shown one returns.
        QString shown = button->text();
        button->setText(longer);
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(shown);
    }

    // Adding the field and the button to the grid makes box their parent, although they were
    // created as children of the page.
    auto group = [this](const QString& title, QLineEdit* field, const QString& label,
                        QPushButton* button) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        auto* name = new QLabel(label, box);
        name->setBuddy(field);
        grid->addWidget(name, 0, 0);
        grid->addWidget(field, 0, 1);
        grid->addWidget(button, 0, 2);
        grid->setColumnStretch(1, 1);
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        group(tr("Internet Authorisation"), m_pUsername, tr("&Username:"), m_pPassword));
    QGroupBox* proxy =
        group(tr("Proxy Authorisation"), m_pProxyUsername, tr("User&name:"), m_pProxyPassword);
    {
        // The server above its credentials, in reading order.
        auto* grid = static_cast<QGridLayout*>(proxy->layout());
        auto* server = new QLabel(tr("Pro&xy server:"), proxy);
        server->setBuddy(m_pProxyServer);
        auto* port = new QLabel(tr("Por&t:"), proxy);
        port->setBuddy(m_pProxyPort);
        auto* row = new QHBoxLayout;
        row->addWidget(m_pProxyServer, 1);
        row->addWidget(port);
        row->addWidget(m_pProxyPort);
        // The helper put the user name in row 0, where the server now goes. All three items are
        // looked up before one is removed. removeItem deletes neither the item nor its widget but
        // leaves the item to the caller; addItem gives it back to the grid, one row lower.
        QLayoutItem* userLabel = grid->itemAtPosition(0, 0);
        QLayoutItem* user = grid->itemAtPosition(0, 1);
        QLayoutItem* button = grid->itemAtPosition(0, 2);
        for (QLayoutItem* item : {userLabel, user, button})
            grid->removeItem(item);
        grid->addWidget(server, 0, 0);
        // Spans columns 1 and 2, so the port field ends above the password button.
        grid->addLayout(row, 0, 1, 1, 2);
        grid->addItem(userLabel, 1, 0);
        grid->addItem(user, 1, 1);
        grid->addItem(button, 1, 2);
    }
    layout->addWidget(proxy);
    layout->addSpacing(6);
    layout->addWidget(m_pPrompt);
    layout->addStretch(1);

    // textChanged, unlike textEdited, also reports changes made by the program, not just typing.
    connect(m_pUsername, &QLineEdit::textChanged, this, &CSecurityPage::UpdateEnabling);
    connect(m_pProxyUsername, &QLineEdit::textChanged, this, &CSecurityPage::UpdateEnabling);
    connect(m_pPassword, &QPushButton::clicked, this, [this] { SetPassword(false); });
    connect(m_pProxyPassword, &QPushButton::clicked, this, [this] { SetPassword(true); });
}

bool CSecurityPage::UpdateData(bool save) {
    if (!save) {
        WriteText(m_pUsername, kUserNameMax, m_strUsername);
        WriteText(m_pProxyUsername, kUserNameMax, m_strProxyUsername);
        WriteText(m_pProxyServer, kProxyServerMax, m_strProxyServer);
        // Port 0 shows as an empty field, and an empty field reads back as 0, so the value
        // survives the round trip.
        m_pProxyPort->setText(m_nProxyPort > 0 ? QString::number(m_nProxyPort) : QString());
        m_pPrompt->setChecked(m_bPrompt);
        return true;
    }
    if (!ReadText(m_pUsername, kUserNameMax, m_strUsername) ||
        !ReadText(m_pProxyUsername, kUserNameMax, m_strProxyUsername))
        return false;
    // Server and port are read into locals, so their members change together and only after both
    // have passed.
    std::string server;
    if (!ReadText(m_pProxyServer, kProxyServerMax, server))
        return false;
    // Trimming comes before the check: " proxy " becomes "proxy", while "my proxy" is refused. The
    // loop below takes the bytes as unsigned because those of non-ASCII characters, 0x80 and up,
    // can be negative as plain char and would then pass for control characters.
    server = FromQ(ToQ(server).trimmed());
    // A name with a blank or a control character names no server.
    for (unsigned char c : server)
        if (c <= 0x20 || c == 0x7F)
            return Fail(m_pProxyServer, tr("Please enter a proxy server name without spaces."));
    int port = 0;
    if (m_pProxyPort->text().trimmed().isEmpty())
        port = 0;
    else if (!ReadInt(m_pProxyPort, 0, 65535, port))
        return false;
    m_strProxyServer = server;
    m_nProxyPort = port;
    m_bPrompt = m_pPrompt->isChecked();
    return true;
}

void CSecurityPage::OnInitPage() {
    UpdateEnabling();
}

void CSecurityPage::UpdateEnabling() {
    bool user = !m_pUsername->text().isEmpty();
    bool proxyUser = !m_pProxyUsername->text().isEmpty();
    // Clearing comes before the captions are set, so a dropped password shows "Set" at once.
    // Typing the user name again does not bring the password back.
    if (!user)
        m_strNewPassword.clear();
    if (!proxyUser)
        m_strNewProxyPassword.clear();
    EnableControl(1080, user);
    EnableControl(1081, proxyUser);
    m_pPassword->setText(m_strNewPassword.empty() ? tr("Set Internet &Password")
                                                  : tr("Change Internet &Password"));
    m_pProxyPassword->setText(m_strNewProxyPassword.empty() ? tr("Set Proxy Pass&word")
                                                            : tr("Change Proxy Pass&word"));
}

void CSecurityPage::SetPassword(bool proxy) {
    CSetPasswordDlg dialog(this);
    // Cancel keeps a password typed earlier.
    if (dialog.exec() != QDialog::Accepted)
        return;
    (proxy ? m_strNewProxyPassword : m_strNewPassword) = dialog.GetPassword();
    // Brings the caption up to date; an empty password confirmed in the dialog still leaves it at
    // "Set".
    UpdateEnabling();
}
