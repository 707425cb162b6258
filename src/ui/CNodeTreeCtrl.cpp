/*
 * Shows a tree of nodes and makes the items for a node's children when its item is expanded.
 * InsertNode makes an item; expanding it, by the user or because of the node's mark, leads through
 * itemExpanded to OnExpanded, which calls InsertNode for the visible children. Nested marks thus
 * reopen a whole branch. OnCollapsed deletes the child items again. Each item holds a bare pointer
 * to its node and does not own it.
 */
#include "ui/CNodeTreeCtrl.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>

#include "engine/CTreeNode.h"
#include "ui/UiUtil.h"

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

bool HasVisibleChild(const CTreeNode& node) {
    for (const CTreeNode* child : node.GetChildren())
        if (child->IsVisible())
            return true;
    return false;
}

}  // namespace

CNodeTreeCtrl::CNodeTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setIconSize(QSize(16, 16));
    // Long descriptions scroll sideways instead of being cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QTreeWidget::itemExpanded, this, &CNodeTreeCtrl::OnExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CNodeTreeCtrl::OnCollapsed);
}

// An image number out of range gives an empty icon; a selected number that is out of range or
// equal to the normal one gives the plain picture. With 3 pictures, image 1 and selected 5 return
// picture 1 unchanged.
QIcon CNodeTreeCtrl::IconFor(const CTreeNode& node) const {
    int image = -1, selected = -1;
    node.GetImages(image, selected);
    auto valid = [this](int index) {
        return index >= 0 && index < static_cast<int>(m_images.size());
    };
    if (!valid(image))
        return {};
    const QIcon& normal = m_images[static_cast<std::size_t>(image)];
    if (!valid(selected) || selected == image)
        return normal;
    const QIcon& chosen = m_images[static_cast<std::size_t>(selected)];
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(normal.pixmap(size, size), QIcon::Normal);
        icon.addPixmap(chosen.pixmap(size, size), QIcon::Selected);
    }
    return icon;
}

QTreeWidgetItem* CNodeTreeCtrl::InsertNode(CTreeNode* node, QTreeWidgetItem* parent) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, ToQ(node->GetText()));
    item->setIcon(0, IconFor(*node));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    if (m_tip)
        item->setToolTip(0, m_tip(*node).left(kMaxTipLength));
    // The item has no children yet, so the expand button has to be asked for by policy; without it
    // the user would see no sign that the node can be opened.
    item->setChildIndicatorPolicy(HasVisibleChild(*node)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Comes last: setExpanded emits itemExpanded, and OnExpanded then reads the node pointer set
    // above and adds the children at once.
    if (node->IsExpanded())
        item->setExpanded(true);
    return item;
}

void CNodeTreeCtrl::DeleteAllItems() {
    // Collapsing as the items go would clear the nodes' expanded marks.
    QSignalBlocker blocker(this);
    clear();
}

CTreeNode* CNodeTreeCtrl::NodeOf(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    return reinterpret_cast<CTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

CTreeNode* CNodeTreeCtrl::GetSelectedNode() const {
    QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : NodeOf(selected.first());
}

// Null also results for a node under a collapsed one, since it has no item at that moment.
QTreeWidgetItem* CNodeTreeCtrl::FindItem(const CTreeNode* node) const {
    // The iterator walks the items without recursion.
    for (QTreeWidgetItemIterator it(const_cast<CNodeTreeCtrl*>(this)); *it; ++it)
        if (NodeOf(*it) == node)
            return *it;
    return nullptr;
}

void CNodeTreeCtrl::OnExpanded(QTreeWidgetItem* item) {
    CTreeNode* node = NodeOf(item);
    // An item that already has children is left alone, so they are not inserted twice.
    if (!node || item->childCount() > 0)
        return;
    node->SetExpanded(true);
    for (CTreeNode* child : node->GetChildren())
        if (child->IsVisible())
            InsertNode(child, item);
}

void CNodeTreeCtrl::OnCollapsed(QTreeWidgetItem* item) {
    CTreeNode* node = NodeOf(item);
    if (!node)
        return;
    // Only this node is told of the collapse. The nodes below keep their marks, so expanding it
    // again reopens the branch as it was.
    node->SetExpanded(false);
    // The children go with their items; the expand button stays while any is visible.
    QSignalBlocker blocker(this);
    // takeChildren hands the items over, so they have to be deleted here. Item pointers kept from
    // this branch are invalid afterwards.
    qDeleteAll(item->takeChildren());
}
