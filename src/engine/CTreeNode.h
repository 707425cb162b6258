#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

class CTreeNode;

// The children of a node: one pointer while there are none (most links of a crawl are leaves),
// then one block with the count, the room and the pointers: exact while short, then grown by
// halves.
class CChildArray {
public:
    CChildArray() = default;
    ~CChildArray();
    CChildArray(const CChildArray&) = delete;
    CChildArray& operator=(const CChildArray&) = delete;

    std::size_t size() const { return m_p ? m_p->size : 0; }
    bool empty() const { return size() == 0; }
    CTreeNode* operator[](std::size_t index) const { return Items()[index]; }
    CTreeNode* const* begin() const { return Items(); }
    CTreeNode* const* end() const { return Items() + size(); }
    std::reverse_iterator<CTreeNode* const*> rbegin() const {
        return std::reverse_iterator<CTreeNode* const*>(end());
    }
    std::reverse_iterator<CTreeNode* const*> rend() const {
        return std::reverse_iterator<CTreeNode* const*>(begin());
    }
    void InsertAt(std::size_t index, CTreeNode* node);
    void EraseAt(std::size_t index);
    void swap(CChildArray& other) noexcept {
        Block* p = m_p;
        m_p = other.m_p;
        other.m_p = p;
    }

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t room;
    };
    CTreeNode** Items() const {
        return m_p ? reinterpret_cast<CTreeNode**>(reinterpret_cast<char*>(m_p) + sizeof(Block))
                   : nullptr;
    }
    Block* m_p = nullptr;
};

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
    const CChildArray& GetChildren() const { return m_children; }
    // The display's mark that the node's children were shown.
    bool IsExpanded() const { return m_bExpanded; }
    void SetExpanded(bool expanded) { m_bExpanded = expanded; }
    // Takes ownership; inserts by binary search, a child equal to others going before them.
    void AddChildSorted(CTreeNode* child);
    // The same for a caller that knows the order better: isGreater(node) tells whether child
    // sorts after node.
    template <class IsGreaterThan>
    void AddChildSortedBy(CTreeNode* child, IsGreaterThan isGreater) {
        // Binary search for the first position whose child is not smaller; a child equal to
        // others goes before them. The first probe is the middle child, as the halving below
        // would pick.
        std::size_t low = 0, high = m_children.size();
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            if (isGreater(*m_children[middle]))
                low = middle + 1;
            else
                high = middle;
        }
        InsertChildAt(low, child);
    }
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

    // The order of IsGreater on two texts: byte by byte as unsigned characters, a longer text
    // after its prefix.
    static bool IsGreaterText(const std::string& a, const std::string& b);

protected:
    // Removes the node from its parent's children (what the destructor does first).
    void DetachFromParent();

    CTreeNode* m_pParent = nullptr;
    CChildArray m_children;
    bool m_bExpanded = false;
};
