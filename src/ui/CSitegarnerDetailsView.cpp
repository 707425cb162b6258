/*
 * Lists one link and its visible children as a flat six-column table, in a view that sorts, sizes
 * and refreshes it. The model keeps the rows as link pointers plus a reverse map from link to row,
 * and the two have to change together. Crawl events advance a stamp and ask for a repaint; the
 * paint reads the rows on view under one hold of the field lock, and the drawing then takes their
 * texts from the cache. The links are not owned, so the list has to be emptied before they go.
 */
#include "ui/CSitegarnerDetailsView.h"

#include <algorithm>
#include <mutex>

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CLink.h"
#include "platform/SettingsStore.h"
#include "ui/CMainFrame.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

// The headings are also the keys under which the column widths are stored, so changing one loses
// the width saved under the old text.
const char* const CDetailsModel::kHeadings[kColumns] = {
    "URL/Title", "Size", "Type", "Status", "Last Modified", "Information"};
const int CDetailsModel::kDefaultWidths[kColumns] = {250, 50, 75, 75, 110, 1};

CDetailsModel::CDetailsModel(QObject* parent) : QAbstractTableModel(parent) {}

void CDetailsModel::Reindex() {
    m_rowOf.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rowOf[m_rows[i]] = static_cast<int>(i);
}

// The reset makes attached views drop their indexes and selection, so a caller that wants the
// selection back has to restore it, as Relist does. Clearing the texts and rows also drops the
// link pointers of the former list.
void CDetailsModel::List(CLink* link) {
    beginResetModel();
    m_texts.clear();
    m_pShown = link;
    m_rows.clear();
    if (link) {
        m_rows.push_back(link);
        {
            std::lock_guard lock(link->FieldLock());
            for (int i = 0; i < link->GetChildCount(); ++i) {
                auto* child = static_cast<CLink*>(link->GetChild(i));
                if (child->IsVisible())
                    m_rows.push_back(child);
            }
        }
        // The addresses are read outside the walk's hold of the lock.
        if (m_only)
            m_rows.erase(
                std::remove_if(m_rows.begin() + 1, m_rows.end(),
                               [&](CLink* child) { return !m_only->count(child->GetUrl()); }),
                m_rows.end());
    }
    Reindex();
    endResetModel();
}

// Splits the batch into links already listed, which are announced as changed, and new ones, which
// are appended at the end whatever the sort order. A link that has become hidden is skipped, so a
// row it already has stays until the next List.
void CDetailsModel::Update(const std::vector<CLink*>& links) {
    NextStamp();
    if (!m_pShown)
        return;
    std::vector<CLink*> fresh;
    int low = -1, high = -1;
    for (CLink* link : links) {
        if (!link || (link != m_pShown && link->GetParentLink() != m_pShown) || !link->IsVisible())
            continue;
        if (m_only && link != m_pShown && !m_only->count(link->GetUrl()))
            continue;
        auto found = m_rowOf.find(link);
        if (found == m_rowOf.end()) {
            m_rowOf[link] = -1;  // placed below, once
            fresh.push_back(link);
            continue;
        }
        // A negative row means the link came earlier in this batch and waits in fresh, so a
        // duplicate gets one row and no change signal.
        if (found->second < 0)
            continue;
        // One range covers all changed rows: for rows 7 and 2 it becomes 2 to 7, and the rows
        // between are announced too.
        low = low < 0 ? found->second : std::min(low, found->second);
        high = std::max(high, found->second);
    }
    if (low >= 0)
        emit dataChanged(index(low, 0), index(high, kColumns - 1));
    if (!fresh.empty()) {
        int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
        for (CLink* link : fresh) {
            m_rowOf[link] = static_cast<int>(m_rows.size());
            m_rows.push_back(link);
        }
        endInsertRows();
    }
}

int CDetailsModel::Compare(const CLink& a, const CLink& b, int column) {
    auto sign = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (column) {
        case 0: {
            std::string x = ToLowerAscii(a.GetUrl()), y = ToLowerAscii(b.GetUrl());
            return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
        }
        case 1:
            return sign(a.GetContentLength(), b.GetContentLength());
        case 2: {
            std::string x = ToLowerAscii(a.GetMimeType()), y = ToLowerAscii(b.GetMimeType());
            return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
        }
        case 3: {
            int x = static_cast<int>(a.GetStatus()), y = static_cast<int>(b.GetStatus());
            // Links in different states go by the number of the state; two that are both being
            // read go by percentage. 50 of 200 bytes gives 25, and a length of 0 counts as 0
            // percent instead of dividing by zero.
            if (x != y || a.GetStatus() != LinkStatus::Reading)
                return sign(x, y);
            auto percent = [](const CLink& l) -> std::uint64_t {
                std::uint64_t length = l.GetContentLength();
                return length ? l.GetBytesRead() * 100 / length : 0;
            };
            return sign(percent(a), percent(b));
        }
        case 4: {
            FileTime x = a.GetLastModifiedTime(), y = b.GetLastModifiedTime();
            if ((x == 0) != (y == 0))
                return x == 0 ? -1 : 1;
            return sign(x, y);
        }
        // The information column has no order of its own: all rows compare equal and the stable
        // sort leaves them as they are.
        default:
            return 0;
    }
}

