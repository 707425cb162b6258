/*
 * Shows the names held by m_model and lets the user choose or delete one. The model owns the names
 * and the selection: a row change goes to it through Select, and ShowNames rebuilds the list from
 * it after filling and after each deletion.
 */
#include "ui/CSelectFilterDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/UiUtil.h"

CSelectFilterDlg::CSelectFilterDlg(QWidget* parent)
    : QDialog(parent), m_pList(new QListWidget(this)) {
    setObjectName("SelectFilterDialog");
    setWindowTitle(tr("Select Filter"));
    m_pList->setObjectName("FilterNames");
    m_pList->setMinimumSize(260, 160);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pCancel = buttons->button(QDialogButtonBox::Cancel);
    m_pDelete = buttons->addButton(tr("&Delete"), QDialogButtonBox::ActionRole);
    // Auto-default would let Delete become the button that Enter presses once it has the focus.
    m_pDelete->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pDelete, &QPushButton::clicked, this, &CSelectFilterDlg::DeleteSelected);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        m_model.Select(row);
        UpdateButtons();
    });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    m_model.Fill();
    ShowNames();
}

void CSelectFilterDlg::ShowNames() {
    // clear and setCurrentRow would emit currentRowChanged, and the row -1 from clear would
    // overwrite the model's selection before it is read below. With the signals blocked,
    // UpdateButtons has to be called directly.
    QSignalBlocker blocker(m_pList);
    m_pList->clear();
    for (const std::string& name : m_model.GetNames())
        m_pList->addItem(ToQ(name));
    m_pList->setCurrentRow(m_model.GetSelection());
    UpdateButtons();
}

void CSelectFilterDlg::UpdateButtons() {
    m_pOk->setEnabled(m_model.CanChoose());
    m_pDelete->setEnabled(m_model.CanChoose());
    m_pCancel->setText(tr(m_model.GetCancelText()));
}

void CSelectFilterDlg::DeleteSelected() {
    if (!m_model.CanChoose())
        return;
    m_model.DeleteSelected();
    ShowNames();
}

// OK and a double click both end here. The name is stored before closing, so after Cancel
// GetChosenName is empty.
void CSelectFilterDlg::accept() {
    if (!m_model.CanChoose())
        return;
    m_strChosen = m_model.GetSelectedName();
    QDialog::accept();
}
