#include "ui/CFilterBar.h"

#include <functional>

#include <QHeaderView>
#include <QTreeWidget>

#include "engine/CTreeNode.h"

CFilterBar::CFilterBar(CTreeNode& root, QWidget* parent)
    : QDockWidget(tr("Filter"), parent), m_root(root), m_pTree(new QTreeWidget(this)) {
    setObjectName("Filter");
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_pTree->setObjectName("FilterTree");
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setProperty("sitegarnerHelpId", 113);
    setWidget(m_pTree);
    Reload();
}

void CFilterBar::Reload() {
    m_pTree->clear();
    m_root.SetExpanded(true);
    std::function<void(const CTreeNode&, QTreeWidgetItem*)> add = [&](const CTreeNode& node,
                                                                      QTreeWidgetItem* item) {
        item->setText(0, QString::fromStdString(node.GetText()));
        item->setToolTip(0, item->text(0));
        for (int i = 0; i < node.GetChildCount(); ++i) {
            const CTreeNode* child = node.GetChild(i);
            if (child->IsVisible())
                add(*child, new QTreeWidgetItem(item));
        }
        item->setExpanded(node.IsExpanded());
    };
    auto* top = new QTreeWidgetItem(m_pTree);
    add(m_root, top);
    top->setExpanded(true);
}

void CFilterBar::SetEditable(bool editable) {
    m_pTree->setEnabled(editable);
}
