/*
 * Shows a one-field form and, on OK, hands the typed name and the filter tree to SaveFilter; OK
 * closes the dialog only if that call returns true.
 */
#include "ui/CSaveFilterDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/filters/SavedFilters.h"
#include "ui/UiUtil.h"

// The dialog keeps references to root and sink, not copies, so both must outlive it.
CSaveFilterDlg::CSaveFilterDlg(const CFilter& root, IMessageSink& sink, QWidget* parent)
    : QDialog(parent), m_root(root), m_sink(sink), m_pName(new QLineEdit(this)) {
    setObjectName("SaveFilterDialog");
    setWindowTitle(tr("Save Filter"));
    m_pName->setObjectName("FilterName");
    m_pName->setText(ToQ(GetLastFilterName()));
    // With the whole text selected, the first key typed replaces the suggested name.
    m_pName->selectAll();
    m_pName->setMinimumWidth(240);
    auto* label = new QLabel(tr("Filter Name:"), this);
    label->setBuddy(m_pName);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_pName, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// QDialog::accept is a virtual slot, so the OK connection lands here. The name is passed on as
// typed, without trimming.
void CSaveFilterDlg::accept() {
    // False when the user would not overwrite: the dialog stays open for another name.
    if (SaveFilter(m_root, FromQ(m_pName->text()), &m_sink))
        QDialog::accept();
}
