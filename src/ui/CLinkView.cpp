/*
 * Gives the link views their shared mouse and keyboard behaviour: a context menu, dragging a row's
 * address out and dropping addresses in. Menus and drops are passed to the main frame, and drags
 * are turned away while a download runs. A drag that began in this view is ignored too, so a row
 * cannot be dropped on its own list.
 */
#include "ui/CLinkView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

#include "engine/CLink.h"
#include "ui/CMainFrame.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

CLinkView::CLinkView(CMainFrame* frame, bool isTree, QWidget* parent)
    : QTreeView(parent), m_pFrame(frame), m_bTree(isTree) {}

void CLinkView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click first selects the item under the mouse.
        QModelIndex index = indexAt(viewport()->mapFromGlobal(at));
        if (index.isValid())
            setCurrentIndex(index);
    } else {
        // A menu opened from the keyboard has no mouse position to go by, so it appears near the
        // view's top left corner and the selection stays as it is.
        at = mapToGlobal(QPoint(5, 5));
    }
    m_pFrame->ShowLinkMenu(this, at, m_bTree);
}

void CLinkView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this || m_pFrame->IsDownloading() || !CanTakeDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void CLinkView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this || m_pFrame->IsDownloading()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void CLinkView::dropEvent(QDropEvent* event) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    m_pFrame->DropAddress(*event->mimeData());
}

void CLinkView::startDrag(Qt::DropActions) {
    CLink* link = GetSelectedLink();
    if (!link)
        return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(ToQ(link->GetUrl()));
    drag->setMimeData(mime);
    drag->setPixmap(uiicons::LinkIcon(*link).pixmap(16, 16));
    drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
}
