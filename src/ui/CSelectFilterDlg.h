#pragma once

#include <string>

#include <QDialog>

#include "engine/filters/SavedFilters.h"

class QListWidget;
class QPushButton;

// "Select Filter": the saved filters by name, sorted, to load one (OK or a double click) or
// delete one (Delete, after which Cancel reads "&Close"). OK and Delete are enabled only while
// a name is selected. Interface thread only.
class CSelectFilterDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSelectFilterDlg(QWidget* parent = nullptr);

    // The name chosen with OK.
    std::string GetChosenName() const { return m_strChosen; }
    void DeleteSelected();
    void accept() override;

    QListWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* CancelButton() const { return m_pCancel; }

private:
    void ShowNames();
    void UpdateButtons();

    CSelectFilterModel m_model;
    QListWidget* m_pList;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QPushButton* m_pDelete;
    std::string m_strChosen;
};
