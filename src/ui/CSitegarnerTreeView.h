#pragma once

#include <vector>

#include <QTreeView>

class CLink;
class CLinkTreeModel;
class CMainFrame;
class QTimer;

// The left pane: the link tree from the profile's root as the crawl finds it.
// Interface thread only.
class CSitegarnerTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit CSitegarnerTreeView(CMainFrame* frame, QWidget* parent = nullptr);

    CLinkTreeModel* Model() const { return m_pModel; }
    void SetRoot(CLink* root);
    // Rebuilds the tree from the root, keeping the expanded links open and the selected link
    // selected when it is still shown.
    void Rebuild();
    void ApplyLinkEvents(const std::vector<CLink*>& added, const std::vector<CLink*>& changed);
    CLink* GetSelectedLink() const;
    bool SelectLink(const CLink* link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported) override;

private:
    void ShowSelectedInDetails();

    CMainFrame* m_pFrame;
    CLinkTreeModel* m_pModel;
    QTimer* m_pLayoutTimer;  // lays out expand buttons of collapsed links, at most 4 times a second
};
