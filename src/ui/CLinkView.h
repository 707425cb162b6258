#pragma once

#include <QTreeView>

class CLink;
class CMainFrame;

// What the link tree and the details list share: the Link context menu, the drag of a row's
// address, and drops of addresses and files, which open them as the address box would.
// Interface thread only.
class CLinkView : public QTreeView {
    Q_OBJECT

public:
    CLinkView(CMainFrame* frame, bool isTree, QWidget* parent);

    virtual CLink* GetSelectedLink() const = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported) override;

    CMainFrame* m_pFrame;

private:
    bool m_bTree;
};
