/*
 * Keeps trees of nodes that own their children, held as raw pointers in one reallocated block per
 * node. Adding a child finds its place by binary search and sets its parent pointer, which
 * detaching later follows back to the array. The array frees only its block; deleting the nodes is
 * left to the tree node that owns them. The text form nests each child in braces, and reading it
 * back rebuilds the tree through the virtual calls.
 */
#include "engine/CTreeNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

CChildArray::~CChildArray() {
    std::free(m_p);
}

void CChildArray::InsertAt(std::size_t index, CTreeNode* node) {
    const std::size_t count = size();
    // A full list of 4 gets room for 6, then 9, then 13; a shorter one gains a single place.
    if (!m_p || m_p->size == m_p->room) {
        // Most pages of a big crawl are first to find only one or two links: their lists
        // start exact, a step of the allocator below a list of four.
        const std::size_t room = count < 4 ? count + 1 : count + count / 2;
        // When this fails, m_p still owns the old block, so the list is unchanged as the exception
        // leaves.
        void* grown = std::realloc(m_p, sizeof(Block) + room * sizeof(CTreeNode*));
        if (!grown)
            throw std::bad_alloc();
        m_p = static_cast<Block*>(grown);
        m_p->size = static_cast<std::uint32_t>(count);
        m_p->room = static_cast<std::uint32_t>(room);
    }
    // Fetched only after the growth, which may have moved the block.
    CTreeNode** items = Items();
    std::memmove(items + index + 1, items + index, (count - index) * sizeof(CTreeNode*));
    items[index] = node;
    ++m_p->size;
}

void CChildArray::EraseAt(std::size_t index) {
    CTreeNode** items = Items();
    std::memmove(items + index, items + index + 1, (size() - index - 1) * sizeof(CTreeNode*));
    --m_p->size;
}

CTreeNode::~CTreeNode() {
    DetachFromParent();
    DeleteAllChildren();
}

void CTreeNode::DetachFromParent() {
    if (m_pParent) {
        CChildArray& siblings = m_pParent->m_children;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.EraseAt(static_cast<std::size_t>(it - siblings.begin()));
        if (siblings.empty())
            m_pParent->m_bExpanded = false;
        m_pParent = nullptr;
    }
}

void CTreeNode::GetImages(int& image, int& selectedImage) const {
    image = 0;
    selectedImage = 0;
}

bool CTreeNode::FromText(const std::string&) {
    return false;
}

CTreeNode* CTreeNode::CreateChild(std::string&) {
    return nullptr;
}

bool CTreeNode::IsGreater(const CTreeNode& other) const {
    return IsGreaterText(GetText(), other.GetText());
}

bool CTreeNode::IsGreaterText(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c > 0;
    // For "abc" against "ab" the 2 shared bytes are equal, so the length decides and "abc" is
    // greater.
    return a.size() > b.size();
}

CTreeNode* CTreeNode::GetChild(int index) const {
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

void CTreeNode::AddChildSorted(CTreeNode* child) {
    AddChildSortedBy(child, [child](const CTreeNode& node) { return child->IsGreater(node); });
}

void CTreeNode::InsertChildAt(std::size_t index, CTreeNode* child) {
    // An index past the end appends.
    m_children.InsertAt(std::min(index, m_children.size()), child);
    child->m_pParent = this;
}

CTreeNode* CTreeNode::TakeChild(int index) {
    CTreeNode* child = GetChild(index);
    if (child)
        child->DetachFromParent();
    return child;
}

void CTreeNode::DeleteAllChildren() {
    // Taken out of the array first: detaching one by one would search the array each time.
    CChildArray children;
    children.swap(m_children);
    if (!children.empty())
        m_bExpanded = false;
    // Each node is emptied before it is deleted, its children waiting on a stack of our own: a
    // chain of 100,000 pages would otherwise recurse once per level and exhaust the thread's.
    std::vector<CTreeNode*> doomed(children.begin(), children.end());
    while (!doomed.empty()) {
        CTreeNode* node = doomed.back();
        doomed.pop_back();
        CChildArray below;
        below.swap(node->m_children);
        doomed.insert(doomed.end(), below.begin(), below.end());
        for (CTreeNode* child : below)
            child->m_pParent = nullptr;
        // With its parent pointer cleared and its children taken, the node's destructor finds
        // nothing to detach or delete, so it does not recurse.
        node->m_pParent = nullptr;
        delete node;
    }
}

std::string CTreeNode::ToTreeText() const {
    std::string text = ToText();
    for (const CTreeNode* child : m_children) {
        text += '{';
        text += child->ToTreeText();
        text += '}';
    }
    return text;
}

CTreeNode* CTreeNode::FromTreeText(std::string& text) {
    m_bExpanded = false;
    if (text.empty())
        return nullptr;

    std::size_t brace = text.find_first_of("{}");
    std::string head;
    if (brace != std::string::npos) {
        head = text.substr(0, brace);
        text.erase(0, brace);
    }
    // The base FromText refuses, so a class that does not override it reads no children here.
    if (!FromText(head))
        return nullptr;

    CTreeNode* last = nullptr;
    while (!text.empty()) {
        char c = text.front();
        // This brace closes the current node. In "a{b}{c}" the call for b consumes "b}" and leaves
        // "{c}" to the loop of a.
        if (c == '}') {
            text.erase(0, 1);
            break;
        }
        if (c != '{') {
            text.erase(0, 1);
            continue;
        }
        text.erase(0, 1);
        last = CreateChild(text);
        if (last) {
            m_bExpanded = true;
            // Sorted by what CreateChild gave it: the child's own text is read afterwards, and
            // nothing here moves it then.
            AddChildSorted(last);
            last->FromTreeText(text);
        }
    }
    return last;
}
