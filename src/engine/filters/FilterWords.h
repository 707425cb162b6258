#pragma once

#include <string>
#include <vector>

class CFilter;
class CLink;

// A filter tree from words, as the terminal program's options give them: how deep, which
// extensions, which address words, the start folder, which servers. Each option is one
// condition; the conditions and the tree they are composed with (the stored tree, a profile's,
// or one given as text) must all pass. Pure functions of their arguments; no engine needed.
struct CFilterWords {
    // Links away from the root, counted as the other tool counts levels (1: the root's links);
    // -1: not given; 0: no limit.
    int m_nLevel = -1;
    // Extensions with their dot (".gif"): the files wanted, the files not wanted. Pages that
    // lead further (".html", ".htm" and folder addresses, short of the last level) pass both,
    // so that what they name can be found.
    std::vector<std::string> m_accept, m_reject;
    // Words of the address (as the URL filter looks for them): one must occur; none may.
    std::vector<std::string> m_include, m_exclude;
    // Only the root's folder and below on the root's server; embedded objects of saved pages
    // and other servers are not held to it.
    bool m_bNoParent = false;
    // Other servers too: the composed tree's "Servers from Root" filters are left out.
    bool m_bSpanHosts = false;
    // Hosts in these domains only ("example.org": it and the hosts below it).
    std::vector<std::string> m_domains;

    bool IsEmpty() const;
};

// Reads an option's list of extensions, separated by commas: "gif", ".gif" and "*.gif" all
// give ".gif" (in lower case). False, with the reason, for a pattern other than "*.ext" or an
// empty list.
bool ParseExtensionWords(const std::string& list, std::vector<std::string>& extensions,
                         std::string& error);
// Splits a comma-separated list, dropping empty pieces and white space around them.
std::vector<std::string> SplitWordList(const std::string& list);

// The tree text of the words' conditions above the tree that baseText gives (its own filters
// under every path of the words). False, with the reason, when baseText cannot be read whole.
bool BuildFilterTreeText(const CFilterWords& words, const std::string& baseText,
                         std::string& treeText, std::string& error);

// What the filter checks find in a tree: extension words without their dot are given one (a
// bare "html" matches no address), with a note for each; and whether the tree refuses every
// link that is not the root, whatever it turns out to be.
struct CFilterCheck {
    std::vector<std::string> m_notes;
    bool m_bRefusesAll = false;
};
CFilterCheck CheckFilterTree(CFilter& root);

// The tree in words: one line per filter, indented two spaces a level below its parent; a
// tree without filters says that every link passes.
std::string DescribeFilterTree(const CFilter& root);

// Which filters refuse the link and why, path by path: "accepted" with the path that passes,
// or one line per path naming its first filter that refuses the link and the reason. Called
// while no crawl runs (the filters' tests are run without their locks).
std::vector<std::string> ExplainFilterDecision(CFilter& root, CLink& link, bool& accepted);
