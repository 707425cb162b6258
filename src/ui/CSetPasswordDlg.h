#pragma once

#include <string>

#include <QDialog>

class QLineEdit;

// "Set Password": one hidden field for the password the Security page builds the stored
// credential from. Interface thread only.
class CSetPasswordDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSetPasswordDlg(QWidget* parent = nullptr);
    std::string GetPassword() const;
    QLineEdit* Field() const { return m_pPassword; }

    static constexpr int kPasswordMax = 64;

private:
    QLineEdit* m_pPassword;
};
