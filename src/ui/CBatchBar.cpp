/*
 * Shows the batch list and turns buttons, the Delete key and drops into requests. Refresh and
 * SetRunning paint what they are given, while the user's changes leave as AddRequested or
 * RemoveRequested and do not touch the rows here. The rows change when the owner of the list calls
 * Refresh again. m_bEditable stands in front of each request, so nothing is asked for while the
 * list is locked.
 */
#include "ui/CBatchBar.h"

#include <algorithm>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/Choosers.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

namespace {

// What a drop adds: each file's path, or each line of the text.
std::vector<std::string> DroppedEntries(const QMimeData& mime) {
    std::vector<std::string> entries;
    // URLs win when the data carries both forms, as a drag of files often does. In plain text
    // blank lines are skipped and the ends trimmed: "a", an empty line and " b " give "a" and "b",
    // and the carriage return of a Windows line end goes too.
    if (mime.hasUrls()) {
        for (const QUrl& url : mime.urls()) {
            QString entry = url.isLocalFile() ? url.toLocalFile() : url.toString();
            if (!entry.trimmed().isEmpty())
                entries.push_back(FromQ(entry.trimmed()));
        }
    } else if (mime.hasText()) {
        for (const QString& line : mime.text().split('\n'))
            if (!line.trimmed().isEmpty())
                entries.push_back(FromQ(line.trimmed()));
    }
    return entries;
}

}  // namespace

CBatchBar::CBatchBar(QWidget* parent)
    : CListBar(108, tr("Batch"), tr("Batch"), parent),
      m_pTools(new QToolBar),
      m_pAddAddress(new QAction(tr("+ &Address..."), this)),
      m_pAddProfile(new QAction(tr("+ &Profile..."), this)),
      m_pRemove(new QAction(tr("&Remove"), this)) {
    m_pTools->setObjectName("BatchTools");
    m_pTools->setIconSize(QSize(16, 16));
    m_pTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pAddAddress->setStatusTip(tr("Add an address to the batch list"));
    m_pAddProfile->setStatusTip(tr("Add URL profiles to the batch list"));
    m_pRemove->setStatusTip(tr("Remove the selected entries from the batch list"));
    m_pTools->addAction(m_pAddAddress);
    m_pTools->addAction(m_pAddProfile);
    m_pTools->addAction(m_pRemove);
    connect(m_pAddAddress, &QAction::triggered, this, &CBatchBar::AskForAddress);
    connect(m_pAddProfile, &QAction::triggered, this, &CBatchBar::AskForProfiles);
    // Carries row numbers and not texts, so two equal entries can still be told apart.
    connect(m_pRemove, &QAction::triggered, this, [this] {
        std::vector<int> rows = SelectedEntries();
        if (m_bEditable && !rows.empty())
            emit RemoveRequested(rows);
    });
    m_pRemove->setShortcut(QKeySequence::Delete);
    // The shortcut works only while a widget that holds the action has the focus, which is why the
    // action is added to the list as well as to the toolbar. Delete thus keeps its usual meaning
    // elsewhere in the window.
    m_pRemove->setShortcutContext(Qt::WidgetShortcut);
    List()->addAction(m_pRemove);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTools);
    layout->addWidget(List(), 1);
    setWidget(body);
    List()->setAcceptDrops(true);
    List()->viewport()->setAcceptDrops(true);
    // An item view receives its drag and drop events through the viewport, so a filter on the list
    // itself would not see them.
    List()->viewport()->installEventFilter(this);
    List()->setToolTip(tr("Drop addresses or profile files here to add them"));
}

// Row i shows entries[i]; the row numbers sent by RemoveRequested and given to SetRunning rely on
// this.
void CBatchBar::Refresh(const std::vector<std::string>& entries) {
    Rows()->Clear();
    std::vector<QString> rows;
    rows.reserve(entries.size());
    for (const std::string& entry : entries)
        rows.push_back(QString::fromStdString(entry));
    Rows()->Append(rows);
}

void CBatchBar::SetRunning(int entry) {
    Rows()->SetMarkedRow(entry, uiicons::Action("go"));
}

// Disabling the actions covers the buttons and the shortcut. A drop passes through neither, so the
// flag is kept for TakeDrop and eventFilter to read.
void CBatchBar::SetEditable(bool editable) {
    m_bEditable = editable;
    m_pAddAddress->setEnabled(editable);
    m_pAddProfile->setEnabled(editable);
    m_pRemove->setEnabled(editable);
}

std::vector<int> CBatchBar::SelectedEntries() const {
    std::vector<int> rows;
    for (const QModelIndex& index : List()->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model does not promise row order: rows picked as 5, then 2 come out as 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CBatchBar::AskForAddress() {
    if (!m_bEditable)
        return;
    bool ok = false;
    QString address = QInputDialog::getText(this, tr("Add Address"), tr("&Address to download:"),
                                            QLineEdit::Normal, QString(), &ok);
    // Cancel leaves ok false, and an address of blanks alone is dropped like a cancelled one.
    if (ok && !address.trimmed().isEmpty())
        emit AddRequested({FromQ(address.trimmed())});
}

void CBatchBar::AskForProfiles() {
    if (!m_bEditable)
        return;
    QString path = choosers::ChooseOpenFile(this, tr("Add Profile"), QString(),
                                            tr("Sitegarner URL Profiles (*.garn)"), "garn");
    if (!path.isEmpty())
        emit AddRequested({FromQ(path)});
}

bool CBatchBar::TakeDrop(const QMimeData& mime) {
    // The result tells eventFilter whether to accept the drop. All entries of one drop go out in a
    // single request.
    std::vector<std::string> entries = DroppedEntries(mime);
    if (!m_bEditable || entries.empty())
        return false;
    emit AddRequested(entries);
    return true;
}

bool CBatchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List()->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Each
            // move is judged anew, and the cursor follows if the list is locked in the middle of a
            // drag.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_bEditable && !DroppedEntries(*drag->mimeData()).empty()) {
                // Offered as a copy, so that the source of the drag does not take it as a move and
                // remove its original.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (TakeDrop(*drop->mimeData()))
                drop->acceptProposedAction();
            // Consumed even when nothing was taken, or the view would go on to handle the drop
            // itself.
            return true;
        }
    }
    return CListBar::eventFilter(watched, event);
}
