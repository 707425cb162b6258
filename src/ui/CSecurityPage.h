#pragma once

#include <string>

#include "ui/COptionsPage.h"

class CSpinEdit;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The Options dialog's "Security" page (template 153): the user names for servers and for the
// proxy, the passwords typed for them in "Set Password", and whether to ask for a password
// when the stored ones are refused. A password is kept only while its user name is not empty.
class CSecurityPage : public COptionsPage {
    Q_OBJECT

public:
    explicit CSecurityPage(QWidget* parent = nullptr);

    bool UpdateData(bool save) override;
    void OnInitPage() override;
    // Each password button is enabled only with its user name typed; an empty user name drops
    // its new password; the captions say "Set" or "Change".
    void UpdateEnabling();
    // The buttons 1080 (proxy false) and 1081 (proxy true).
    void SetPassword(bool proxy);

    static constexpr int kUserNameMax = 63;
    static constexpr int kProxyServerMax = 255;

    std::string m_strUsername;
    std::string m_strNewPassword;
    std::string m_strProxyUsername;
    std::string m_strNewProxyPassword;
    bool m_bPrompt = true;
    // The proxy server and its port (0: the scheme's); empty: the system's.
    std::string m_strProxyServer;
    int m_nProxyPort = 0;

private:
    QLineEdit* m_pUsername;
    QLineEdit* m_pProxyUsername;
    QCheckBox* m_pPrompt;
    QPushButton* m_pPassword;
    QPushButton* m_pProxyPassword;
    QLineEdit* m_pProxyServer;
    CSpinEdit* m_pProxyPort;
};
