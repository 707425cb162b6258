#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>

class CLink;

// The link tree as a Qt model, through the node operations of the links (text, picture,
// overlay, visibility). The model keeps its own mirror of the tree: a node's children are
// inserted when it is expanded (only the visible ones) and removed when it is collapsed, and
// links found later are appended under the nodes that show children. So a crawl of many links
// costs the model only what is on view, and its rows never change behind the view's back
// while workers grow the link tree.
//
// Threads: interface thread only. Walking a link's children takes the links' field lock for
// the walk alone.
class CLinkTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit CLinkTreeModel(QObject* parent = nullptr);
    ~CLinkTreeModel() override;

    // Shows root (none: an empty model) and, below it, what the links mark as expanded.
    void SetRoot(CLink* root);
    CLink* GetRoot() const;
    // Rebuilds the mirror from the root; indexes of expanded links are put into expanded.
    // Links marked expanded are opened again down to kMaxOpenLevels levels: the view lays out
    // open rows by recursion, one call per open level (a chain of 100,000 opened pages would
    // exhaust the stack); deeper ones show closed, their marks kept.
    void Rebuild(QModelIndexList* expanded = nullptr);
    static constexpr int kMaxOpenLevels = 1000;
    void Clear();

    // The update events of a slice: links added and changed. Inserts rows for added links
    // under nodes that show their children and reports the changed rows. Returns whether a
    // node on view gained its first children (the view must lay out its expand buttons).
    bool ApplyLinkEvents(const std::vector<CLink*>& added, const std::vector<CLink*>& changed);

    // Inserts the visible children of the link at index (expansion) or removes them again.
    void Populate(const QModelIndex& index);
    void Depopulate(const QModelIndex& index);

    // Texts and pictures on view are read from the links at most once per stamp, under one
    // hold of the field lock per row; a new stamp (after events, after a command) reads again.
    void NextStamp() { ++m_nStamp; }
    // Reads the rows about to be painted in one hold of the lock.
    void RefreshRows(const QModelIndexList& rows) const;

    CLink* LinkAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const CLink* link) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Node {
        Node() = default;
        ~Node();
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        CLink* link = nullptr;
        Node* parent = nullptr;
        int row = 0;
        bool populated = false;
        std::vector<std::unique_ptr<Node>> children;
        // Whether the link has a visible child, known without the lock: read when the node is
        // made and kept up by the events (children are not taken away during a crawl).
        bool hasVisible = false;
        mutable unsigned stamp = 0;
        mutable QString text;
        mutable QIcon icon;
    };

    Node* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    std::unique_ptr<Node> MakeNode(CLink* link, Node* parent, int row);
    void Forget(Node* node);
    // Mirrors the visible children of node; with expanded, goes on below the children that
    // the links mark expanded and collects their indexes.
    void Fill(Node* node, QModelIndexList* expanded, bool announce);
    // Mirrors the visible children of one node.
    void FillOne(Node* node, bool announce);
    // With the field lock held.
    static bool HasVisibleChildLocked(const CLink* link);
    void Refresh(const Node* node) const;

    std::unique_ptr<Node> m_top;  // holds the root link's node as its only child
    CLink* m_pRoot = nullptr;
    std::unordered_map<const CLink*, Node*> m_nodes;
    unsigned m_nStamp = 1;
};
