#include "ui/CListBar.h"

#include <QHeaderView>
#include <QTreeView>

void CTextRowsModel::Append(const std::vector<QString>& rows) {
    if (rows.empty())
        return;
    int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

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
    endResetModel();
}

int CTextRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CTextRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.row() < 0 ||
        index.row() >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<std::size_t>(index.row())];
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
