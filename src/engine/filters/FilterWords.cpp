/*
 * Turns option words into the text of a filter tree, and checks, describes and explains such
 * trees. BuildFilterTreeText reads the base tree, makes a condition of the options that call for
 * one, nests the conditions above the base with Compose and reads the result back. A link passes a
 * tree when it passes each filter on some path from the root to a leaf, so nesting means "and" and
 * siblings mean "or"; the refuse-all check and the explanation follow the same rule. No state is
 * kept between calls, but CheckFilterTree edits the tree it is given.
 */
#include "engine/filters/FilterWords.h"

#include <functional>

#include "common/StrUtil.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"

namespace {

std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        // The comma depends on the text so far, not on the position: an empty word at the front
        // leaves no comma, while "a" followed by an empty word gives "a,".
        if (!text.empty())
            text += ',';
        text += word;
    }
    return text;
}

// One alternative of a condition: a chain of filter entries, each below the one before.
using Chain = std::vector<std::string>;
// One condition: alternatives, one of which must pass.
using Condition = std::vector<Chain>;

// The base's own filters under every path of the conditions from index on.
std::string Compose(const std::vector<Condition>& conditions, std::size_t index,
                    const std::string& base) {
    // Past the last condition only the base is left, so it ends up innermost, and condition 0
    // becomes the outermost level.
    if (index == conditions.size())
        return base;
    const std::string inner = Compose(conditions, index + 1, base);
    std::string text;
    for (const Chain& chain : conditions[index]) {
        // Each entry opens inside the one before it, and all are closed together after the inner
        // text. Alternatives {A} and {B, C} over an inner text X give "{AX}{B{CX}}": the inner
        // text is repeated once for each alternative.
        for (const std::string& entry : chain)
            text += "{" + entry;
        text += inner;
        text.append(chain.size(), '}');
    }
    return text;
}

// The filter's children moved up in its place; for every "Servers from Root" filter below node.
void LeaveOutServerFilters(CFilter& node) {
    for (int i = 0; i < node.GetChildCount();) {
        CFilter* child = node.GetChildFilter(i);
        if (child->GetType() != 9) {
            LeaveOutServerFilters(*child);
            ++i;
            continue;
        }
        // The filter taken out is owned here and deleted at the end of this pass, so its children
        // must be moved to node first. Index 0 is right each time because the rest move up.
        std::unique_ptr<CTreeNode> taken(node.TakeChild(i));
        while (taken->GetChildCount() > 0)
            node.AddChildSorted(taken->TakeChild(0));
        // The moved children are looked at again where they now stand.
    }
}

// Braces open and close filters in the tree text, so one inside a word would change the nesting of
// the composed tree.
bool HasBrace(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (word.find_first_of("{}") != std::string::npos)
            return true;
    return false;
}

// Whether the filter alone refuses every link but the root as soon as the link is found.
bool RefusesEveryNewLink(const CFilter& filter) {
    switch (filter.GetType()) {
        case 1: {
            // The length is 0 until the answer's headers: "larger than" refuses at once.
            const auto& size = static_cast<const CObjectSizeFilter&>(filter);
            // With a length of 0, "smaller than 0" fails just as "larger than" does.
            return !size.m_bSmaller || size.m_nLimit == 0;
        }
        case 5: {
            const auto& url = static_cast<const CUrlFilter&>(filter);
            // One of the words must occur, and an empty list has none that could. An excluding
            // filter with no words is the opposite case and lets links pass.
            return !url.m_bExclude && url.m_words.empty();
        }
        case 6: {
            // Every link but the root is at a depth of 1 or more.
            const auto& depth = static_cast<const CDepthFilter&>(filter);
            // The limit itself is already too deep: "no more than 1" leaves only depth 0, the
            // root. A limit of 0 means no limit and so refuses nothing.
            return depth.m_nLimit != 0 && depth.m_bNoMoreThan && depth.m_nLimit <= 1;
        }
        case 7:
            return static_cast<const CDownloadTimeFilter&>(filter).m_nSeconds < 0;
        case 8: {
            const auto& extensions = static_cast<const CUrlFilter&>(filter);
            if (extensions.m_bExclude || extensions.m_words.empty())
                return false;
            for (const std::string& word : extensions.m_words)
                if (!word.empty())
                    return false;
            return true;  // only empty words: no extension equals one
        }
        case 9: {
            const auto& servers = static_cast<const CServerDepthFilter&>(filter);
            return servers.m_nLimit < 0 && servers.m_bNoMoreThan;
        }
        default:
            return false;
    }
}

