#pragma once

#include <string>

#include <QDialog>

class CFilter;
class IMessageSink;
class QLineEdit;

// "Save Filter": the name to save the current tree under, "Last Filter Name" at first. OK
// saves it; overwriting a saved filter is confirmed first, and No keeps the dialog open. Any
// name is taken, the empty one too. Interface thread only.
class CSaveFilterDlg : public QDialog {
    Q_OBJECT

public:
    // sink: where the overwrite question goes.
    CSaveFilterDlg(const CFilter& root, IMessageSink& sink, QWidget* parent = nullptr);
    void accept() override;
    QLineEdit* NameField() const { return m_pName; }

private:
    const CFilter& m_root;
    IMessageSink& m_sink;
    QLineEdit* m_pName;
};
