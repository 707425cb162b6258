#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>

#include "ui/CLinkView.h"

class CLink;
class CMainFrame;

// The rows of the details view: the shown link and its visible children, one column each for
// address or title, size, type, status, date and information. Interface thread only.
class CDetailsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 6;
    static const char* const kHeadings[kColumns];
    static const int kDefaultWidths[kColumns];

    explicit CDetailsModel(QObject* parent = nullptr);

    // Lists the link's own row and a row per visible child, in child order; null empties it.
    void List(CLink* link);
    CLink* GetShown() const { return m_pShown; }
    // With a set of addresses, the children listed are only those whose address it holds (the
    // shown link's own row stays); without, all. Takes effect at the next List.
    void SetOnly(std::optional<std::unordered_set<std::string>> only) { m_only = std::move(only); }
    bool IsFiltered() const { return m_only.has_value(); }
    // Adds or refreshes the rows of links that are the shown link or its children; others are
    // ignored, as are links the filters hide.
    void Update(const std::vector<CLink*>& links);
    // Sorts the rows by the column's comparison times direction (1, -1; 0 keeps the order).
    void SortRows(int column, int direction);
    CLink* LinkAt(int row) const;
    int RowOf(const CLink* link) const;
    // As in the tree model: a row's texts are read once per stamp, in one hold of the lock.
    void NextStamp() { ++m_nStamp; }
    // Reads rows first to last (those about to be painted) in one hold of the lock.
    void RefreshRows(int first, int last) const;

    // The comparison of two rows for a column (negative, 0, positive for ascending order).
    static int Compare(const CLink& a, const CLink& b, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct RowTexts {
        unsigned stamp = 0;
        QString columns[kColumns];
        QIcon icon;
    };
    void Reindex();
    const RowTexts& Texts(int row) const;

    mutable std::unordered_map<const CLink*, RowTexts> m_texts;
    unsigned m_nStamp = 1;
    CLink* m_pShown = nullptr;
    std::vector<CLink*> m_rows;
    std::unordered_map<const CLink*, int> m_rowOf;
    std::optional<std::unordered_set<std::string>> m_only;
};

// The right pane: the selected link of the tree and its children.
class CSitegarnerDetailsView : public CLinkView {
    Q_OBJECT

public:
    explicit CSitegarnerDetailsView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CSitegarnerDetailsView() override;

    CDetailsModel* Model() const { return m_pModel; }
    void ListLink(CLink* link);
    CLink* GetShown() const { return m_pModel->GetShown(); }
    // Lists the shown link again (end of a crawl, refresh, exclusion).
    void Relist();
    void OnCrawlReset();
    void ApplyLinkEvents(const std::vector<CLink*>& links);
    CLink* GetSelectedLink() const override;

    // A click on a column heading: that column sorts, and a second click on it moves the
    // direction on through 1, -1, 0.
    void OnHeaderClicked(int column);
    int GetSortColumn() const { return m_nSortColumn; }
    int GetSortDirection() const { return m_nSortDirection; }

    // The widths stored under "Columns", by heading; a corrupt or absurd value is ignored.
    void RestoreColumnWidths();
    void SaveColumnWidths();

    // Gives the address column its share of a wide view (half of what the fixed columns
    // leave, never less than its own width) until the user sizes a column by hand; the
    // information column takes the rest.
    void FitColumns();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDetailsModel* m_pModel;
    int m_nAddressWidth = CDetailsModel::kDefaultWidths[0];  // the address column's own width
    bool m_bFitting = false;
    bool m_bSizedByHand = false;
    int m_nSortColumn = 0;     // 0 none, otherwise the column's number plus 1
    int m_nSortDirection = 0;  // 1, -1 or 0
};
