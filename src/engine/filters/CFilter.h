#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileTime.h"
#include "engine/CTreeNode.h"
#include "settings/Settings.h"

class CLink;
class CFilter;

// The configuration step of a filter: its dialog in the desktop program. Configure runs on the
// interface thread with the filter's lock held, so no test of the filter runs meanwhile.
class IFilterConfigurator {
public:
    virtual ~IFilterConfigurator() = default;
    // Shows the filter's dialog; on confirmation writes the values into the filter (through its
    // setters where it has them) and returns true.
    virtual bool Configure(CFilter& filter) = 0;
};

// What a reading of a filter text left out (see CFilter::ReadTreeText).
struct CTreeTextReport {
    bool m_bLost = false;  // some of the text was not read, or was read into defaults
    std::size_t m_nFirstProblem = std::string::npos;  // offset in the text of the first loss
};

// A criterion of the filter tree. A link passes the tree when some path from the root to a
// node without children passes every node on it: the nodes along a path are combined with
// "and", the children of a node are alternatives.
//
// Threads: each node has its own lock, held shared while the node (with its subtree) is tested
// and exclusively while its configuration step runs, so a test never meets parameters being
// changed while the workers' tests, which only read them, run side by side. A test takes
// the links' field lock only inside the node locks, never the other way round. The structure
// and the parameters change on the interface thread, the structure only while no crawl runs;
// parameters of a tree in use change only inside Configure.
class CFilter : public CTreeNode {
public:
    // Tree node slots. GetText is the description.
    std::string GetText() const override { return GetDescription(); }
    void GetImages(int& image, int& selectedImage) const override;
    // The node's entry in the text form: the type number and ";" (only for a node that has a
    // parent), then the parameters.
    std::string ToText() const override;
    // Reads the parameters of the node's entry (without the type prefix); false when the entry
    // cannot be read (what was read may have been kept).
    bool FromText(const std::string& text) override = 0;
    // Makes a child of the type the text starts with (the number before its first ";"),
    // removing the text up to and including that ";"; null, the text unchanged, when it holds
    // no ";", and null for a type outside 0 to 10.
    CTreeNode* CreateChild(std::string& text) final;
    // Reads this node and its subtree from the front of text, consuming what it reads; returns
    // what the last child creation directly under this node gave (null when none).
    CTreeNode* FromTreeText(std::string& text) final;

    virtual short GetType() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetReason() const = 0;
    // True when the link passes this node alone. Runs on any thread, with the node's lock held.
    virtual bool Test(CLink& link) = 0;
    // Runs the configuration step with the node's lock held; true when the user confirmed.
    bool Configure(IFilterConfigurator& configurator);

    // True when the link passes this node and its subtree (a null link passes); on failure
    // reason holds "Filtered: " and the reason of the last node that failed.
    bool Evaluate(CLink* link, std::string& reason);
    // The tooltip text: the parent's full description, " and ", this node's description.
    std::string GetFullDescription() const;
    // Creates a filter of the type with its defaults and adds it below this node, sorted. With
    // a configurator its configuration step runs first, and a cancelled one adds nothing.
    // Null when nothing was added.
    CFilter* AddFilter(int type, IFilterConfigurator* configurator = nullptr);
    CFilter* GetParentFilter() const { return static_cast<CFilter*>(m_pParent); }
    CFilter* GetChildFilter(int index) const { return static_cast<CFilter*>(GetChild(index)); }

    // FromTreeText that also says what it left out: an entry that made no filter or could not
    // be read, characters outside any entry, a text that ends inside a filter's braces, a
    // filter nested more than kMaxTreeDepth levels below this node (skipped with its subtree),
    // and the rest of a text that holds more than kMaxFiltersRead filters. Reads in one pass
    // without recursion, so no text can exhaust the stack or take more than linear time.
    CTreeNode* ReadTreeText(std::string& text, CTreeTextReport& report);

    static constexpr int kMaxTreeDepth = 32;
    static constexpr int kMaxFiltersRead = 10000;

protected:
    // "%d;" with the type for a node that has a parent, else nothing.
    std::string Prefix() const;

private:
    std::shared_mutex m_lock;  // held for one test of every link by every worker
};

// Type 0 "No filter": every object passes. The root of the filter tree is one of these.
class CNoFilter : public CFilter {
public:
    std::string ToText() const override { return Prefix(); }
    bool FromText(const std::string&) override { return true; }
    short GetType() const override { return 0; }
    std::string GetDescription() const override { return "All objects"; }
    std::string GetReason() const override { return "No info."; }
    bool Test(CLink&) override { return true; }
};

// Type 1 "Object size": the announced length against a limit (0 until the headers are read).
class CObjectSizeFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 1; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;

    bool m_bSmaller = true;
    std::uint32_t m_nLimit = 0;  // bytes
};

// Type 2 "Date last modified": the server's Last-Modified date against a local date. In the
// since sense the filter's date also becomes the link's known date (sent as If-Modified-Since).
class CLastChangeFilter : public CFilter {
public:
    CLastChangeFilter();
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 2; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;

    // The local day number (days since 30 December 1899, the fraction the time of day).
    double GetDate() const { return m_dtDate; }
    void SetDate(double date);

    bool m_bBefore = false;

private:
    double m_dtDate = 0;
    // The date as the moment it stands for, which the server's dates are compared with.
    FileTime m_ftMoment = 0;
};

