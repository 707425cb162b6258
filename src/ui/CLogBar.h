#pragma once

#include "ui/CListBar.h"

class QAction;
class QTimer;

// The "Log" bar: shows the log queue, drained every 500 ms. Interface thread only.
class CLogBar : public CListBar {
    Q_OBJECT

public:
    explicit CLogBar(QWidget* parent);

    // Moves everything queued now into the list (the timer's work); characters outside
    // printable ASCII show as spaces. The view follows the new rows only when the end was on
    // view.
    void Drain();
    // Whether the view follows new rows: the list is empty, or the last row is within the page
    // that starts at the top visible row.
    bool FollowsEnd() const;
    // "&Clear Log": empties the list (the queue and the file are left alone).
    void ClearLog();
    // Puts every selected row on the clipboard, one line each, in list order.
    void CopySelected();
    // The text of every selected row, in list order.
    QStringList SelectedRows() const;

signals:
    // A row was double-clicked (the frame shows the link it names).
    void RowActivated(const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_pTimer;
    QAction* m_pCopy;
};
