// Reading the text form of a filter tree: "{", a child's entry, its children, "}".
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filters/CFilter.h"
#include "engine/filters/FilterScan.h"

namespace {

constexpr std::size_t npos = std::string::npos;

// A filter that is reading its children. Keeps the texts of its children, so that placing a
// new child costs no description of each child it is compared with (a description can be as
// long as the text it was read from).
class CReadLevel {
public:
    explicit CReadLevel(CFilter& node) : m_pNode(&node) {
        for (int i = 0; i < node.GetChildCount(); ++i) {
            m_order.push_back(m_texts.size());
            m_texts.push_back(node.GetChild(i)->GetText());
        }
    }

    CFilter& Node() const { return *m_pNode; }

    // Adds the child where AddChildSorted would, and returns its index.
    std::size_t Add(CFilter* child) {
        std::string text = child->GetText();
        std::size_t low = 0, high = m_order.size();
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            if (CTreeNode::IsGreaterText(text, m_texts[m_order[middle]]))
                low = middle + 1;
            else
                high = middle;
        }
        m_pNode->InsertChildAt(low, child);
        m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(low), m_texts.size());
        m_texts.push_back(std::move(text));
        return low;
    }

    // The child's text changed when its entry was read.
    void Update(std::size_t index) {
        m_texts[m_order[index]] = m_pNode->GetChild(static_cast<int>(index))->GetText();
    }

private:
    CFilter* m_pNode;
    std::vector<std::string> m_texts;  // in the order the children came
    std::vector<std::size_t> m_order;  // child index -> its text
};

}  // namespace

CTreeNode* CFilter::CreateChild(std::string& text) {
    std::size_t semicolon = text.find(';');
    if (semicolon == npos)
        return nullptr;
    // The type is the number before the ";" (0 when there is none).
    CFilter* child =
        CreateFilter(filterscan::LeadingInt(std::string_view(text).substr(0, semicolon))).release();
    text.erase(0, semicolon + 1);
    return child;
}

CTreeNode* CFilter::FromTreeText(std::string& text) {
    CTreeTextReport report;
    return ReadTreeText(text, report);
}

CTreeNode* CFilter::ReadTreeText(std::string& text, CTreeTextReport& report) {
    report = CTreeTextReport();
    std::size_t pos = 0;
    auto lose = [&](std::size_t at) {
        if (!report.m_bLost)
            report.m_nFirstProblem = at;
        report.m_bLost = true;
    };

    // The first ";" at or after a position: found once for every stretch of text, so a text
    // of many "{" without any ";" is not searched to its end again and again.
    std::size_t semicolon = 0;
    bool semicolonKnown = false;
    auto nextSemicolon = [&](std::size_t from) {
        if (!semicolonKnown || semicolon < from) {
            semicolon = text.find(';', from);
            semicolonKnown = true;
        }
        return semicolon;
    };

    // A node's own entry is the text before the first brace; false when it cannot be read.
    auto readEntry = [&](CFilter& node) {
        node.m_bExpanded = 0;
        std::size_t brace = text.find_first_of("{}", pos);
        std::string entry;
        if (brace != npos) {
            entry.assign(text, pos, brace - pos);
            pos = brace;
        }
        return node.FromText(entry);
    };

    m_bExpanded = 0;
    if (text.empty())
        return nullptr;
    if (!readEntry(*this)) {
        lose(0);
        text.erase(0, pos);
        return nullptr;
    }
    if (!m_pParent && pos > 0)
        lose(0);  // the tree's root writes no entry of its own

    std::vector<CReadLevel> levels;
    levels.emplace_back(*this);
    CTreeNode* last = nullptr;
    int made = 0;
    while (!levels.empty()) {
        if (pos >= text.size()) {
            // The text ends inside the braces of the filters still open.
            if (levels.size() > 1)
                lose(pos);
            break;
        }
        char c = text[pos];
        if (c == '}') {
            ++pos;
            // The tree's own root has no closing brace of its own.
            if (levels.size() == 1 && !m_pParent)
                lose(pos - 1);
            levels.pop_back();
            continue;
        }
        if (c != '{') {
            lose(pos);
            ++pos;
            continue;
        }
        if (made >= kMaxFiltersRead) {
            // The rest stays unread, for the caller to see.
            lose(pos);
            break;
        }
        std::size_t open = pos++;
        if (static_cast<int>(levels.size()) > kMaxTreeDepth) {
            // Too deep: the child is skipped with everything inside its braces.
            lose(open);
            for (int depth = 1; pos < text.size() && depth > 0; ++pos)
                depth += text[pos] == '{' ? 1 : text[pos] == '}' ? -1 : 0;
            continue;
        }

        CReadLevel& level = levels.back();
        CFilter* child = nullptr;
        std::size_t end = nextSemicolon(pos);
        if (end != npos) {
            std::string_view prefix = std::string_view(text).substr(pos, end - pos);
            std::size_t at = 0;
            int type = 0;
            if (!filterscan::ScanInt(prefix, at, type))
                lose(pos);  // no number: a "No filter" by the rules, but not what was meant
            child = CreateFilter(type).release();
            pos = end + 1;
        }
        if (levels.size() == 1)
            last = child;
        if (!child) {
            lose(open);
            continue;
        }
        ++made;
        // Added before its entry is read, so its place comes from its default description.
        level.Node().m_bExpanded = 1;
        std::size_t index = level.Add(child);
        if (pos >= text.size()) {
            lose(pos);  // nothing left for its entry: it keeps its defaults
            continue;
        }
        std::size_t entryStart = pos;
        bool read = readEntry(*child);
        level.Update(index);
        if (!read) {
            // It stays with the values it has; its closing brace, still in the text, ends
            // its parent's list.
            lose(entryStart);
            continue;
        }
        levels.emplace_back(*child);
    }
    text.erase(0, pos);
    return last;
}

bool ReplaceFilterTree(CFilter& root, const std::string& text, CTreeTextReport* report) {
    root.DeleteAllChildren();
    std::string rest = text;
    CTreeTextReport read;
    root.ReadTreeText(rest, read);
    if (!rest.empty() && !read.m_bLost) {
        read.m_bLost = true;
        read.m_nFirstProblem = text.size() - rest.size();
    }
    if (report)
        *report = read;
    return !read.m_bLost;
}

bool CStoredFilterTree::ReadStoredText(const std::string& text, std::string& leftOut) {
    leftOut.clear();
    if (text.empty()) {
        InstallDefaultFilterTree(m_root);
        return true;
    }
    CTreeTextReport report;
    if (ReplaceFilterTree(m_root, text, &report))
        return true;
    leftOut = text.substr(std::min(report.m_nFirstProblem, text.size()));
    // A tree read to nothing would let a crawl roam every server; the root's server is what
    // an empty text stands for.
    if (m_root.GetChildCount() == 0)
        InstallDefaultFilterTree(m_root);
    return false;
}

std::string CStoredFilterTree::ToStoredText(const CrawlSettings&) const {
    return m_root.ToTreeText();
}
