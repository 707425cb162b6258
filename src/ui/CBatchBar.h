#pragma once

#include <string>
#include <vector>

#include "ui/CListBar.h"

class QAction;
class QMimeData;
class QToolBar;

// The "Batch" bar: the batch list, one entry per row, the entry that runs shown in bold.
// Created hidden; shown when a batch file is read. While no download runs the user may add
// addresses and profiles (by its buttons or by dropping them on the list) and remove entries;
// the bar asks, the frame changes the list. Interface thread only.
class CBatchBar : public CListBar {
    Q_OBJECT

public:
    explicit CBatchBar(QWidget* parent);
    // Empties the list and inserts every entry in order.
    void Refresh(const std::vector<std::string>& entries);
    // The entry that runs (-1: none).
    void SetRunning(int entry);
    // While a download runs the list cannot change.
    void SetEditable(bool editable);
    // What a drop on the list gives: each dropped file, or each line of dropped text, is
    // asked to be added. False when nothing is taken (nothing usable, or a download runs).
    bool TakeDrop(const QMimeData& mime);
    // The selected rows, in order.
    std::vector<int> SelectedEntries() const;

    QAction* AddAddressAction() const { return m_pAddAddress; }
    QAction* AddProfileAction() const { return m_pAddProfile; }
    QAction* RemoveAction() const { return m_pRemove; }

signals:
    // Entries to append (addresses or profile paths).
    void AddRequested(const std::vector<std::string>& entries);
    // Entries to remove, by row.
    void RemoveRequested(const std::vector<int>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AskForAddress();
    void AskForProfiles();

    QToolBar* m_pTools;
    QAction* m_pAddAddress;
    QAction* m_pAddProfile;
    QAction* m_pRemove;
    bool m_bEditable = true;
};
