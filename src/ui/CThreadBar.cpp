/*
 * Polls the thread status board and copies it into the list rows by index.
 */
#include "ui/CThreadBar.h"

#include <QTimer>
#include <QTreeView>

#include "common/Log.h"

CThreadBar::CThreadBar(QWidget* parent)
    : CListBar(110, tr("Thread"), tr("Thread Information"), parent), m_pTimer(new QTimer(this)) {
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(300);
    // The one-shot timer is started again only after Refresh, so the 300 ms count from the end of
    // one copy to the start of the next.
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        Refresh();
        m_pTimer->start();
    });
    m_pTimer->start();
}

void CThreadBar::Refresh() {
    std::vector<std::string> lines;
    if (!CollectThreadStatus(lines))
        return;
    List()->setUpdatesEnabled(false);
    std::vector<QString> added;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString text = QString::fromStdString(lines[i]);
        if (static_cast<int>(i) < Rows()->rowCount())
            Rows()->SetRow(static_cast<int>(i), text);
        else
            added.push_back(text);
    }
    Rows()->Append(added);
    List()->setUpdatesEnabled(true);
}
