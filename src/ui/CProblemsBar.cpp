/*
 * Lists the links that failed, were refused or were excluded, in a dock with a filter box. Refresh
 * walks the link tree and fills m_pModel; the view shows it through m_pSorted, which sorts and
 * filters, so the row numbers of RowCount, Text and LinkAt are those on screen. Each row keeps a
 * bare pointer to its link, so the bar has to be refreshed or cleared when links are deleted.
 */
#include "ui/CProblemsBar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <unordered_set>

#include "common/Log.h"
#include "engine/CLink.h"
#include "ui/UiUtil.h"

namespace {

constexpr int kLinkRole = Qt::UserRole + 1;

// What the list says of a link, or nothing when it is no problem.
QString ProblemOf(const CLink& link) {
    // The first match wins: a link that is both refused and failed reads "Refused".
    if (link.HasFlag(LF_REFUSED))
        return QObject::tr("Refused");
    if (!link.HasFlag(LF_INCLUDED))
        return QObject::tr("Excluded");
    if (link.GetStatus() == LinkStatus::Failed)
        return QObject::tr("Failed");
    return {};
}

}  // namespace

CProblemsBar::CProblemsBar(QWidget* parent)
    : QDockWidget(tr("Failed and Refused"), parent),
      m_pFilter(new QLineEdit),
      m_pCount(new QLabel),
      m_pList(new QTreeView),
      m_pModel(new QStandardItemModel(0, ColumnCount, this)),
      m_pSorted(new QSortFilterProxyModel(this)) {
    // A fixed, untranslated name, because a Qt main window finds its docks by object name when it
    // restores a saved layout.
    setObjectName("Failed and Refused");
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_pModel->setHorizontalHeaderLabels(
        {tr("Address"), tr("Problem"), tr("Reason"), tr("Found on")});
    m_pSorted->setSourceModel(m_pModel);
    // With -1 the filter looks at all columns, so a word from the reason finds a row too.
    m_pSorted->setFilterKeyColumn(-1);
    m_pSorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_pSorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_pList->setObjectName("ProblemsList");
    m_pList->setModel(m_pSorted);
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSortingEnabled(true);
    m_pList->sortByColumn(ColumnAddress, Qt::AscendingOrder);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->header()->resizeSection(ColumnAddress, 320);
    m_pList->header()->resizeSection(ColumnStatus, 80);
    m_pList->header()->resizeSection(ColumnReason, 260);
    m_pFilter->setObjectName("ProblemsFilter");
    m_pFilter->setPlaceholderText(tr("Show only rows containing..."));
    m_pFilter->setClearButtonEnabled(true);
    auto* label = new QLabel(tr("&Filter:"));
    label->setBuddy(m_pFilter);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label);
    top->addWidget(m_pFilter, 1);
    top->addWidget(m_pCount);
    // The widgets made above without a parent get one when the layouts are attached to body.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(m_pList, 1);
    setWidget(body);
    // The text is taken literally, so characters such as ? and . in an address match themselves.
    connect(m_pFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_pSorted->setFilterFixedString(text); });
    // The index comes from the sorted model, the same one LinkAt looks rows up in.
    connect(m_pList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (CLink* link = LinkAt(index.row()))
            emit LinkActivated(link);
    });
    Clear();
}

QSize CProblemsBar::sizeHint() const {
    return QSize(700, 220);
}

void CProblemsBar::Clear() {
    // Removing the rows keeps the column headings, which the model's own clear() would drop.
    m_pModel->removeRows(0, m_pModel->rowCount());
    m_pCount->setText(tr("0 failed, 0 refused"));
}

void CProblemsBar::Refresh(CLink* root, const std::vector<std::string>& robotsClosed) {
    Clear();
    if (!root)
        return;
    const std::unordered_set<std::string> closed(robotsClosed.begin(), robotsClosed.end());
    int failed = 0, refused = 0;
    m_pList->setUpdatesEnabled(false);
    // Without recursion: a chain of pages may be very deep.
    for (CLink* link : root->CollectSubtree()) {
        QString problem = ProblemOf(*link);
        QString reason = ToQ(link->GetInfo());
        // The robots.txt list is consulted only for links with no problem of their own, and its
        // reason replaces the link's info text.
        if (problem.isEmpty() && closed.count(link->GetUrl())) {
            problem = tr("Refused");
            reason = tr("Closed to robots by the server's robots.txt");
        }
        if (problem.isEmpty())
            continue;
        (link->GetStatus() == LinkStatus::Failed && !link->HasFlag(LF_REFUSED) ? failed
                                                                               : refused)++;
        QList<QStandardItem*> row;
        CLink* parent = link->GetParentLink();
        // Passwords are masked in the shown text and the tool tip, while the robots.txt lookup
        // above uses the address as the link holds it.
        for (const QString& text : {ToQ(MaskUrlPassword(link->GetUrl())), problem, reason,
                                    parent ? ToQ(MaskUrlPassword(parent->GetUrl())) : QString()}) {
            auto* item = new QStandardItem(text);
            item->setToolTip(text);
            row << item;
        }
        // The pointer sits on the first item of the row, which is where LinkAt reads it.
        row[0]->setData(QVariant::fromValue(static_cast<void*>(link)), kLinkRole);
        m_pModel->appendRow(row);
    }
    m_pList->setUpdatesEnabled(true);
    // Counts the rows built, not those that pass the filter. One failed link, one excluded link
    // that did not fail and one closed by robots.txt give "1 failed, 2 refused".
    m_pCount->setText(tr("%1 failed, %2 refused").arg(failed).arg(refused));
}

int CProblemsBar::RowCount() const {
    return m_pSorted->rowCount();
}

QString CProblemsBar::Text(int row, int column) const {
    return m_pSorted->index(row, column).data().toString();
}

// A row number outside the filtered list gives null.
CLink* CProblemsBar::LinkAt(int row) const {
    QModelIndex index = m_pSorted->index(row, ColumnAddress);
    return index.isValid() ? static_cast<CLink*>(index.data(kLinkRole).value<void*>()) : nullptr;
}