// Orders all rows, the shown link's own among them, so that one need not stay first. Direction 0
// returns early and leaves the rows as last sorted; it does not bring back child order.
void CDetailsModel::SortRows(int column, int direction) {
    if (direction == 0 || column < 0 || column >= kColumns)
        return;
    emit layoutAboutToBeChanged();
    QModelIndexList before = persistentIndexList();
    // The links behind the persistent indexes are noted before the sort, since the row numbers
    // mean other links after it. Mapping them back through RowOf keeps the selection on the same
    // link.
    std::vector<CLink*> moved;
    for (const QModelIndex& i : before)
        moved.push_back(LinkAt(i.row()));
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CLink* a, const CLink* b) {
        return Compare(*a, *b, column) * direction < 0;
    });
    Reindex();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(moved[static_cast<std::size_t>(i)]
                         ? index(RowOf(moved[static_cast<std::size_t>(i)]), before[i].column())
                         : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

CLink* CDetailsModel::LinkAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)]
                                                             : nullptr;
}

int CDetailsModel::RowOf(const CLink* link) const {
    auto found = m_rowOf.find(link);
    return found == m_rowOf.end() ? -1 : found->second;
}

int CDetailsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CDetailsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// With an empty list last becomes -1, so the return comes before m_rows.front() is touched.
void CDetailsModel::RefreshRows(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(m_rows.size()) - 1);
    if (first > last)
        return;
    // One link's lock is held for all the rows while Texts takes each row's lock inside it, so it
    // has to be a lock that a thread can take again.
    std::lock_guard lock(m_rows.front()->FieldLock());
    for (int row = first; row <= last; ++row)
        Texts(row);
}

// The row has to exist, as the link is used without a null check. A new entry starts with stamp 0
// while the model's starts at 1, so it is read at first use. Entries go by link, not by row, so a
// sort keeps them valid.
const CDetailsModel::RowTexts& CDetailsModel::Texts(int row) const {
    CLink* link = LinkAt(row);
    RowTexts& texts = m_texts[link];
    if (texts.stamp == m_nStamp)
        return texts;
    // One hold of the field lock for the whole row (the accessors take it again, uncontended).
    std::lock_guard lock(link->FieldLock());
    texts.columns[0] = ToQ(link->GetText());
    texts.columns[1] = LinkSizeText(*link);
    texts.columns[2] = LinkTypeText(*link);
    texts.columns[3] = LinkStatusText(*link);
    texts.columns[4] = LinkDateText(*link);
    texts.columns[5] = ToQ(link->GetInfo());
    texts.icon = uiicons::LinkIcon(*link);
    texts.stamp = m_nStamp;
    return texts;
}

QVariant CDetailsModel::data(const QModelIndex& index, int role) const {
    CLink* link = LinkAt(index.row());
    if (!link)
        return {};
    int column = index.column();
    if (role == Qt::DisplayRole && column >= 0 && column < kColumns)
        return Texts(index.row()).columns[column];
    if (role == Qt::DecorationRole && column == 0)
        return Texts(index.row()).icon;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((column == 0 || column == 5 ? Qt::AlignLeft : Qt::AlignHCenter) |
                                   Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && (column == 0 || column == 5))
        return column == 0 ? ToQ(MaskUrlPassword(link->GetUrl())) : Texts(index.row()).columns[5];
    return {};
}

QVariant CDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return tr(kHeadings[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            (section == 0 || section == 5 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CDetailsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CDetailsModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

// A selected row arrives as one index per column, but with single selection they all belong to one
// link, so the first is enough. The caller takes over the returned object.
QMimeData* CDetailsModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !LinkAt(indexes.first().row()))
        return nullptr;
    auto* mime = new QMimeData;
    mime->setText(ToQ(LinkAt(indexes.first().row())->GetUrl()));
    return mime;
}

Qt::DropActions CDetailsModel::supportedDragActions() const {
    return Qt::LinkAction;
}

CSitegarnerDetailsView::CSitegarnerDetailsView(CMainFrame* frame, QWidget* parent)
    : CLinkView(frame, false, parent), m_pModel(new CDetailsModel(this)) {
    setObjectName("DetailsView");
    setModel(m_pModel);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::LinkAction);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    for (int i = 0; i < CDetailsModel::kColumns; ++i)
        header()->resizeSection(i, CDetailsModel::kDefaultWidths[i]);
    connect(header(), &QHeaderView::sectionClicked, this, &CSitegarnerDetailsView::OnHeaderClicked);
    // Connected after the default widths are set, so setting them does not count as sizing by
    // hand. Later code that resizes columns has to set m_bFitting around it.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // The last column stretches by itself; any other sized by a drag stays as dragged.
        if (!m_bFitting && column != CDetailsModel::kColumns - 1)
            m_bSizedByHand = true;
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (CLink* link = m_pModel->LinkAt(index.row()))
            OpenLink(*link, false, this);
    });
}

