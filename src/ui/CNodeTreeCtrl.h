#pragma once

#include <functional>
#include <vector>

#include <QIcon>
#include <QTreeWidget>

class CTreeNode;

// A tree view of any CTreeNode tree, through the node's own operations: each item shows the
// node's text and pictures and carries the node. Items are made on demand: the children of a
// node are inserted when its item is expanded (those that are visible) and removed again when
// it is collapsed, and the node's expanded mark follows. A node inserted with its mark set is
// shown expanded. Interface thread only; the caller keeps the nodes alive while they are shown
// and reloads the items after changing the tree.
class CNodeTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CNodeTreeCtrl(QWidget* parent = nullptr);

    // The pictures the nodes' image numbers stand for; a node's selected image is shown while
    // its item is selected.
    void SetImages(std::vector<QIcon> images) { m_images = std::move(images); }
    // The info tip of a node's item (none by default).
    void SetTipText(std::function<QString(const CTreeNode&)> tip) { m_tip = std::move(tip); }

    // Inserts an item for the node at the end of parent's items (at the top level for none).
    QTreeWidgetItem* InsertNode(CTreeNode* node, QTreeWidgetItem* parent = nullptr);
    void DeleteAllItems();

    static CTreeNode* NodeOf(const QTreeWidgetItem* item);
    CTreeNode* GetSelectedNode() const;
    // The item showing the node, when it is shown.
    QTreeWidgetItem* FindItem(const CTreeNode* node) const;

    // The longest info tip shown.
    static constexpr int kMaxTipLength = 1023;

private:
    void OnExpanded(QTreeWidgetItem* item);
    void OnCollapsed(QTreeWidgetItem* item);
    QIcon IconFor(const CTreeNode& node) const;

    std::vector<QIcon> m_images;
    std::function<QString(const CTreeNode&)> m_tip;
};
