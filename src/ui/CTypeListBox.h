#pragma once

#include <memory>
#include <string>

#include <QListWidget>

#include "engine/filters/CTypeListModel.h"

class QMenu;

// The check list of MIME types (the known types, sorted, each with a check box) that the MIME
// type filter's dialog, the wizard's "File Types" page and the Options dialog's Save page
// show, with its context menu "Check &All", "&Uncheck All", "Check '<major type>'" and
// "Uncheck '<major type>'". Interface thread only.
class CTypeListBox : public QListWidget {
    Q_OBJECT

public:
    explicit CTypeListBox(QWidget* parent = nullptr, CKnownTypes& known = KnownTypes());

    // The choice the list is loaded with and stores back (types separated by ";").
    void SetCheckedTypes(const std::string& types) { m_model.m_strChecked = types; }
    const std::string& GetCheckedTypes() const { return m_model.m_strChecked; }
    const std::string& GetUncheckedTypes() const { return m_model.m_strUnchecked; }

    // Fills the list from the known types, checking those found in the checked types.
    void Load();
    // Rebuilds the checked types (in lower case) from the check marks and saves the known types.
    void Store();

    // The context menu for a selected row (-1: none); its actions run their command on the
    // list when triggered.
    std::unique_ptr<QMenu> CreateContextMenu(int selected);
    void RunCommand(TypeListCommand command, int selected);
    bool IsChecked(int row) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowContextMenu(const QPoint& global);
    // Puts the model's check marks on the rows.
    void ShowChecks();

    CTypeListModel m_model;
    bool m_bFilling = false;
};
