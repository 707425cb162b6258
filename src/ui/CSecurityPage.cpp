#include "ui/CSecurityPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CSetPasswordDlg.h"
#include "ui/UiUtil.h"

CSecurityPage::CSecurityPage(QWidget* parent)
    : COptionsPage(153, parent),
      m_pUsername(Add(new QLineEdit(this), 1062)),
      m_pProxyUsername(Add(new QLineEdit(this), 1068)),
      m_pPrompt(Add(new QCheckBox(tr("&Prompt for password if these aren't valid."), this), 1082)),
      m_pPassword(Add(new QPushButton(tr("Set Internet &Password"), this), 1080)),
      m_pProxyPassword(Add(new QPushButton(tr("Set Proxy Pass&word"), this), 1081)) {
    m_pPassword->setAutoDefault(false);
    m_pProxyPassword->setAutoDefault(false);
    // Both captions of a button fit whichever it shows.
    for (QPushButton* button : {m_pPassword, m_pProxyPassword}) {
        QString longer =
            button == m_pPassword ? tr("Change Internet &Password") : tr("Change Proxy Pass&word");
        QString shown = button->text();
        button->setText(longer);
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(shown);
    }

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
    layout->addWidget(
        group(tr("Proxy Authorisation"), m_pProxyUsername, tr("User&name:"), m_pProxyPassword));
    layout->addSpacing(6);
    layout->addWidget(m_pPrompt);
    layout->addStretch(1);

    connect(m_pUsername, &QLineEdit::textChanged, this, &CSecurityPage::UpdateEnabling);
    connect(m_pProxyUsername, &QLineEdit::textChanged, this, &CSecurityPage::UpdateEnabling);
    connect(m_pPassword, &QPushButton::clicked, this, [this] { SetPassword(false); });
    connect(m_pProxyPassword, &QPushButton::clicked, this, [this] { SetPassword(true); });
}

bool CSecurityPage::UpdateData(bool save) {
    if (!save) {
        WriteText(m_pUsername, kUserNameMax, m_strUsername);
        WriteText(m_pProxyUsername, kUserNameMax, m_strProxyUsername);
        m_pPrompt->setChecked(m_bPrompt);
        return true;
    }
    if (!ReadText(m_pUsername, kUserNameMax, m_strUsername) ||
        !ReadText(m_pProxyUsername, kUserNameMax, m_strProxyUsername))
        return false;
    m_bPrompt = m_pPrompt->isChecked();
    return true;
}

void CSecurityPage::OnInitPage() {
    UpdateEnabling();
}

void CSecurityPage::UpdateEnabling() {
    bool user = !m_pUsername->text().isEmpty();
    bool proxyUser = !m_pProxyUsername->text().isEmpty();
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
    if (dialog.exec() != QDialog::Accepted)
        return;
    (proxy ? m_strNewProxyPassword : m_strNewPassword) = dialog.GetPassword();
    UpdateEnabling();
}
