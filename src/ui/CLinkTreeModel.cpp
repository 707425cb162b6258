/*
 * Serves a tree of links to a Qt view from a mirror of Node objects. An invisible top node holds
 * the root link's node, model indexes carry a raw Node pointer, and a map leads from a link to its
 * node. Rebuild starts the mirror afresh, Populate and Depopulate fill and empty one node, and
 * ApplyLinkEvents appends links found later. Rows are appended at the end or removed all together,
 * so a node's stored row number stays right. Text and picture are cached per node and read again
 * once the stamp has moved on.
 */
#include "ui/CLinkTreeModel.h"

#include <mutex>
#include <unordered_set>

#include <QMimeData>

#include "common/Log.h"
#include "engine/CLink.h"
#include "ui/UiIcons.h"

CLinkTreeModel::CLinkTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_top(std::make_unique<Node>()) {
    m_top->populated = true;
}

CLinkTreeModel::~CLinkTreeModel() = default;

bool CLinkTreeModel::HasVisibleChildLocked(const CLink* link) {
    if (!link)
        return false;
    // The walk stops at the first visible child.
    for (int i = 0; i < link->GetChildCount(); ++i)
        if (link->GetChild(i)->IsVisible())
            return true;
    return false;
}

void CLinkTreeModel::SetRoot(CLink* root) {
    m_pRoot = root;
    Rebuild();
}

CLink* CLinkTreeModel::GetRoot() const {
    return m_pRoot;
}

// Empties the mirror but leaves m_pRoot set, so a later Rebuild shows the same root again. The map
// goes together with the nodes, since its values are bare pointers to them.
void CLinkTreeModel::Clear() {
    beginResetModel();
    m_top->children.clear();
    m_nodes.clear();
    endResetModel();
}

// Registers the node in m_nodes at once, while the caller gets the ownership and must store it at
// position row of the parent's children. A link may have one node at a time: a second would
// overwrite the first one's map entry.
std::unique_ptr<CLinkTreeModel::Node> CLinkTreeModel::MakeNode(CLink* link, Node* parent, int row) {
    auto node = std::make_unique<Node>();
    node->link = link;
    node->parent = parent;
    node->row = row;
    m_nodes[link] = node.get();
    return node;
}

CLinkTreeModel::Node::~Node() {
    // The mirror of a chain of pages is as deep as the chain: taken apart without recursion.
    std::vector<std::unique_ptr<Node>> doomed;
    // Children are moved to this list before their node dies, so the node's own destructor finds
    // nothing to do. For a chain A, B, C the list holds B, then C, and the call depth stays the
    // same.
    doomed.swap(children);
    while (!doomed.empty()) {
        std::unique_ptr<Node> node = std::move(doomed.back());
        doomed.pop_back();
        for (auto& child : node->children)
            doomed.push_back(std::move(child));
        node->children.clear();
    }
}

// Takes top and what is mirrored below it out of the map without deleting anything. It has to run
// before the nodes are destroyed, as it reads their links and children.
void CLinkTreeModel::Forget(Node* top) {
    std::vector<Node*> stack{top};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        for (auto& child : node->children)
            stack.push_back(child.get());
        m_nodes.erase(node->link);
    }
}

void CLinkTreeModel::Fill(Node* top, QModelIndexList* expanded, bool announce) {
    // Without recursion, for trees as deep as a chain of pages; the expanded nodes below
    // are filled in turn, down to kMaxOpenLevels levels below the top.
    std::vector<std::pair<Node*, int>> stack{{top, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        FillOne(node, announce);
        if (!expanded)
            return;
        // The top is level 0, so with a limit of 1000 the nodes of levels 0 to 999 are filled; at
        // level 999 the test 999 + 1 >= 1000 leaves the children closed.
        if (level + 1 >= kMaxOpenLevels)
            continue;
        // Pushed from last to first, so the first child is taken from the stack next. In the
        // collected list a parent comes before its descendants, while siblings stand in reverse
        // order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            Node* child = it->get();
            if (child->link->IsExpanded() && !child->populated) {
                expanded->append(IndexOfNode(child));
                stack.emplace_back(child, level + 1);
            }
        }
    }
}

