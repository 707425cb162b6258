#pragma once

#include <mutex>
#include <string>

#include "engine/CTreeNode.h"
#include "settings/Settings.h"

class CLink;

// A criterion of the filter tree. A link passes the tree when some path from the root to a
// node without children passes every node on it.
//
// Threads: each node has its own lock, held while the node (with its subtree) is tested, so
// evaluations are serialised on the root. The structure changes only on the interface thread
// while no crawl runs.
class CFilter : public CTreeNode {
public:
    std::string GetText() const override { return GetDescription(); }
    void GetImages(int& image, int& selectedImage) const override;

    virtual short GetType() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetReason() const = 0;
    virtual bool Test(CLink& link) = 0;

    // True when the link passes this node and its subtree; on failure reason holds the refusal.
    bool Evaluate(CLink* link, std::string& reason);

protected:
    std::mutex m_lock;
};

// Type 0: every object passes. The root of the filter tree is one of these.
class CNoFilter : public CFilter {
public:
    short GetType() const override { return 0; }
    std::string GetDescription() const override { return "All objects"; }
    std::string GetReason() const override { return "No info."; }
    bool Test(CLink&) override { return true; }
};

// Type 6: crawl depth.
class CDepthFilter : public CFilter {
public:
    short GetType() const override { return 6; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;

    int m_nLimit = 0;
    bool m_bNoMoreThan = true;
};

// Type 9: servers away from the root; with limit 0, the root's server only.
class CServerDepthFilter : public CDepthFilter {
public:
    short GetType() const override { return 9; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;
};

// Replaces the root's children by the default tree: one "Servers from Root" filter.
void InstallDefaultFilterTree(CFilter& root);
// The filter root as the settings store keeps it. Until the full text form exists, a stored
// tree is kept as given and the default tree is used.
class CStoredFilterTree : public IStoredFilterTree {
public:
    explicit CStoredFilterTree(CFilter& root) : m_root(root) {}
    bool FromStoredText(const std::string& text) override;
    std::string ToStoredText(const CrawlSettings& settings) const override;

private:
    CFilter& m_root;
};
