/*
 * Exercises CTreeNode through a small named subclass: sorted insertion, lookup by index, deletion
 * and the brace text form. Nodes are made with new and handed to a parent by AddChildSorted; after
 * that, deleting the parent or the node itself frees them, so a test frees by hand just the nodes
 * whose removal it studies. The roots live on the stack and take what is left below them at the
 * end of the test. A shared count of destructor runs shows how many nodes a deletion took.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CTreeNode.h"

namespace {

// Raised by every CNamedNode that dies, the roots of earlier tests included, so a test that
// compares it has to set it to 0 first.
int g_nDeleted = 0;

// A node whose text is its name; it reads any head and makes a child for any text, named by
// the head that follows, so a tree can be read back from its text form.
class CNamedNode : public CTreeNode {
public:
    explicit CNamedNode(std::string name = {}) : m_strName(std::move(name)) {}
    ~CNamedNode() override { ++g_nDeleted; }
    std::string GetText() const override { return m_strName; }
    std::string ToText() const override { return m_strName; }
    bool FromText(const std::string& text) override {
        m_strName = text;
        return true;
    }
    CTreeNode* CreateChild(std::string& text) override {
        // The name ends at the first brace: "b{c}}{d}" gives "b". With no brace, find_first_of
        // returns npos and substr takes the whole text. The text itself is left unconsumed here.
        return new CNamedNode(text.substr(0, text.find_first_of("{}")));
    }
    std::string m_strName;
};

std::vector<std::string> ChildNames(const CTreeNode& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.GetChildCount(); ++i)
        names.push_back(node.GetChild(i)->GetText());
    return names;
}

TEST(TreeNode, ChildrenStaySortedByUnsignedBytes) {
    CNamedNode root("root");
    // The two escaped bytes are one UTF-8 letter. As signed chars they would be negative and sort
    // before "a". The empty name comes first, and "m" precedes "mm" because a prefix sorts before
    // a longer text.
    for (const char* name : {"m", "b", "z", "a", "\xC3\xA9", "mm", "", "c"})
        root.AddChildSorted(new CNamedNode(name));
    // Bytes above 0x7F sort after ASCII: the comparison is unsigned.
    std::vector<std::string> expected = {"", "a", "b", "c", "m", "mm", "z", "\xC3\xA9"};
    EXPECT_EQ(ChildNames(root), expected);
    for (int i = 0; i < root.GetChildCount(); ++i)
        EXPECT_EQ(root.GetChild(i)->GetParent(), &root);
}

TEST(TreeNode, EqualTextGoesBeforeExistingChildren) {
    CNamedNode root("root");
    auto* first = new CNamedNode("same");
    auto* second = new CNamedNode("same");
    root.AddChildSorted(new CNamedNode("a"));
    root.AddChildSorted(first);
    root.AddChildSorted(new CNamedNode("z"));
    // Before this call the order is a, first, z; the equal text goes in at index 1 and pushes
    // first to index 2.
    root.AddChildSorted(second);
    ASSERT_EQ(root.GetChildCount(), 4);
    EXPECT_EQ(root.GetChild(1), second);
    EXPECT_EQ(root.GetChild(2), first);
}

TEST(TreeNode, ManyChildrenInReverseOrderEndSorted) {
    CNamedNode root("root");
    for (int i = 2000; i > 0; --i) {
        char name[16];
        // Padding to six digits makes text order match number order: "000002" sorts before
        // "000010", while "2" would sort after "10". Counting down puts each new node in front of
        // all the others.
        std::snprintf(name, sizeof name, "%06d", i);
        root.AddChildSorted(new CNamedNode(name));
    }
    for (int i = 1; i < root.GetChildCount(); ++i)
        ASSERT_LT(root.GetChild(i - 1)->GetText(), root.GetChild(i)->GetText()) << i;
}

TEST(TreeNode, GetChildOutOfRangeIsNull) {
    CNamedNode root("root");
    root.AddChildSorted(new CNamedNode("a"));
    EXPECT_NE(root.GetChild(0), nullptr);
    EXPECT_EQ(root.GetChild(1), nullptr);
    EXPECT_EQ(root.GetChild(-1), nullptr);
}

TEST(TreeNode, DeletingANodeDetachesItAndItsSubtree) {
    g_nDeleted = 0;
    CNamedNode root("root");
    auto* a = new CNamedNode("a");
    auto* b = new CNamedNode("b");
    root.AddChildSorted(a);
    root.AddChildSorted(b);
    a->AddChildSorted(new CNamedNode("a1"));
    a->AddChildSorted(new CNamedNode("a2"));
    root.SetExpanded(true);
    a->SetExpanded(true);

    // Takes a1 and a2 along, hence 3 destructor runs. The node must also leave the root's list, or
    // the root would later delete it a second time.
    delete a;
    EXPECT_EQ(g_nDeleted, 3);
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"b"});
    EXPECT_TRUE(root.IsExpanded()) << "the parent still has a child";

    delete b;
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_FALSE(root.IsExpanded()) << "a parent left without children is no longer expanded";
}

TEST(TreeNode, DeleteAllChildrenDeletesEveryDescendant) {
    g_nDeleted = 0;
    CNamedNode root("root");
    auto* a = new CNamedNode("a");
    root.AddChildSorted(a);
    a->AddChildSorted(new CNamedNode("a1"));
    root.AddChildSorted(new CNamedNode("b"));
    root.SetExpanded(true);
    root.DeleteAllChildren();
    EXPECT_EQ(g_nDeleted, 3);
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_FALSE(root.IsExpanded());
}

TEST(TreeNode, TreeTextRoundTrip) {
    CNamedNode root;
    // The head "a" belongs to the root itself; each brace pair after it is a child, so b holds c,
    // and d stands beside b.
    std::string text = "a{b{c}}{d}";
    CTreeNode* last = root.FromTreeText(text);
    EXPECT_TRUE(text.empty()) << "everything read: " << text;
    EXPECT_EQ(root.GetText(), "a");
    ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(ChildNames(*root.GetChild(0)), std::vector<std::string>{"c"});
    EXPECT_TRUE(root.IsExpanded());
    EXPECT_FALSE(root.GetChild(1)->IsExpanded());
    EXPECT_EQ(last, root.GetChild(1)) << "the last child made by this node";
    EXPECT_EQ(root.ToTreeText(), "a{b{c}}{d}");
}

TEST(TreeNode, TreeTextStopsAtTheNodesClosingBrace) {
    CNamedNode root;
    // The first closing brace ends b, the second ends the root's own level and is consumed too,
    // which leaves "rest" to the caller.
    std::string text = "a{b}}rest";
    root.FromTreeText(text);
    EXPECT_EQ(text, "rest");
    EXPECT_EQ(root.ToTreeText(), "a{b}");
}

TEST(TreeNode, TreeTextOfTheBaseClassCreatesNothing) {
    struct CPlain : CTreeNode {
        std::string GetText() const override { return "x"; }
    } plain;
    std::string text = "x{y}";
    EXPECT_EQ(plain.FromTreeText(text), nullptr) << "the base FromText refuses every head";
    std::string empty;
    EXPECT_EQ(plain.FromTreeText(empty), nullptr);
}

}  // namespace
