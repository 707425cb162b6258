#pragma once

#include <string>

#include "ui/COptionsPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The Options dialog's "General" page (template 151): the modem options, the user agent, the
// log file and its information entries, and whether style sheets and image sets are followed.
class CGeneralPage : public COptionsPage {
    Q_OBJECT

public:
    explicit CGeneralPage(QWidget* parent = nullptr);

    bool UpdateData(bool save) override;
    void OnInitPage() override;
    // The modem options are enabled only when the connection is made through a modem; this
    // platform reports none, so they stay disabled.
    void UpdateEnabling();
    // The "&..." button and the user-agent picker's button.
    void ChooseLogFolder();
    void PickUserAgent();
    // The log file in a chosen folder: the folder, "/" unless it ends in a separator, and
    // "sitegarner.log".
    static std::string LogFileIn(const std::string& folder);

    static constexpr int kUserAgentMax = 128;
    static constexpr int kLogFileMax = 279;

    bool m_bAutoDisconnect = false;
    bool m_bIntelligentDial = false;
    std::string m_strUserAgent;
    std::string m_strLogFile;
    bool m_bShowInfo = false;
    bool m_bFollowStyles = true;
    // A cookies.txt file every crawl starts with (empty: none), and whether sitemaps are read.
    std::string m_strCookieFile;
    bool m_bSitemaps = false;
    void ChooseCookieFile();
    // Whether the connection is made through a modem (never, here).
    bool m_bModemConnection = false;

private:
    QCheckBox* m_pAutoDisconnect;
    QCheckBox* m_pIntelligentDial;
    QLineEdit* m_pUserAgent;
    QLineEdit* m_pLogFile;
    QCheckBox* m_pShowInfo;
    QCheckBox* m_pFollowStyles;
    QLineEdit* m_pCookieFile;
    QCheckBox* m_pSitemaps;
};
