#pragma once

#include <string>
#include <vector>

// A node of a tree that owns its children and keeps them sorted by IsGreater. Base of the link
// records and of the filters; tree displays use only the virtual operations. The structure of
// one tree is changed by one thread at a time (the owners' rules say which).
class CTreeNode {
public:
    CTreeNode() = default;
    // Detaches the node from its parent (clearing the parent's expanded mark when it is left
    // without children), then deletes the whole subtree.
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    virtual bool IsVisible() const { return true; }
    virtual std::string GetText() const = 0;
    virtual void GetImages(int& image, int& selectedImage) const;
    virtual int GetOverlay() const { return -1; }
    virtual std::string ToText() const { return {}; }
    virtual bool FromText(const std::string& text);
    // Makes a child from the text that follows a "{", removing what it reads of it.
    virtual CTreeNode* CreateChild(std::string& text);
    // Byte-by-byte comparison of GetText as unsigned characters; equal texts give false.
    virtual bool IsGreater(const CTreeNode& other) const;

    CTreeNode* GetParent() const { return m_pParent; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CTreeNode* GetChild(int index) const;
    const std::vector<CTreeNode*>& GetChildren() const { return m_children; }
    // The display's mark that the node's children were shown.
    bool IsExpanded() const { return m_bExpanded != 0; }
    void SetExpanded(bool expanded) { m_bExpanded = expanded ? 1 : 0; }
    // Takes ownership; inserts by binary search, a child equal to others going before them.
    void AddChildSorted(CTreeNode* child);
    // Takes ownership; inserts at index, for a caller that keeps the order itself.
    void InsertChildAt(std::size_t index, CTreeNode* child);
    // Detaches the child at index and hands it to the caller (null for a bad index).
    CTreeNode* TakeChild(int index);
    void DeleteAllChildren();

    // The node's ToText, then "{" child "}" for each child in order.
    std::string ToTreeText() const;
    // Reads this node and its subtree from the front of text, consuming what it reads.
    // Returns what the last CreateChild call of this node returned (null when none).
    virtual CTreeNode* FromTreeText(std::string& text);

protected:
    // The order of IsGreater on two texts.
    static bool IsGreaterText(const std::string& a, const std::string& b);
    // Removes the node from its parent's children (what the destructor does first).
    void DetachFromParent();

    CTreeNode* m_pParent = nullptr;
    std::vector<CTreeNode*> m_children;
    int m_bExpanded = 0;
};
