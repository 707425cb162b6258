/*
 * Shows the filter tree below m_root and lets the user add, change, delete, copy and paste filters
 * in it. Commands come from the button, from keys caught by the event filter, or from outside
 * through the public methods. Those that change the tree first ask IsLocked, then change the
 * filters themselves, then call Refresh, which rebuilds the items and tells the change handler.
 * The items point into the filter tree, so they must be gone before a filter they show is
 * destroyed.
 */
#include "ui/CFilterBar.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/FilterDialogs.h"
#include "ui/UiIcons.h"
#include "ui/UiUtil.h"

namespace {

// Read in the constructor and written in the destructor. The value is the type's displayed name,
// not its number.
constexpr const char* kLastFilterType = "Last filter type";

// The Enter key of the number pad arrives with KeypadModifier set, so that flag is masked out.
// With Ctrl, Shift or Alt held the key does not count as Enter.
bool IsEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

CFilterBar::CFilterBar(CFilter& root, QWidget* parent)
    : QDockWidget(tr("Filter"), parent), m_root(root) {
    setObjectName("Filter");
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* body = new QWidget(this);
    body->setObjectName("FilterBarBody");
    m_pAdd = new QPushButton(tr("&Add Filter:"), body);
    m_pAdd->setObjectName("ctl114");
    m_pAdd->setDefault(true);
    m_pTypes = new QComboBox(body);
    m_pTypes->setObjectName("ctl129");
    m_pTree = new CNodeTreeCtrl(body);
    m_pTree->setObjectName("FilterTree");
    m_pTree->setProperty("sitegarnerHelpId", 113);
    m_pTree->SetImages(uiicons::FilterImages());
    // The cast holds because Reload fills the tree from m_root, a filter.
    m_pTree->SetTipText([](const CTreeNode& node) {
        return ToQ(static_cast<const CFilter&>(node).GetFullDescription());
    });

    // The button, as high as the list of types, then the list to the right edge; the tree
    // 4 pixels below fills the rest.
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(m_pAdd);
    top->addWidget(m_pTypes, 1);
    layout->addLayout(top);
    layout->addWidget(m_pTree, 1);
    m_pAdd->setFixedHeight(m_pTypes->sizeHint().height());
    setWidget(body);
    // The layout pointer stays good for as long as the dock does: the layout belongs to body,
    // which the dock owns.
    connect(this, &QDockWidget::topLevelChanged, this, [layout](bool floating) {
        int margin = floating ? 2 : 0;
        layout->setContentsMargins(margin, margin, margin, margin);
    });

    // The types sorted by name, each carrying its number.
    std::vector<std::pair<QString, int>> types;
    // The number travels as item data, because after sorting an entry's position says nothing
    // about its type. Add reads it back from there.
    for (int type = 0; type <= 10; ++type)
        types.emplace_back(ToQ(GetFilterTypeName(type)), type);
    // Stable, so types whose names differ only in case keep the order of their numbers.
    std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, type] : types)
        m_pTypes->addItem(name, type);
    QString last = ToQ(store::GetString("General", kLastFilterType).value_or(std::string()));
    // A stored name that matches no entry exactly gives -1, and the first entry is chosen instead.
    int chosen = m_pTypes->findText(last, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    m_pTypes->setCurrentIndex(chosen >= 0 ? chosen : 0);

    connect(m_pAdd, &QPushButton::clicked, this, &CFilterBar::Add);
    m_pTree->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Key events go to whichever child has the focus, and the tree's mouse events to its viewport,
    // so each of them needs the filter.
    for (QObject* watched :
         std::initializer_list<QObject*>{body, m_pAdd, m_pTypes, m_pTree, m_pTree->viewport()})
        watched->installEventFilter(this);
    Reload();
}

// The combo box can still be read here: child widgets are destroyed later, by the base class.
CFilterBar::~CFilterBar() {
    if (m_pTypes->currentIndex() >= 0)
        WriteGeneralString(kLastFilterType, FromQ(m_pTypes->currentText()));
}

// Old items go first, since they point to nodes that may have changed. Item pointers taken before
// this call are no longer valid after it.
void CFilterBar::Reload() {
    m_pTree->DeleteAllItems();
    m_root.SetExpanded(true);
    m_pTree->InsertNode(&m_root);
}

void CFilterBar::DropItems() {
    m_pTree->DeleteAllItems();
}

// The items are rebuilt before the handler runs, so the handler finds the bar in step with the
// filter tree.
void CFilterBar::Refresh() {
    Reload();
    if (m_changed)
        m_changed();
}

void CFilterBar::SetEditable(bool editable) {
    m_bEditable = editable;
    m_pTree->setEnabled(editable);
    m_pAdd->setEnabled(editable);
}

// Two sources: the flag the frame sets, and the busy check asked at this moment, which also covers
// a crawl that began before SetEditable was called. With no check set the flag alone decides. Copy
// does not ask, as it changes nothing.
bool CFilterBar::IsLocked() const {
    return !m_bEditable || (m_busy && m_busy());
}

CFilter* CFilterBar::GetSelectedFilter() const {
    return static_cast<CFilter*>(m_pTree->GetSelectedNode());
}

void CFilterBar::Add() {
    if (IsLocked())
        return;
    int index = m_pTypes->currentIndex();
    if (index < 0)
        return;
    int type = m_pTypes->itemData(index).toInt();
    // With nothing selected the new filter goes below the root. PasteText differs: it needs a
    // selected target.
    CFilter* parent = GetSelectedFilter();
    if (!parent)
        parent = &m_root;
    CFilterConfigurator configurator(this);
    parent->AddFilter(type, &configurator);
    parent->SetExpanded(true);
    Refresh();
}