void CLinkTreeModel::FillOne(Node* node, bool announce) {
    std::vector<CLink*> visible;
    std::vector<bool> below;
    {
        // Workers attach children under the field lock: one hold for the whole walk.
        std::lock_guard lock(node->link->FieldLock());
        for (int i = 0; i < node->link->GetChildCount(); ++i) {
            auto* child = static_cast<CLink*>(node->link->GetChild(i));
            if (child->IsVisible() && !m_nodes.count(child)) {
                visible.push_back(child);
                below.push_back(HasVisibleChildLocked(child));
            }
        }
    }
    // Set before the rows are announced: the view may ask canFetchMore while it handles the
    // insertion and must then hear no, or the same node would be filled twice.
    node->populated = true;
    if (!visible.empty()) {
        // The announced range is inclusive: with 3 children there and 2 new ones it runs from 3 to
        // 4. Rebuild needs no announcement, since its model reset covers the rows.
        int first = static_cast<int>(node->children.size());
        if (announce)
            beginInsertRows(IndexOfNode(node), first, first + static_cast<int>(visible.size()) - 1);
        for (std::size_t i = 0; i < visible.size(); ++i) {
            node->children.push_back(
                MakeNode(visible[i], node, static_cast<int>(node->children.size())));
            node->children.back()->hasVisible = below[i];
        }
        if (announce)
            endInsertRows();
    }
}

void CLinkTreeModel::Rebuild(QModelIndexList* expanded) {
    beginResetModel();
    m_top->children.clear();
    m_nodes.clear();
    QModelIndexList open;
    if (m_pRoot) {
        m_top->children.push_back(MakeNode(m_pRoot, m_top.get(), 0));
        Node* rootNode = m_top->children.front().get();
        {
            std::lock_guard lock(m_pRoot->FieldLock());
            rootNode->hasVisible = HasVisibleChildLocked(m_pRoot);
        }
        // The indexes are made before the reset ends; they stay valid, since rows are fixed.
        if (m_pRoot->IsExpanded()) {
            Fill(rootNode, &open, false);
            // Fill collects the open nodes below its top but not the top itself, so the root is
            // put in front of them.
            open.prepend(createIndex(0, 0, rootNode));
        }
    }
    endResetModel();
    if (expanded)
        *expanded = open;
}

void CLinkTreeModel::Populate(const QModelIndex& index) {
    Node* node = NodeAt(index);
    if (node == m_top.get() || node->populated)
        return;
    Fill(node, nullptr, true);
}

// Forgets the nodes below index, so later events for links down there find no parent in the map.
// hasVisible stays as it was, which keeps the expand button. Indexes into the removed rows point
// to deleted nodes and must not be used again.
void CLinkTreeModel::Depopulate(const QModelIndex& index) {
    Node* node = NodeAt(index);
    if (node == m_top.get() || !node->populated)
        return;
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, static_cast<int>(node->children.size()) - 1);
        for (auto& child : node->children)
            Forget(child.get());
        node->children.clear();
        endRemoveRows();
    }
    node->populated = false;
}

bool CLinkTreeModel::ApplyLinkEvents(const std::vector<CLink*>& added,
                                     const std::vector<CLink*>& changed) {
    NextStamp();
    bool layout = false;
    // Links added under one node are inserted together, in the order they came.
    std::vector<std::pair<Node*, std::vector<CLink*>>> groups;
    std::unordered_map<Node*, std::size_t> groupOf;
    std::unordered_set<const CLink*> seen;
    for (CLink* link : added) {
        // A link may have got its node before its event came, when FillOne met it in the tree, and
        // one slice may name it twice.
        if (!link || m_nodes.count(link) || !seen.insert(link).second)
            continue;
        // A link whose parent has no node waits for a later Populate. That includes the child of a
        // link added in this same slice: its parent gets a node further down, with hasVisible read
        // from the links, so the expand button is right.
        auto parent = m_nodes.find(link->GetParentLink());
        if (parent == m_nodes.end() || !link->IsVisible())
            continue;
        Node* node = parent->second;
        if (!node->hasVisible) {
            node->hasVisible = true;
            // A collapsed node on view gains its expand button.
            layout = layout || !node->populated;
        }
        if (!node->populated)
            continue;
        // A group is known by its position, since growing the vector moves the groups: with two
        // there, a third node gets number 2.
        auto [it, fresh] = groupOf.try_emplace(node, groups.size());
        if (fresh)
            groups.emplace_back(node, std::vector<CLink*>());
        groups[it->second].second.push_back(link);
    }
    for (auto& [node, links] : groups) {
        std::vector<bool> below;
        {
            std::lock_guard lock(links.front()->FieldLock());
            for (CLink* link : links)
                below.push_back(HasVisibleChildLocked(link));
        }
        int first = static_cast<int>(node->children.size());
        beginInsertRows(IndexOfNode(node), first, first + static_cast<int>(links.size()) - 1);
        for (std::size_t i = 0; i < links.size(); ++i) {
            node->children.push_back(
                MakeNode(links[i], node, static_cast<int>(node->children.size())));
            node->children.back()->hasVisible = below[i];
        }
        endInsertRows();
    }

    std::unordered_set<const CLink*> done;
    for (CLink* link : changed) {
        if (!link || !done.insert(link).second)
            continue;
        auto found = m_nodes.find(link);
        if (found == m_nodes.end())
            continue;
        QModelIndex index = IndexOfNode(found->second);
        emit dataChanged(index, index);
    }
    return layout;
}

