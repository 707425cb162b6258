/*
 * Shows a type list model as checkable rows, where row i is the model's item i. Marks travel both
 * ways: a click goes to the model through itemChanged, and a menu command changes the model first
 * and is then copied back by ShowChecks. m_bFilling marks the changes made by the code itself, so
 * they are not taken for clicks. Load must come before Store for the rows and the model to agree.
 */
#include "ui/CTypeListBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "ui/UiUtil.h"

CTypeListBox::CTypeListBox(QWidget* parent, CKnownTypes& known)
    : QListWidget(parent), m_model(known) {
    setObjectName("TypeList");
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_bFilling)
            m_model.SetCheck(row(item), item->checkState() == Qt::Checked);
    });
}

void CTypeListBox::Load() {
    m_model.Load();
    m_bFilling = true;
    clear();
    for (int i = 0; i < m_model.GetCount(); ++i) {
        auto* item = new QListWidgetItem(ToQ(m_model.GetItem(i).m_strText), this);
        // Setting flags also sends itemChanged, which is why the filling mark is still on here.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    m_bFilling = false;
    ShowChecks();
}

void CTypeListBox::Store() {
    m_model.Store();
}

// A row outside the list has no item and counts as unchecked.
bool CTypeListBox::IsChecked(int row) const {
    QListWidgetItem* it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void CTypeListBox::ShowChecks() {
    m_bFilling = true;
    for (int i = 0; i < count() && i < m_model.GetCount(); ++i)
        item(i)->setCheckState(m_model.GetItem(i).m_bChecked ? Qt::Checked : Qt::Unchecked);
    // Cleared outright, not put back to its earlier value, so a caller that needs the mark on must
    // not rely on it after this call.
    m_bFilling = false;
}

// The row is fixed when the menu is built; a later change of selection does not alter what the
// actions do. The caller owns the menu and must release it before the list goes, as the list is
// also its parent.
std::unique_ptr<QMenu> CTypeListBox::CreateContextMenu(int selected) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("TypeListMenu");
    for (const CTypeListModel::CMenuItem& entry : m_model.GetContextMenu(selected)) {
        QAction* action = menu->addAction(ToQ(entry.m_strText));
        action->setEnabled(entry.m_bEnabled);
        action->setData(static_cast<unsigned>(entry.m_nCommand));
        TypeListCommand command = entry.m_nCommand;
        connect(action, &QAction::triggered, this,
                [this, command, selected] { RunCommand(command, selected); });
    }
    return menu;
}

void CTypeListBox::RunCommand(TypeListCommand command, int selected) {
    m_model.RunCommand(command, selected);
    ShowChecks();
}

void CTypeListBox::ShowContextMenu(const QPoint& global) {
    std::unique_ptr<QMenu> menu = CreateContextMenu(currentRow());
    // Blocks until the menu closes, so the menu outlives the command it triggers.
    menu->exec(global);
}

void CTypeListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    // The row under the mouse becomes the selected one before the menu is built.
    if (QListWidgetItem* under = itemAt(event->position().toPoint()))
        setCurrentItem(under);
    ShowContextMenu(event->globalPosition().toPoint());
}

void CTypeListBox::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu comes with the release of the button; this one is the keyboard's.
    if (event->reason() != QContextMenuEvent::Keyboard)
        return;
    QRect row = visualItemRect(currentItem());
    // With no current item the rectangle is invalid, and the menu opens near the top left corner.
    QPoint at = row.isValid() ? row.bottomLeft() : QPoint(5, 5);
    ShowContextMenu(viewport()->mapToGlobal(at));
}
