#pragma once

#include <functional>
#include <string>

#include <QDockWidget>

class CFilter;
class CNodeTreeCtrl;
class QComboBox;
class QPushButton;

// The "Filter" bar: the filter tree, with "&Add Filter:" and the list of filter types to add
// a filter below the selected one (or below the root), and the commands Modify, Delete, Copy
// and Paste. Enter adds (modifies when the focus is in the tree), Delete deletes, Ctrl+C and
// Ctrl+Insert copy, Ctrl+V and Shift+Insert paste; the keys that change the tree do nothing
// while a crawl runs, and the tree and the Add button are disabled then.
//
// Copy puts the selected filter's tree text on the clipboard; Paste makes the filter of that
// text (with its subtree) a new child of the selected filter, and a copied root ("All
// objects") gives its children. Interface thread only.
class CFilterBar : public QDockWidget {
    Q_OBJECT

public:
    CFilterBar(CFilter& root, QWidget* parent);
    // Writes the chosen type as "Last filter type".
    ~CFilterBar() override;

    int GetId() const { return 112; }
    // Reloads the tree from the filter root (the root always shows its children).
    void Reload();
    // Forgets every item, and so every pointer into the filter tree (before it is replaced).
    void DropItems();
    // Reload, then the change handler (the frame refilters the links and refreshes its views).
    void Refresh();
    // Disabled while a crawl runs, enabled again when it ends.
    void SetEditable(bool editable);
    // Whether a crawl runs now (the commands that change the tree ask it).
    void SetBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }
    void SetChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }
    // Shows the bar's context menu at a point of the screen.
    void SetMenuHandler(std::function<void(const QPoint&)> menu) { m_menu = std::move(menu); }

    // The commands; each does nothing when it cannot apply.
    void Add();
    void Modify();
    void Delete();
    void Copy();
    void Paste();
    // Paste with a given text instead of the clipboard's; true when a filter was added.
    bool PasteText(const std::string& text);

    CFilter* GetSelectedFilter() const;
    bool IsLocked() const;
    CNodeTreeCtrl* Tree() const { return m_pTree; }
    QComboBox* TypeList() const { return m_pTypes; }
    QPushButton* AddButton() const { return m_pAdd; }
    QSize sizeHint() const override { return QSize(300, 100); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // True when the key is one of the bar's own.
    bool HandleKey(QKeyEvent* key, bool run);
    void ShowMenu(const QPoint& global);

    CFilter& m_root;
    QPushButton* m_pAdd;
    QComboBox* m_pTypes;
    CNodeTreeCtrl* m_pTree;
    std::function<bool()> m_busy;
    std::function<void()> m_changed;
    std::function<void(const QPoint&)> m_menu;
    bool m_bEditable = true;
};
