#pragma once

#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;

// The notice that a newer version is published ("Sitegarner Version Control", titled with the
// version when it opens): a link to the home page and the box that asks for no further
// notices. Interface thread only.
class CNewVersionDlg : public QDialog {
    Q_OBJECT

public:
    CNewVersionDlg(const std::string& versionLine, const std::string& homePage,
                   QWidget* parent = nullptr);

    // "Do &not notify me of future Sitegarner updates" was ticked.
    bool IsNoMoreNotices() const;
    QCheckBox* NoMoreNoticesBox() const { return m_pNoMore; }
    QLabel* HomePageLink() const { return m_pLink; }

private:
    QCheckBox* m_pNoMore;
    QLabel* m_pLink;
};