// An invalid index stands for the invisible top. A valid one must come from this model, since its
// pointer is taken for a Node.
CLinkTreeModel::Node* CLinkTreeModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid())
        return m_top.get();
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex CLinkTreeModel::IndexOfNode(const Node* node) const {
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

CLink* CLinkTreeModel::LinkAt(const QModelIndex& index) const {
    return index.isValid() ? NodeAt(index)->link : nullptr;
}

QModelIndex CLinkTreeModel::IndexOf(const CLink* link) const {
    auto found = m_nodes.find(link);
    return found == m_nodes.end() ? QModelIndex() : IndexOfNode(found->second);
}

QModelIndex CLinkTreeModel::index(int row, int column, const QModelIndex& parent) const {
    Node* node = NodeAt(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex CLinkTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return IndexOfNode(NodeAt(child)->parent);
}

int CLinkTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(NodeAt(parent)->children.size());
}

int CLinkTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// For a node not yet filled hasVisible answers instead of the rows, so the view draws an expand
// button while rowCount is still 0.
bool CLinkTreeModel::hasChildren(const QModelIndex& parent) const {
    Node* node = NodeAt(parent);
    if (node == m_top.get() || node->populated)
        return !node->children.empty();
    return node->hasVisible;
}

bool CLinkTreeModel::canFetchMore(const QModelIndex& parent) const {
    Node* node = NodeAt(parent);
    return node != m_top.get() && !node->populated && node->hasVisible;
}

void CLinkTreeModel::fetchMore(const QModelIndex& parent) {
    Populate(parent);
}

void CLinkTreeModel::RefreshRows(const QModelIndexList& rows) const {
    std::vector<const Node*> stale;
    for (const QModelIndex& index : rows) {
        const Node* node = NodeAt(index);
        if (node != m_top.get() && node->stamp != m_nStamp)
            stale.push_back(node);
    }
    if (stale.empty())
        return;
    // Refresh locks the first row's mutex again inside this hold, so the mutex has to let the same
    // thread in twice.
    std::lock_guard lock(stale.front()->link->FieldLock());
    for (const Node* node : stale)
        Refresh(node);
}

// Fills the mutable cache of a const node. New nodes carry stamp 0 while m_nStamp starts at 1, so
// the first paint reads the link, and the text and picture of a row share that reading.
void CLinkTreeModel::Refresh(const Node* node) const {
    if (node->stamp == m_nStamp)
        return;
    // One hold for the row: the workers take this lock for every link they attach, so a
    // paint that took it once per field would queue behind them again and again.
    std::lock_guard lock(node->link->FieldLock());
    node->text = QString::fromStdString(node->link->GetText());
    node->icon = uiicons::LinkIcon(*node->link);
    node->stamp = m_nStamp;
}

QVariant CLinkTreeModel::data(const QModelIndex& index, int role) const {
    CLink* link = LinkAt(index);
    if (!link)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            Refresh(NodeAt(index));
            return NodeAt(index)->text;
        case Qt::DecorationRole:
            Refresh(NodeAt(index));
            return NodeAt(index)->icon;
        case Qt::ToolTipRole:
            return QString::fromStdString(MaskUrlPassword(link->GetUrl()));
        default:
            return {};
    }
}

Qt::ItemFlags CLinkTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CLinkTreeModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* CLinkTreeModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !LinkAt(indexes.first()))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(LinkAt(indexes.first())->GetUrl()));
    return data;
}

Qt::DropActions CLinkTreeModel::supportedDragActions() const {
    return Qt::LinkAction;
}
