#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QDockWidget>
#include <QIcon>

class QTreeView;

// Rows of text under one heading, appended and replaced in batches. Interface thread only.
class CTextRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CTextRowsModel(QString heading, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_strHeading(std::move(heading)) {}

    void Append(const std::vector<QString>& rows);
    void SetRow(int row, const QString& text);
    void Clear();
    const QString& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    // The row shown marked (bold, with the picture given), -1 for none.
    void SetMarkedRow(int row, const QIcon& mark = {});
    int GetMarkedRow() const { return m_nMarked; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString m_strHeading;
    std::vector<QString> m_rows;
    int m_nMarked = -1;
    QIcon m_mark;
};

// A docked bar holding a one-column list with a heading that does not sort; the list fills the
// bar. Base of the Log, Thread and Batch bars.
class CListBar : public QDockWidget {
    Q_OBJECT

public:
    // id: the bar's number (its object name is its caption, which the saved layout uses).
    CListBar(int id, const QString& caption, const QString& heading, QWidget* parent);

    int GetId() const { return m_nId; }
    QTreeView* List() const { return m_pList; }
    CTextRowsModel* Rows() const { return m_pRows; }
    QSize sizeHint() const override;

private:
    int m_nId;
    QTreeView* m_pList;
    CTextRowsModel* m_pRows;
};
