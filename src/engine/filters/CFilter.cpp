#include "engine/filters/CFilter.h"

#include "common/StrUtil.h"
#include "engine/CLink.h"

void CFilter::GetImages(int& image, int& selectedImage) const {
    image = 0;
    selectedImage = 1;
}

bool CFilter::Evaluate(CLink* link, std::string& reason) {
    std::lock_guard lock(m_lock);
    if (!link)
        return true;
    if (!Test(*link)) {
        reason = "Filtered: " + GetReason();
        return false;
    }
    if (m_children.empty())
        return true;
    for (CTreeNode* child : m_children)
        if (static_cast<CFilter*>(child)->Evaluate(link, reason))
            return true;
    return false;
}

std::string CDepthFilter::GetDescription() const {
    if (m_nLimit != 0)
        return StrFormat("Links at a depth %s than %d", m_bNoMoreThan ? "less" : "greater",
                         m_nLimit);
    return StrFormat("Links %sthe root page", m_bNoMoreThan ? "" : "not ");
}

std::string CDepthFilter::GetReason() const {
    return m_bNoMoreThan ? "Too deep." : "Not deep enough.";
}

bool CDepthFilter::Test(CLink& link) {
    if (m_nLimit != 0)
        return m_bNoMoreThan ? link.GetDepth() < m_nLimit : link.GetDepth() > m_nLimit;
    return m_bNoMoreThan ? link.GetDepth() == 1 : link.GetDepth() != 1;
}

std::string CServerDepthFilter::GetDescription() const {
    if (m_nLimit == 0)
        return "Links on this server";
    return StrFormat(m_bNoMoreThan ? "Objects no more than %d servers 'away' from the root"
                                   : "Objects at least %d servers 'away' from the root",
                     m_nLimit);
}

std::string CServerDepthFilter::GetReason() const {
    return "Server depth.";
}

bool CServerDepthFilter::Test(CLink& link) {
    if (m_nLimit == 0) {
        return EqualsNoCase(link.GetHost(), link.GetRootLink()->GetHost());
    }
    int depth = link.GetServerDepth();
    return m_bNoMoreThan ? depth <= m_nLimit : depth >= m_nLimit;
}

void InstallDefaultFilterTree(CFilter& root) {
    root.DeleteAllChildren();
    root.AddChildSorted(new CServerDepthFilter);
}

bool CStoredFilterTree::FromStoredText(const std::string&) {
    InstallDefaultFilterTree(m_root);
    return true;
}

std::string CStoredFilterTree::ToStoredText(const CrawlSettings& settings) const {
    return settings.m_strLastFilter;
}
