/*
 * Keeps a list of entered addresses in the combo box itself and mirrors it to a settings section.
 * LoadHistory fills the box from the section; Enter or loss of focus commits the text, which moves
 * it to the top and rewrites the section. InsertFirst alone changes just the box until a later
 * store.
 */
#include "ui/CHistoryCombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "settings/Settings.h"

CHistoryCombo::CHistoryCombo(const std::string& section, QWidget* parent)
    : QComboBox(parent), m_strSection(section) {
    setObjectName("AddressBox");
    setEditable(true);
    // The box keeps its own list: Qt's own insertion on Enter would bypass the history rule.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(30);
    lineEdit()->setPlaceholderText(tr("Address of the site to copy"));
    lineEdit()->setClearButtonEnabled(true);
}

void CHistoryCombo::LoadHistory() {
    std::vector<std::string> values;
    ReadProfileSection(m_strSection, nullptr, &values);
    // Clearing first lets the history be loaded again without doubling entries.
    clear();
    for (const std::string& value : values)
        if (!value.empty())
            addItem(QString::fromStdString(value));
    if (count() > 0)
        setCurrentIndex(0);
}

std::string CHistoryCombo::Text() const {
    return currentText().toStdString();
}

std::vector<std::string> CHistoryCombo::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < count(); ++i)
        entries.push_back(itemText(i).toStdString());
    return entries;
}

void CHistoryCombo::InsertFirst(const std::string& text) {
    if (text.empty())
        return;
    QString entry = QString::fromStdString(text);
    // Counting down keeps the indexes still to be visited valid after a removal. With a.com and
    // b.com listed, inserting B.com leaves B.com, a.com.
    for (int i = count() - 1; i >= 0; --i)
        if (itemText(i).compare(entry, Qt::CaseInsensitive) == 0)
            removeItem(i);
    insertItem(0, entry);
    setCurrentIndex(0);
    setEditText(entry);
}

void CHistoryCombo::Commit() {
    InsertFirst(Text());
    Store();
}

void CHistoryCombo::Store() {
    // The list writer leaves values beyond the end alone: a shorter list must not keep them.
    DeleteRegistryTree(m_strSection);
    WriteProfileList(m_strSection, Entries());
}

void CHistoryCombo::ClearHistory() {
    clear();
    clearEditText();
    Store();
}

void CHistoryCombo::showPopup() {
    // The list grows to the widest entry.
    int widest = width();
    QFontMetrics metrics(view()->font());
    // The 40 pixels leave room around the text: a box 300 wide with a longest entry of 420 gets a
    // list of 460.
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + 40);
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

void CHistoryCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Not when the drop-down list takes the focus from the text.
    if (!view()->isVisible())
        Commit();
}

void CHistoryCombo::keyPressEvent(QKeyEvent* event) {
    // Enter is handled here and not passed to the base class. The commit precedes the signal, so a
    // receiver finds the address already first in the list and stored.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        hidePopup();
        Commit();
        emit GoRequested();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
