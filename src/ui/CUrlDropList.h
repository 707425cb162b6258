#pragma once

#include <QListWidget>

// The list of words of the URL and file extension filters' dialogs, sorted as a list box sorts
// (letters without regard to case). Besides the dialog's own Add and Remove it takes drops:
// dropped text, or the first dropped file (a shortcut or link file stands for the address it
// points to), is added unchanged when it is an address and not listed yet (compared without
// regard to case), unless it holds a comma or a brace, which the filter's text form cannot keep
// in a word. Interface thread only.
class CUrlDropList : public QListWidget {
    Q_OBJECT

public:
    explicit CUrlDropList(QWidget* parent = nullptr);

    // Adds the word at its sorted place unless it is listed already; true when it was added.
    bool AddWord(const QString& word);
    bool Contains(const QString& word) const;
    // The words in list order.
    QStringList Words() const;
    // What a drop of mime would add (the address), or an empty text when it adds nothing.
    QString AddressOfDrop(const QMimeData& mime) const;

signals:
    // A drop added a word.
    void WordDropped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
