/*
 * Shows rows of text in a docked one-column list. The text model owns the rows and announces each
 * change to the list, which is set up once in the bar's constructor and neither sorts, edits nor
 * expands. One row may be marked, which the model answers through the font and decoration roles.
 */
#include "ui/CListBar.h"

#include <QFont>
#include <QHeaderView>
#include <QTreeView>

void CTextRowsModel::Append(const std::vector<QString>& rows) {
    if (rows.empty())
        return;
    // The announced range is inclusive: with 10 rows there and 3 new ones it runs from 10 to 12.
    // An empty batch has returned above, as its last row would lie before its first.
    int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

// Equal text returns before the signal, so a caller may set rows again and again without causing
// repaints. A row out of range is ignored.
void CTextRowsModel::SetRow(int row, const QString& text) {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) ||
        m_rows[static_cast<std::size_t>(row)] == text)
        return;
    m_rows[static_cast<std::size_t>(row)] = text;
    emit dataChanged(index(row), index(row));
}

void CTextRowsModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_nMarked = -1;
    endResetModel();
}

void CTextRowsModel::SetMarkedRow(int row, const QIcon& mark) {
    if (row == m_nMarked)
        return;
    int before = m_nMarked;
    m_nMarked = row;
    m_mark = mark;
    // Both rows need a repaint: when the mark goes from 2 to 5, row 2 loses the bold font and row
    // 5 gains it. A value of -1 or beyond the end announces nothing.
    for (int changed : {before, row})
        if (changed >= 0 && changed < static_cast<int>(m_rows.size()))
            emit dataChanged(index(changed), index(changed));
}

int CTextRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CTextRowsModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[static_cast<std::size_t>(index.row())];
    if (index.row() != m_nMarked)
        return {};
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::DecorationRole && !m_mark.isNull())
        return m_mark;
    return {};
}

QVariant CTextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0)
        return m_strHeading;
    return {};
}

CListBar::CListBar(int id, const QString& caption, const QString& heading, QWidget* parent)
    : QDockWidget(caption, parent),
      m_nId(id),
      m_pList(new QTreeView(this)),
      m_pRows(new CTextRowsModel(heading, this)) {
    setObjectName(caption);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_pList->setObjectName(caption + "List");
    m_pList->setModel(m_pRows);
    m_pList->setRootIsDecorated(false);
    // With one height for all rows the view need not measure each of them, which matters in a long
    // list.
    m_pList->setUniformRowHeights(true);
    m_pList->setItemsExpandable(false);
    m_pList->setSortingEnabled(false);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setTextElideMode(Qt::ElideRight);
    m_pList->header()->setSectionsClickable(false);
    m_pList->header()->setStretchLastSection(true);
    setWidget(m_pList);
}

QSize CListBar::sizeHint() const {
    // The default size of every bar.
    return QSize(300, 100);
}