CSitegarnerDetailsView::~CSitegarnerDetailsView() = default;

void CSitegarnerDetailsView::ListLink(CLink* link) {
    setUpdatesEnabled(false);
    m_pModel->List(link);
    setUpdatesEnabled(true);
}

void CSitegarnerDetailsView::Relist() {
    m_pModel->NextStamp();
    if (CLink* shown = m_pModel->GetShown()) {
        // Read before ListLink, because the reset clears the selection. Afterwards the pointer is
        // only looked up; a link no longer listed gives -1 and nothing is selected.
        CLink* selected = GetSelectedLink();
        ListLink(shown);
        int row = m_pModel->RowOf(selected);
        if (row >= 0)
            setCurrentIndex(m_pModel->index(row, 0));
    }
}

void CSitegarnerDetailsView::OnCrawlReset() {
    m_pModel->List(nullptr);
}

void CSitegarnerDetailsView::ApplyLinkEvents(const std::vector<CLink*>& links) {
    m_pModel->Update(links);
    // Pending counts change without events of their own, the shown link's among them: the
    // rows on view are read again (Qt merges the repaints of one turn of the loop).
    viewport()->update();
}

CLink* CSitegarnerDetailsView::GetSelectedLink() const {
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return nullptr;
    return m_pModel->LinkAt(rows.first().row());
}

// Repeated clicks on Size give 1, -1, 0 and then 1 again; at 0 the arrow goes but the rows stay in
// descending order. Another column starts at 1.
void CSitegarnerDetailsView::OnHeaderClicked(int column) {
    if (m_nSortColumn == column + 1) {
        m_nSortDirection = m_nSortDirection == 1 ? -1 : m_nSortDirection == -1 ? 0 : 1;
    } else {
        m_nSortColumn = column + 1;
        m_nSortDirection = 1;
    }
    header()->setSortIndicatorShown(m_nSortDirection != 0);
    header()->setSortIndicator(column,
                               m_nSortDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_pModel->SortRows(column, m_nSortDirection);
}

// A missing or refused width leaves the column as it is: 0, -5 and 20000 are refused, 10000 is
// taken. The address width is also kept apart, as the lower bound for FitColumns.
void CSitegarnerDetailsView::RestoreColumnWidths() {
    m_bFitting = true;
    for (int i = 0; i < CDetailsModel::kColumns; ++i) {
        std::optional<int> width = store::GetInt("Columns", CDetailsModel::kHeadings[i]);
        // A hand-edited or damaged value must not make a column vanish or swallow the view.
        if (width && *width > 0 && *width <= 10000) {
            header()->resizeSection(i, *width);
            if (i == 0)
                m_nAddressWidth = *width;
        }
    }
    m_bFitting = false;
    FitColumns();
}

// With the default widths the fixed columns take 50 + 75 + 75 + 110 = 310. A view 1010 wide leaves
// 700, so the address column gets 350; one 700 wide would give 195, so the column keeps its own
// 250.
void CSitegarnerDetailsView::FitColumns() {
    if (m_bSizedByHand)
        return;
    int fixed = 0;
    for (int i = 1; i < CDetailsModel::kColumns - 1; ++i)
        fixed += header()->sectionSize(i);
    int address = std::max(m_nAddressWidth, (viewport()->width() - fixed) / 2);
    m_bFitting = true;
    header()->resizeSection(0, address);
    m_bFitting = false;
}

void CSitegarnerDetailsView::resizeEvent(QResizeEvent* event) {
    CLinkView::resizeEvent(event);
    FitColumns();
}

// Once a column has been sized by hand, the address column's present width is stored; before that
// its own width is. A width of 0 is not written, so the value stored earlier remains.
void CSitegarnerDetailsView::SaveColumnWidths() {
    for (int i = 0; i < CDetailsModel::kColumns; ++i) {
        // The address column's share of a wide window is not its own width.
        int width = i == 0 && !m_bSizedByHand ? m_nAddressWidth : header()->sectionSize(i);
        if (width != 0)
            store::SetInt("Columns", CDetailsModel::kHeadings[i], width);
    }
}

void CSitegarnerDetailsView::paintEvent(QPaintEvent* event) {
    // As in the tree: the rows on view are read together, in one wait for the lock.
    QModelIndex top = indexAt(QPoint(1, 1));
    if (top.isValid()) {
        // No row at the bottom edge means that the list ends above it, so the last row is taken
        // instead.
        QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 2));
        int last = bottom.isValid() ? bottom.row() : m_pModel->rowCount() - 1;
        m_pModel->RefreshRows(top.row(), last);
    }
    QTreeView::paintEvent(event);
}
