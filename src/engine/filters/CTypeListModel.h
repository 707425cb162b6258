#pragma once

#include <string>
#include <vector>

#include "engine/filters/KnownTypes.h"

// The commands of a type list's context menu.
enum class TypeListCommand : unsigned {
    CheckAll = 32793,     // "Check &All"
    UncheckAll = 32794,   // "&Uncheck All"
    UncheckType = 32795,  // "Uncheck &Type", shown as "Uncheck '<major type>'"
    CheckType = 32797,    // "Check &Type", shown as "Check '<major type>'"
};

// What a check list of MIME types shows and does, without the widget: the known types as
// items, sorted, each with a check mark; the choice it is loaded with and stores back (types
// separated by ";", in lower case); its context menu. The MIME type filter's dialog, the
// wizard's "File Types" page and the Options dialog's Save page use it.
// Threads: the interface thread only (the known types it reads and saves have their own lock).
class CTypeListModel {
public:
    struct CItem {
        std::string m_strText;
        bool m_bChecked = false;
    };
    struct CMenuItem {
        TypeListCommand m_nCommand;
        std::string m_strText;
        bool m_bEnabled;
    };

    explicit CTypeListModel(CKnownTypes& known = KnownTypes()) : m_known(known) {}

    // Fills the items from the known types and checks those that occur in m_strChecked
    // (a case-sensitive search in the text, so an item "text/h" is checked by "text/html").
    void Load();
    // Rebuilds m_strChecked (in lower case) and m_strUnchecked from the check marks, in item
    // order, and saves the known types.
    void Store();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    const CItem& GetItem(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    int FindItem(const std::string& text) const;
    void SetCheck(int index, bool checked);

    // The part of an item's text before its first "/"; empty when it has none.
    static std::string GetMajorType(const std::string& item);

    // The context menu with selected as the selected item (-1: none): "Check &All",
    // "&Uncheck All", and for an item with a major type "Check '%s'" and "Uncheck '%s'"
    // enabled, otherwise "Check &Type" and "Uncheck &Type" disabled.
    std::vector<CMenuItem> GetContextMenu(int selected) const;
    // Runs a menu command: all items, or every item of the selected one's major type (compared
    // ignoring case; nothing when no item is selected).
    void RunCommand(TypeListCommand command, int selected);

    std::string m_strChecked;
    std::string m_strUnchecked;

private:
    bool HasMajorType(int index) const;

    CKnownTypes& m_known;
    std::vector<CItem> m_items;
};
