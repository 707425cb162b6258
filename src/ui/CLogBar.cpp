#include "ui/CLogBar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "common/Log.h"
#include "common/StrUtil.h"

CLogBar::CLogBar(QWidget* parent)
    : CListBar(107, tr("Log"), tr("Log Information"), parent), m_pTimer(new QTimer(this)) {
    // A single shot started again after each drain, so a slow drain never overlaps the next.
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(500);
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        Drain();
        m_pTimer->start();
    });
    m_pTimer->start();
}

bool CLogBar::FollowsEnd() const {
    QTreeView* list = List();
    int count = Rows()->rowCount();
    if (count == 0)
        return true;
    QModelIndex topIndex = list->indexAt(QPoint(1, 1));
    int top = topIndex.isValid() ? topIndex.row() : 0;
    int rowHeight = list->sizeHintForRow(0);
    int perPage = rowHeight > 0 ? list->viewport()->height() / rowHeight : 0;
    int last = count - 1;
    // "top < last" alone would stop a list of one row from ever following.
    return top <= last && top + perPage >= last;
}

void CLogBar::Drain() {
    std::size_t count = GetLogQueue().GetCount();
    if (count == 0)
        return;
    bool follow = FollowsEnd();
    std::vector<QString> rows;
    rows.reserve(count);
    std::string text;
    // Only what was queued when the drain began; later entries wait for the next tick.
    for (std::size_t i = 0; i < count && GetLogQueue().PopFront(text); ++i)
        rows.push_back(QString::fromLatin1(PrintableAscii(text)));
    List()->setUpdatesEnabled(false);
    Rows()->Append(rows);
    List()->setUpdatesEnabled(true);
    if (follow)
        List()->scrollToBottom();
}

void CLogBar::ClearLog() {
    Rows()->Clear();
}

void CLogBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(tr("&Clear Log"), this, &CLogBar::ClearLog);
    QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                            : mapToGlobal(QPoint(5, 5));
    menu.exec(at);
}
