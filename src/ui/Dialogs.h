#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;

// The About box: program icon, version, home page and feedback links, the licence and
// disclaimer text, and "&Continue".
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    // The home page link opens homePage, the build's own when that is empty.
    explicit CAboutDlg(const std::string& homePage, QWidget* parent = nullptr);
    QLabel* HomePageLink() const { return m_pHome; }
    // "Sitegarner v%0.1f" with the version of this build.
    static QString VersionText();
    static QString LicenceText();

private:
    QLabel* m_pHome;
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