void CFilterBar::Modify() {
    if (IsLocked())
        return;
    CFilter* filter = GetSelectedFilter();
    if (!filter)
        return;
    CFilterConfigurator configurator(this);
    // When Configure returns false there is nothing to show, so the rebuild and the change handler
    // are skipped.
    if (filter->Configure(configurator))
        Refresh();
}

void CFilterBar::Delete() {
    if (IsLocked())
        return;
    CFilter* filter = GetSelectedFilter();
    // The root is only referenced by the bar, not owned, and must outlive it.
    if (!filter || filter == &m_root)
        return;
    // The item goes before the filter: deleting it takes it and its child items out of the tree
    // while the nodes they point to still exist.
    delete m_pTree->FindItem(filter);
    // The subtree goes with it.
    delete filter;
    m_pTree->viewport()->update();
    Refresh();
}

void CFilterBar::Copy() {
    CFilter* filter = GetSelectedFilter();
    if (!filter)
        return;
    QApplication::clipboard()->setText(ToQ(filter->ToTreeText()));
}

void CFilterBar::Paste() {
    if (IsLocked())
        return;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return;
    PasteText(FromQ(mime->text()));
}

bool CFilterBar::PasteText(const std::string& text) {
    if (IsLocked())
        return false;
    CFilter* target = GetSelectedFilter();
    if (!target || text.empty())
        return false;
    // Read into a root of its own first, so that the target's own entry is never read from
    // the text: a filter's text starts with its type, which the target would take for its
    // parameters. A root's text (it has no entry of its own) gives its children.
    CNoFilter pasted;
    // A filter's bare text is wrapped in braces, so that it reads as the one child of a root; text
    // that already starts with a brace is taken as a root's. Thus "x" becomes "{x}" and "{x}"
    // stays as it is.
    std::string tree = text.front() == '{' ? text : "{" + text + "}";
    ReplaceFilterTree(pasted, tree);
    // Text that yields no filter ends here, before the target has been touched.
    if (pasted.GetChildCount() == 0)
        return false;
    // Each TakeChild shortens the list, so index 0 is the next child until none is left. Counting
    // an index upwards would skip every second one.
    while (pasted.GetChildCount() > 0)
        target->AddChildSorted(pasted.TakeChild(0));
    target->SetExpanded(true);
    Refresh();
    return true;
}

// With run false it only tells whether the key is the bar's; with run true it also carries out the
// command. eventFilter asks both ways for one key press, so the two answers must agree. A key of
// the bar is taken even if its command then does nothing.
bool CFilterBar::HandleKey(QKeyEvent* key, bool run) {
    // Ctrl and Shift must be held alone: Ctrl+Shift+V is not a paste. For plain keys the number
    // pad's flag is ignored, so its Del key works as well.
    bool ctrl = key->modifiers() == Qt::ControlModifier;
    bool shift = key->modifiers() == Qt::ShiftModifier;
    bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (IsEnter(*key)) {
        if (run) {
            if (m_pTree->hasFocus())
                Modify();
            else
                Add();
        }
        return true;
    }
    if (key->key() == Qt::Key_Delete && plain) {
        if (run)
            Delete();
        return true;
    }
    if ((ctrl && key->key() == Qt::Key_C) || (ctrl && key->key() == Qt::Key_Insert)) {
        if (run)
            Copy();
        return true;
    }
    if ((ctrl && key->key() == Qt::Key_V) || (shift && key->key() == Qt::Key_Insert)) {
        if (run)
            Paste();
        return true;
    }
    return false;
}

bool CFilterBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The bar's keys come to it before any shortcut of the window.
            if (HandleKey(static_cast<QKeyEvent*>(event), false)) {
                // An accepted override makes Qt deliver the key as an ordinary key press, which
                // the next case then runs.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (HandleKey(static_cast<QKeyEvent*>(event), true))
                return true;
            break;
        case QEvent::ContextMenu:
            if (watched == m_pTree || watched == m_pTree->viewport()) {
                auto* menu = static_cast<QContextMenuEvent*>(event);
                if (menu->reason() == QContextMenuEvent::Mouse) {
                    // The item under the mouse becomes the selected one first.
                    QPoint at = m_pTree->viewport()->mapFromGlobal(menu->globalPos());
                    if (QTreeWidgetItem* item = m_pTree->itemAt(at))
                        m_pTree->setCurrentItem(item);
                    ShowMenu(menu->globalPos());
                } else {
                    // Opened from the keyboard, the menu has no meaningful mouse position, so it
                    // appears near the bar's top left corner and the selection stays.
                    ShowMenu(mapToGlobal(QPoint(5, 5)));
                }
                // Consumed, or the event would travel up to contextMenuEvent and the menu would be
                // shown twice.
                return true;
            }
            break;
        default:
            break;
    }
    return QDockWidget::eventFilter(watched, event);
}

// Reached by requests from parts of the bar other than the tree; these leave the selection as it
// is.
void CFilterBar::contextMenuEvent(QContextMenuEvent* event) {
    ShowMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5))
                                                            : event->globalPos());
}

void CFilterBar::ShowMenu(const QPoint& global) {
    if (m_menu)
        m_menu(global);
}
