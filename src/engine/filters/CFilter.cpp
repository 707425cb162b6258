/*
 * Holds what all filters share: testing a link down the tree, describing a node's path and making
 * filters by type number. Evaluate and Configure meet on m_lock, shared for tests and exclusive
 * for changes. AddFilter gets its object from CreateFilter, configures it while it is still
 * outside the tree, and only then attaches it.
 */
#include "engine/filters/CFilter.h"

#include <vector>

#include "common/StrUtil.h"
#include "engine/CLink.h"

void CFilter::GetImages(int& image, int& selectedImage) const {
    image = 0;
    selectedImage = 1;
}

std::string CFilter::Prefix() const {
    return m_pParent ? StrFormat("%d;", GetType()) : std::string();
}

std::string CFilter::ToText() const {
    return Prefix();
}

bool CFilter::Configure(IFilterConfigurator& configurator) {
    std::unique_lock lock(m_lock);
    return configurator.Configure(*this);
}

bool CFilter::Evaluate(CLink* link, std::string& reason) {
    // Held while the children are tried: parent before child, released in reverse order.
    std::shared_lock lock(m_lock);
    if (!link)
        return true;
    if (!Test(*link)) {
        // Each failing node overwrites reason, and a later alternative may still pass, so reason
        // means something only when the outermost call returns false.
        reason = "Filtered: " + GetReason();
        return false;
    }
    if (m_children.empty())
        return true;
    for (CTreeNode* child : m_children)
        if (static_cast<CFilter*>(child)->Evaluate(link, reason))
            return true;
    // The children that failed have already set reason.
    return false;
}

std::string CFilter::GetFullDescription() const {
    std::vector<const CFilter*> path;
    for (const CFilter* node = this; node; node = node->GetParentFilter())
        path.push_back(node);
    std::string text;
    // The path was gathered from this node upwards, so it is read backwards to put the root first:
    // "All objects and ..." for a filter right below a type 0 root.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        std::string own = (*it)->GetDescription();
        text = text.empty() ? own : text + " and " + own;
    }
    return text;
}

CFilter* CFilter::AddFilter(int type, IFilterConfigurator* configurator) {
    std::unique_ptr<CFilter> filter = CreateFilter(type);
    if (!filter)
        return nullptr;
    // A cancelled filter was never attached, so its unique_ptr simply destroys it.
    if (configurator && !filter->Configure(*configurator))
        return nullptr;
    CFilter* added = filter.release();
    AddChildSorted(added);
    return added;
}

// These numbers must match each class's GetType, which Prefix writes into the tree text;
// renumbering would make stored texts load as other filters.
std::unique_ptr<CFilter> CreateFilter(int type) {
    switch (type) {
        case 0:
            return std::make_unique<CNoFilter>();
        case 1:
            return std::make_unique<CObjectSizeFilter>();
        case 2:
            return std::make_unique<CLastChangeFilter>();
        case 3:
            return std::make_unique<CObjectTypeFilter>();
        case 4:
            return std::make_unique<CMimeTypeFilter>();
        case 5:
            return std::make_unique<CUrlFilter>();
        case 6:
            return std::make_unique<CDepthFilter>();
        case 7:
            return std::make_unique<CDownloadTimeFilter>();
        case 8:
            return std::make_unique<CFileExtensionFilter>();
        case 9:
            return std::make_unique<CServerDepthFilter>();
        case 10:
            return std::make_unique<CAgeFilter>();
        default:
            return nullptr;
    }
}

std::string GetFilterTypeName(int type) {
    // Indexed by type number, so the order must follow the cases of CreateFilter: entry 6 names
    // CDepthFilter.
    static const char* const kNames[] = {"No filter",
                                         "Object size",
                                         "Date last modified",
                                         "HTML / Binary file",
                                         "Mime Type",
                                         "URLs or parts of URLS",
                                         "Crawl Depth",
                                         "Download time",
                                         "File Extensions",
                                         "Servers from Root",
                                         "Days since last modified"};
    if (type < 0 || type >= static_cast<int>(std::size(kNames)))
        return {};
    return kNames[type];
}

void InstallDefaultFilterTree(CFilter& root) {
    root.DeleteAllChildren();
    // Type 9 starts with limit 0, which keeps links on the root's server.
    root.AddFilter(9);
}
