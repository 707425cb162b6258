#pragma once

#include <string>

#include <QDialog>

class QLineEdit;

// The About box: program icon, version, home page and feedback links, the licence and
// disclaimer text, and "&Continue".
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // "Sitegarner v%0.1f" with the version of this build.
    static QString VersionText();
    static QString LicenceText();
};

// The conditions of use, shown once per version before the main window.
class CConditionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CConditionsDlg(QWidget* parent = nullptr);
    static QString ConditionsText();
};

// The question for a user name and password when a server (or the proxy) refuses the
// request without them.
class CPasswordDlg : public QDialog {
    Q_OBJECT

public:
    CPasswordDlg(const std::string& url, bool proxy, QWidget* parent = nullptr);
    std::string User() const;
    std::string Password() const;

private:
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
};