// Type 3 "HTML / Binary file": the kind the answer's type gives (unknown passes).
class CObjectTypeFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 3; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;

    bool m_bHtmlOnly = true;
};

// Type 4 "Mime Type": the answer's type must occur in the list (types separated by ";").
class CMimeTypeFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 4; }
    std::string GetDescription() const override;
    std::string GetReason() const override { return "Unwanted MIME type."; }
    bool Test(CLink& link) override;

    std::string m_strTypes;
};

// Type 5 "URLs or parts of URLS": words looked for in the address, ignoring case; the word
// "%root%" stands for the root link's address.
class CUrlFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 5; }
    std::string GetDescription() const override;
    std::string GetReason() const override { return "URL contents."; }
    bool Test(CLink& link) override;

    std::vector<std::string> m_words;
    bool m_bExclude = true;

private:
    // Whether one of the words between percent signs (in lower case) occurs for the link.
    static bool SpecialWordOccurs(const std::string& lower, CLink& link);
};

// Type 6 "Crawl Depth": links away from the root.
class CDepthFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 6; }
    std::string GetDescription() const override;
    std::string GetReason() const override;
    bool Test(CLink& link) override;

    int m_nLimit = 0;
    bool m_bNoMoreThan = true;
};

// Type 7 "Download time": seconds of body transfer so far (0 until the transfer starts).
class CDownloadTimeFilter : public CFilter {
public:
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 7; }
    std::string GetDescription() const override;
    std::string GetReason() const override { return "Download time."; }
    bool Test(CLink& link) override;

    int m_nSeconds = 20;
};

// Type 8 "File Extensions": the words are extensions (".gif"), compared with the extension of
// the link's plain path ignoring case.
class CFileExtensionFilter : public CUrlFilter {
public:
    short GetType() const override { return 8; }
    std::string GetDescription() const override;
    std::string GetReason() const override { return "Unwanted file extension."; }
    bool Test(CLink& link) override;
};

// Type 9 "Servers from Root": host changes away from the root; with limit 0, the root's
// server only.
class CServerDepthFilter : public CDepthFilter {
public:
    short GetType() const override { return 9; }
    std::string GetDescription() const override;
    std::string GetReason() const override { return "Server depth."; }
    bool Test(CLink& link) override;
};

// Type 10 "Days since last modified": a since-date filter whose date is the moment its days
// were last set, less that many days (the time of day kept); it does not follow the clock.
class CAgeFilter : public CLastChangeFilter {
public:
    CAgeFilter();
    std::string ToText() const override;
    bool FromText(const std::string& text) override;
    short GetType() const override { return 10; }
    std::string GetDescription() const override;
    std::string GetReason() const override;

    int GetDays() const { return m_nDays; }
    void SetDays(int days);

private:
    int m_nDays = 7;
};

// A new filter of the type (0 to 10) with its defaults; null for any other number.
std::unique_ptr<CFilter> CreateFilter(int type);
// The name the filter bar's type list shows ("Crawl Depth"); empty for an unknown type.
std::string GetFilterTypeName(int type);
// The extension of a plain object path as the extension filter sees it: from the last "."
// that follows the last "/", ":" or "\" and is not the path's first character, dot included,
// in lower case; empty when there is none.
std::string GetFileExtension(std::string_view plainPath);
// The word list as descriptions show it: 'cgi', 'search' or 'Root URL'.
std::string WordListText(const std::vector<std::string>& words);

// Words of a URL filter that stand for something other than a text of the address, as
// "%root%" stands for the root's address; the terminal program's filter options write them.
// The root's folder: the root's address up to the last "/" of its path, as a text the address
// holds (links in that folder or below it).
inline constexpr const char* kStartFolderWord = "%rootdir%";
// An object a page embeds (style sheets, images, scripts, frames): not a text of the address.
inline constexpr const char* kEmbeddedWord = "%embedded%";
// An address on another server than the root's.
inline constexpr const char* kOtherServerWord = "%otherhost%";
// "%domain:NAME%": an address whose host is NAME or ends in "." and NAME.
bool DomainOfWord(std::string_view word, std::string& domain);
bool HostInDomain(std::string_view host, std::string_view domain);
// The root's folder as kStartFolderWord stands for it, in lower case.
std::string StartFolderOf(std::string_view rootUrl);
// A word as the word list shows it ("Root URL", "Start folder", "Domain example.org").
std::string ShownWord(const std::string& word);
// In a File Extensions list, the word "/" stands for an address that names a folder (its path
// ends in "/"), which has no extension.
inline constexpr const char* kFolderWord = "/";

// Replaces the root's children by the default tree: one "Servers from Root" filter.
void InstallDefaultFilterTree(CFilter& root);
// Replaces the root's children by the tree a tree text gives. False when part of the text
// could not be read: the tree then holds what could (report says where the loss began).
bool ReplaceFilterTree(CFilter& root, const std::string& text, CTreeTextReport* report = nullptr);

// The filter root as the settings keep it ("Last Filter"): the tree text of the whole tree;
// an empty text is the default tree. A text that cannot be read whole counts as a failed read
// of the settings, which then start again from the defaults.
class CStoredFilterTree : public IStoredFilterTree {
public:
    explicit CStoredFilterTree(CFilter& root) : m_root(root) {}
    bool ReadStoredText(const std::string& text, std::string& leftOut) override;
    std::string ToStoredText(const CrawlSettings& settings) const override;

private:
    CFilter& m_root;
};
