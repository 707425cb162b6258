/*
 * Keeps a list of words sorted and free of duplicates, and turns dropped data into new entries.
 * While a drag hovers, the handlers ask only CanTakeDrop; the stricter test, AddressOfDrop, runs
 * at the drop itself, so a drop can be accepted and still add nothing. WordDropped follows a drop
 * that named a new word, not a direct AddWord call, so a dialog that adds words itself has to
 * refresh its own state.
 */
#include "ui/CUrlDropList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "common/StrUtil.h"
#include "url/UrlUtil.h"
#include "ui/FilterDialogs.h"
#include "ui/UiUtil.h"

namespace {

// A sorted list box's order: letters without regard to case, then the characters.
bool Before(const QString& a, const QString& b) {
    // Words that differ only in case tie in the first comparison; the exact one then gives them a
    // fixed order.
    int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

CUrlDropList::CUrlDropList(QWidget* parent) : QListWidget(parent) {
    setObjectName("WordList");
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

bool CUrlDropList::Contains(const QString& word) const {
    for (int i = 0; i < count(); ++i)
        if (QString::compare(item(i)->text(), word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CUrlDropList::AddWord(const QString& word) {
    if (Contains(word))
        return false;
    int at = 0;
    // Relies on the rows being sorted already: with "a" and "c" listed, "b" passes "a", stops at
    // "c" and goes in at row 1.
    while (at < count() && !Before(word, item(at)->text()))
        ++at;
    insertItem(at, word);
    return true;
}

QStringList CUrlDropList::Words() const {
    QStringList words;
    for (int i = 0; i < count(); ++i)
        words << item(i)->text();
    return words;
}

QString CUrlDropList::AddressOfDrop(const QMimeData& mime) const {
    std::string address = DroppedAddress(mime);
    if (address.empty())
        return {};
    // An address as it stands: a word that splits only with a scheme put in front is none.
    std::string trimmed = TrimWhite(address);
    if (!StartsWithNoCase(trimmed, "http:") && !StartsWithNoCase(trimmed, "https:"))
        return {};
    // CrackUrl works on a copy, so the word below is built from the address as it was dropped.
    std::string url = address, server, object;
    if (!CrackUrl(url, server, object))
        return {};
    QString word = ToQ(address);
    return Contains(word) || !IsStorableWord(word) ? QString() : word;
}

void CUrlDropList::dragEnterEvent(QDragEnterEvent* event) {
    if (!CanTakeDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CUrlDropList::dragMoveEvent(QDragMoveEvent* event) {
    if (!CanTakeDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CUrlDropList::dropEvent(QDropEvent* event) {
    QString word = AddressOfDrop(*event->mimeData());
    // Copy rather than move, so that the drag's source does not remove its own data afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (word.isEmpty())
        return;
    AddWord(word);
    emit WordDropped();
}
