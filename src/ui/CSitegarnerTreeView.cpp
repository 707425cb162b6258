#include "ui/CSitegarnerTreeView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTimer>

#include "engine/CLink.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

CSitegarnerTreeView::CSitegarnerTreeView(CMainFrame* frame, QWidget* parent)
    : QTreeView(parent),
      m_pFrame(frame),
      m_pModel(new CLinkTreeModel(this)),
      m_pLayoutTimer(new QTimer(this)) {
    setObjectName("TreeView");
    setModel(m_pModel);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::LinkAction);
    // Sizing the column to its contents would ask every shown link for its text at each change,
    // each time taking the lock the workers hold while they scan: the column spans the view.
    header()->setStretchLastSection(true);
    m_pLayoutTimer->setSingleShot(true);
    m_pLayoutTimer->setInterval(250);
    connect(m_pLayoutTimer, &QTimer::timeout, this, [this] { doItemsLayout(); });

    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (CLink* link = m_pModel->LinkAt(index))
            link->SetExpanded(true);
        ShowSelectedInDetails();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (CLink* link = m_pModel->LinkAt(index))
            link->SetExpanded(false);
        // Collapsing removes the child items again; expanding inserts them afresh.
        m_pModel->Depopulate(index);
        ShowSelectedInDetails();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowSelectedInDetails(); });
}

void CSitegarnerTreeView::SetRoot(CLink* root) {
    m_pModel->SetRoot(root);
    Rebuild();
}

void CSitegarnerTreeView::Rebuild() {
    const CLink* selected = GetSelectedLink();
    QModelIndexList open;
    m_pModel->Rebuild(&open);
    for (const QModelIndex& index : open)
        setExpanded(index, true);
    if (!SelectLink(selected))
        SelectLink(m_pModel->GetRoot());
    ShowSelectedInDetails();
}

void CSitegarnerTreeView::ApplyLinkEvents(const std::vector<CLink*>& added,
                                          const std::vector<CLink*>& changed) {
    if (m_pModel->ApplyLinkEvents(added, changed) && !m_pLayoutTimer->isActive())
        m_pLayoutTimer->start();
    // Pending counts of ancestors change without events of their own: a repaint asks the
    // links for their texts again (Qt merges the repaints of one turn of the loop).
    viewport()->update();
}

CLink* CSitegarnerTreeView::GetSelectedLink() const {
    return m_pModel->LinkAt(currentIndex());
}

bool CSitegarnerTreeView::SelectLink(const CLink* link) {
    QModelIndex index = m_pModel->IndexOf(link);
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    return true;
}

void CSitegarnerTreeView::ShowSelectedInDetails() {
    if (CSitegarnerDetailsView* details = m_pFrame->DetailsView()) {
        CLink* link = GetSelectedLink();
        if (link != details->GetShown() || !link)
            details->ListLink(link);
    }
}

void CSitegarnerTreeView::paintEvent(QPaintEvent* event) {
    // The rows on view are read from the links together: one wait for the workers' lock per
    // paint, not one per row.
    QModelIndexList rows;
    int height = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(1, 1)); index.isValid() && rows.size() < 500;
         index = indexBelow(index)) {
        if (visualRect(index).top() > height)
            break;
        rows.append(index);
    }
    m_pModel->RefreshRows(rows);
    QTreeView::paintEvent(event);
}

void CSitegarnerTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click first selects the item under the mouse.
        QModelIndex index = indexAt(viewport()->mapFromGlobal(at));
        if (index.isValid())
            setCurrentIndex(index);
    } else {
        at = mapToGlobal(QPoint(5, 5));
    }
    m_pFrame->ShowLinkMenu(this, at, true);
}

void CSitegarnerTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this || m_pFrame->IsDownloading() || !CanTakeDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void CSitegarnerTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this || m_pFrame->IsDownloading()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void CSitegarnerTreeView::dropEvent(QDropEvent* event) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    m_pFrame->DropAddress(*event->mimeData());
}

void CSitegarnerTreeView::startDrag(Qt::DropActions) {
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
