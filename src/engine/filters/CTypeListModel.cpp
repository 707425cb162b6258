/*
 * Turns the known MIME types into a sorted list of items with check marks, and the marks back into
 * two strings separated by ";". Load reads m_strChecked, so that is set before the call; from then
 * on the marks live in m_items until Store writes both strings anew. The menu and its commands
 * share one test for a major type, so a type command does nothing where its entry would be
 * disabled. Indexes are places in the sorted list and may mean other items after the next Load.
 */
#include "engine/filters/CTypeListModel.h"

#include <algorithm>

#include "common/StrUtil.h"

namespace {

// A sorted list box's order: letters without regard to case, then the bytes.
bool ListOrder(const std::string& a, const std::string& b) {
    // The second comparison settles names that differ only in case: "Text/html" comes before
    // "text/html", as "T" is the lower byte.
    std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
    return la != lb ? la < lb : a < b;
}

}  // namespace

void CTypeListModel::Load() {
    std::vector<std::string> types = SplitTypeList(m_known.Load());
    std::stable_sort(types.begin(), types.end(), ListOrder);
    m_items.clear();
    for (std::string& type : types) {
        // Looked up before the next line moves the text out of type.
        bool checked = m_strChecked.find(type) != std::string::npos;
        m_items.push_back({std::move(type), checked});
    }
}

void CTypeListModel::Store() {
    m_strChecked.clear();
    m_strUnchecked.clear();
    for (const CItem& item : m_items) {
        std::string& text = item.m_bChecked ? m_strChecked : m_strUnchecked;
        // A separator is written only after existing text, so two checked items give "a/b;c/d"
        // with no ";" at either end.
        if (!text.empty())
            text += ';';
        text += item.m_strText;
    }
    // Only the checked types are lowered; m_strUnchecked keeps the items' own letters.
    m_strChecked = ToLowerAscii(m_strChecked);
    m_known.Save();
}

// Compares with regard to case and returns -1 when no item has the text, an index SetCheck
// ignores.
int CTypeListModel::FindItem(const std::string& text) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].m_strText == text)
            return static_cast<int>(i);
    return -1;
}

void CTypeListModel::SetCheck(int index, bool checked) {
    if (index >= 0 && index < GetCount())
        m_items[static_cast<std::size_t>(index)].m_bChecked = checked;
}

// "text/html" gives "text". Both "/x" and "x" give an empty string, so HasMajorType is what tells
// them apart.
std::string CTypeListModel::GetMajorType(const std::string& item) {
    std::size_t slash = item.find('/');
    return slash == std::string::npos ? std::string() : item.substr(0, slash);
}

bool CTypeListModel::HasMajorType(int index) const {
    // Any "/" gives one, even an empty one.
    return index >= 0 && index < GetCount() &&
           GetItem(index).m_strText.find('/') != std::string::npos;
}

std::vector<CTypeListModel::CMenuItem> CTypeListModel::GetContextMenu(int selected) const {
    // GetItem does not check its index; this test does, and so guards the use of selected below.
    bool typed = HasMajorType(selected);
    std::vector<CMenuItem> menu = {
        {TypeListCommand::CheckAll, "Check &All", true},
        {TypeListCommand::UncheckAll, "&Uncheck All", true},
        {TypeListCommand::CheckType, "Check &Type", false},
        {TypeListCommand::UncheckType, "Uncheck &Type", false},
    };
    if (typed) {
        std::string major = GetMajorType(GetItem(selected).m_strText);
        // Indexes 2 and 3 are the places of the type entries in the list above and must follow any
        // change to its order.
        menu[2] = {TypeListCommand::CheckType, StrFormat("Check '%s'", major.c_str()), true};
        menu[3] = {TypeListCommand::UncheckType, StrFormat("Uncheck '%s'", major.c_str()), true};
    }
    return menu;
}

void CTypeListModel::RunCommand(TypeListCommand command, int selected) {
    switch (command) {
        case TypeListCommand::CheckAll:
        case TypeListCommand::UncheckAll:
            for (CItem& item : m_items)
                item.m_bChecked = command == TypeListCommand::CheckAll;
            return;
        case TypeListCommand::CheckType:
        case TypeListCommand::UncheckType: {
            // Without this check an item with no "/" would have an empty major type and match
            // every other item with none.
            if (!HasMajorType(selected))
                return;
            std::string major = GetMajorType(GetItem(selected).m_strText);
            for (CItem& item : m_items)
                if (EqualsNoCase(GetMajorType(item.m_strText), major))
                    item.m_bChecked = command == TypeListCommand::CheckType;
            return;
        }
    }
}
