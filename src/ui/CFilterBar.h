#pragma once

#include <QDockWidget>

class CTreeNode;
class QTreeWidget;

// The "Filter" bar. For now it shows the filter tree read-only; editing the filters comes with
// the filter dialogs. Interface thread only.
class CFilterBar : public QDockWidget {
    Q_OBJECT

public:
    CFilterBar(CTreeNode& root, QWidget* parent);

    int GetId() const { return 112; }
    // Reloads the tree from the filter root (the root always shows its children).
    void Reload();
    // Disabled while a crawl runs, enabled again when it ends.
    void SetEditable(bool editable);
    QTreeWidget* Tree() const { return m_pTree; }
    QSize sizeHint() const override { return QSize(300, 100); }

private:
    CTreeNode& m_root;
    QTreeWidget* m_pTree;
};