// A filter shuts its whole branch when it refuses alone or when each of its children does; one
// open child is enough to keep the branch open. Filters are judged one by one, so ".gif" above
// ".png" gives false, and false is no proof that some link passes.
bool SubtreeRefusesEveryLink(const CFilter& filter) {
    if (RefusesEveryNewLink(filter))
        return true;
    if (filter.GetChildCount() == 0)
        return false;
    for (int i = 0; i < filter.GetChildCount(); ++i)
        if (!SubtreeRefusesEveryLink(*filter.GetChildFilter(i)))
            return false;
    return true;
}

}  // namespace

bool CFilterWords::IsEmpty() const {
    // A level of 0 counts as given here, although BuildFilterTreeText adds no condition for it.
    return m_nLevel < 0 && m_accept.empty() && m_reject.empty() && m_include.empty() &&
           m_exclude.empty() && !m_bNoParent && !m_bSpanHosts && m_domains.empty();
}

std::vector<std::string> SplitWordList(const std::string& list) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        // Without a further comma the rest of the list is the last piece. " gif,, png" gives "gif"
        // and "png"; a list ending in a comma leaves start at its size, where substr still gives
        // an empty piece, which is dropped.
        std::size_t comma = list.find(',', start);
        std::string word = TrimWhite(std::string_view(list).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!word.empty())
            words.push_back(std::move(word));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return words;
}

bool ParseExtensionWords(const std::string& list, std::vector<std::string>& extensions,
                         std::string& error) {
    std::vector<std::string> words = SplitWordList(list);
    if (words.empty()) {
        error = "no extension given";
        return false;
    }
    for (std::string word : words) {
        // Only the star goes, so "*.gif" becomes ".gif". A bare "*." is too short for this, keeps
        // its star and is refused below.
        if (word.size() > 2 && word.compare(0, 2, "*.") == 0)
            word.erase(0, 1);
        if (word.find_first_of("*?[]/\\{}:") != std::string::npos || word == ".") {
            error = "'" + word + "' is no file extension (give extensions such as gif or .gif)";
            return false;
        }
        if (word.front() != '.')
            word.insert(0, 1, '.');
        // Words are appended, never cleared, so several lists can be gathered in one vector. When
        // a later word is refused, those before it stay in the vector.
        extensions.push_back(ToLowerAscii(word));
    }
    return true;
}

bool BuildFilterTreeText(const CFilterWords& words, const std::string& baseText,
                         std::string& treeText, std::string& error) {
    CNoFilter base;
    CTreeTextReport report;
    if (!ReplaceFilterTree(base, baseText, &report)) {
        // The report counts from 0 and the message from 1. The position is capped at the end of
        // the text, so a problem past a text of 20 characters is given as character 21.
        error = StrFormat("the filter tree could not be read from character %zu on",
                          std::min(report.m_nFirstProblem, baseText.size()) + 1);
        return false;
    }
    for (const auto* list : {&words.m_include, &words.m_exclude, &words.m_domains})
        if (HasBrace(*list)) {
            error = "a word of a filter may not hold \"{\" or \"}\"";
            return false;
        }
    // This must come before base.ToTreeText() below, which writes out what is left of the tree.
    if (words.m_bSpanHosts)
        LeaveOutServerFilters(base);

    // The order of the pushes is the order of nesting, the first being outermost. A condition with
    // one chain adds levels without branching; only the one for files and pages has two
    // alternatives.
    std::vector<Condition> conditions;
    // The limit is one more than the level because a depth equal to it is refused: level 2 gives
    // "6;3;1", which passes depths 1 and 2.
    if (words.m_nLevel > 0)
        conditions.push_back({{StrFormat("6;%d;1", words.m_nLevel + 1)}});
    if (!words.m_accept.empty() || !words.m_reject.empty()) {
        // The wanted and the unwanted extensions form one chain, so a file must pass both filters.
        Chain files;
        if (!words.m_accept.empty())
            files.push_back("8;0;" + Join(words.m_accept));
        if (!words.m_reject.empty())
            files.push_back("8;1;" + Join(words.m_reject));
        // Pages are fetched for what they lead to, except at the last level.
        Chain pages = {std::string("8;0;.html,.htm,") + kFolderWord};
        // One less than the limit above: at level 2 this gives "6;2;1", so pages pass as pages at
        // depth 1 only, while wanted files still pass at depth 2. Without a level there is no last
        // level, and pages pass at any depth.
        if (words.m_nLevel > 0)
            pages.push_back(StrFormat("6;%d;1", words.m_nLevel));
        conditions.push_back({files, pages});
    }
    if (!words.m_include.empty())
        conditions.push_back({{"5;0;" + Join(words.m_include)}});
    if (!words.m_exclude.empty())
        conditions.push_back({{"5;1;" + Join(words.m_exclude)}});
    // The three words share one filter because the words of a filter are alternatives: a link
    // passes when one of them applies.
    if (words.m_bNoParent)
        conditions.push_back({{std::string("5;0;") + kStartFolderWord + "," + kEmbeddedWord + "," +
                               kOtherServerWord}});
    if (!words.m_domains.empty()) {
        std::vector<std::string> domains;
        for (const std::string& domain : words.m_domains)
            domains.push_back("%domain:" + ToLowerAscii(domain) + "%");
        conditions.push_back({{"5;0;" + Join(domains)}});
    }

    const std::string composed = Compose(conditions, 0, base.ToTreeText());
    // Read back, so that the text comes in the order the tree keeps.
    CNoFilter tree;
    if (!ReplaceFilterTree(tree, composed, &report)) {
        error = StrFormat("the filters nest more than %d levels deep", CFilter::kMaxTreeDepth);
        return false;
    }
    treeText = tree.ToTreeText();
    return true;
}

