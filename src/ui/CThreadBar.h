#pragma once

#include "ui/CListBar.h"

class QTimer;

// The "Thread" bar: one row per download thread slot ever used, refreshed every 300 ms from
// the thread status board. Rows are never removed, so an ended thread keeps its last line.
// Interface thread only.
class CThreadBar : public CListBar {
    Q_OBJECT

public:
    explicit CThreadBar(QWidget* parent);
    // The timer's work: copies the board when it changed.
    void Refresh();

private:
    QTimer* m_pTimer;
};
