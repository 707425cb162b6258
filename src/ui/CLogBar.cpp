/*
 * Moves queued log entries into a list on a timer and lets the user copy or clear them. Each drain
 * asks first whether the end of the list is on view, appends the entries as one batch and scrolls
 * down if it was. Copying works through a shortcut, an event filter and the context menu, which
 * share CopySelected. A double click passes the row's text on as a signal.
 */
#include "ui/CLogBar.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "common/Log.h"
#include "common/StrUtil.h"

CLogBar::CLogBar(QWidget* parent)
    : CListBar(107, tr("Log"), tr("Log Information"), parent),
      m_pTimer(new QTimer(this)),
      m_pCopy(new QAction(tr("&Copy"), this)) {
    // The list's own copy takes the current row only.
    m_pCopy->setShortcut(QKeySequence::Copy);
    m_pCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(m_pCopy, &QAction::triggered, this, &CLogBar::CopySelected);
    List()->addAction(m_pCopy);
    // The key reaches the list itself whether or not the window is active.
    List()->installEventFilter(this);
    connect(List(), &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit RowActivated(Rows()->Row(index.row())); });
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
    // With 100 rows, a viewport of 200 pixels and rows of 20, perPage is 10 and last is 99. Top
    // row 89 follows, since 89 + 10 >= 99; top row 88 does not. A row height of 0 gives a page of
    // 0 instead of a division by zero.
    int perPage = rowHeight > 0 ? list->viewport()->height() / rowHeight : 0;
    int last = count - 1;
    // "top < last" alone would stop a list of one row from ever following.
    return top <= last && top + perPage >= last;
}

void CLogBar::Drain() {
    std::size_t count = GetLogQueue().GetCount();
    if (count == 0)
        return;
    // Asked before the rows are appended, because afterwards the old end no longer is the end.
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

QStringList CLogBar::SelectedRows() const {
    QModelIndexList chosen = List()->selectionModel()->selectedRows();
    // The selection model gives rows in no promised order, so they are sorted to copy in list
    // order.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList rows;
    for (const QModelIndex& index : chosen)
        rows << Rows()->Row(index.row());
    return rows;
}

void CLogBar::CopySelected() {
    QStringList rows = SelectedRows();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rows.join('\n') + '\n');
}

bool CLogBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Returning true keeps the key from the list, whose own copy would otherwise replace the
        // clipboard text.
        CopySelected();
        return true;
    }
    return CListBar::eventFilter(watched, event);
}

void CLogBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    m_pCopy->setEnabled(List()->selectionModel()->hasSelection());
    menu.addAction(m_pCopy);
    menu.addSeparator();
    menu.addAction(tr("&Clear Log"), this, &CLogBar::ClearLog);
    QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                            : mapToGlobal(QPoint(5, 5));
    menu.exec(at);
}