// Walks the tree with its own stack instead of recursion. The last child is popped first, so the
// notes of later siblings come before those of earlier ones.
CFilterCheck CheckFilterTree(CFilter& root) {
    CFilterCheck check;
    std::vector<CFilter*> stack{&root};
    while (!stack.empty()) {
        CFilter* filter = stack.back();
        stack.pop_back();
        if (filter->GetType() == 8) {
            for (std::string& word : static_cast<CUrlFilter*>(filter)->m_words) {
                // Empty words, words with their dot and the folder word are left as they are;
                // "html" becomes ".html" in the tree itself.
                if (word.empty() || word.front() == '.' || word == kFolderWord)
                    continue;
                std::string dotted = "." + word;
                check.m_notes.push_back(
                    StrFormat("The extension '%s' is read as '%s'.", word.c_str(), dotted.c_str()));
                word = std::move(dotted);
            }
        }
        for (int i = 0; i < filter->GetChildCount(); ++i)
            stack.push_back(filter->GetChildFilter(i));
    }
    // A root without filters lets every link pass, so it is not judged at all.
    check.m_bRefusesAll = root.GetChildCount() > 0 && SubtreeRefusesEveryLink(root);
    return check;
}

std::string DescribeFilterTree(const CFilter& root) {
    if (root.GetChildCount() == 0)
        return "All objects (no filters: every link found is fetched)\n";
    std::string text;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const CFilter&, int)> describe = [&](const CFilter& filter, int level) {
        text +=
            std::string(static_cast<std::size_t>(level) * 2, ' ') + filter.GetDescription() + "\n";
        for (int i = 0; i < filter.GetChildCount(); ++i)
            describe(*filter.GetChildFilter(i), level + 1);
    };
    describe(root, 0);
    return text;
}

// Walks the tree depth first and stops at the first path that passes down to a leaf. The refusals
// met before it are then dropped, so an accepted link gives exactly one line.
std::vector<std::string> ExplainFilterDecision(CFilter& root, CLink& link, bool& accepted) {
    accepted = false;
    std::vector<std::string> refusals;
    std::string passing;
    std::function<void(CFilter&)> walk = [&](CFilter& filter) {
        if (accepted)
            return;
        if (!filter.Test(link)) {
            // A refusal ends the branch: the filters below are not tested, and the branch gives
            // one line however many paths it holds.
            refusals.push_back(StrFormat("refused by \"%s\": %s", filter.GetDescription().c_str(),
                                         filter.GetReason().c_str()));
            return;
        }
        if (filter.GetChildCount() == 0) {
            accepted = true;
            passing = filter.GetFullDescription();
            return;
        }
        for (int i = 0; i < filter.GetChildCount(); ++i)
            walk(*filter.GetChildFilter(i));
    };
    walk(root);
    if (accepted)
        return {"accepted: " + passing};
    return refusals;
}
