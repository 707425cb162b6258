#pragma once

#include <string>
#include <vector>

#include <QDockWidget>

class CLink;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

// The "Failed and Refused" bar: every link of the crawl that failed, that the filters refused
// or that was left out by hand, with its reason and the page it was found on, in one list
// that sorts by any column and filters by a text. A double click shows the link in the views.
// It lists what the tree held when it was last refreshed: the frame refreshes it when it
// shows, as a crawl ends, and every few seconds while one runs. Interface thread only.
class CProblemsBar : public QDockWidget {
    Q_OBJECT

public:
    explicit CProblemsBar(QWidget* parent);

    // Lists the problems below root (none: an empty list).
    // robotsClosed: the addresses the servers' robots.txt closed, which stay waiting links.
    void Refresh(CLink* root, const std::vector<std::string>& robotsClosed = {});
    // Forgets every row: the links they name are about to go.
    void Clear();
    QTreeView* List() const { return m_pList; }
    QLineEdit* FilterField() const { return m_pFilter; }
    QLabel* CountLabel() const { return m_pCount; }
    // The link of a row of the list as shown (sorted and filtered), null for none.
    CLink* LinkAt(int row) const;
    int RowCount() const;
    QString Text(int row, int column) const;
    QSize sizeHint() const override;

    enum Column { ColumnAddress, ColumnStatus, ColumnReason, ColumnFoundOn, ColumnCount };

signals:
    void LinkActivated(CLink* link);

private:
    QLineEdit* m_pFilter;
    QLabel* m_pCount;
    QTreeView* m_pList;
    QStandardItemModel* m_pModel;
    QSortFilterProxyModel* m_pSorted;
};
