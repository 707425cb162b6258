/*
 * Asks for a password in a masked field; the caller reads it with GetPassword after exec returns
 * Accepted, while the dialog still exists.
 */
#include "ui/CSetPasswordDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CSetPasswordDlg::CSetPasswordDlg(QWidget* parent)
    : QDialog(parent), m_pPassword(new QLineEdit(this)) {
    setObjectName("SetPasswordDialog");
    setWindowTitle(tr("Set Password"));
    setProperty("sitegarnerHelpId", 159);
    m_pPassword->setObjectName("ctl1063");
    m_pPassword->setEchoMode(QLineEdit::Password);
    // The limit counts UTF-16 units, not bytes: 64 letters "é" fit and come out of GetPassword as
    // 128 bytes of UTF-8.
    m_pPassword->setMaxLength(kPasswordMax);
    m_pPassword->setMinimumWidth(200);
    auto* label = new QLabel(tr("Password:"), this);
    label->setBuddy(m_pPassword);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_pPassword, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns the text as typed, without trimming, so blanks at either end belong to the password.
std::string CSetPasswordDlg::GetPassword() const {
    return m_pPassword->text().toStdString();
}
