#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Shape of a generated site. The same shape always gives the same site, byte for byte.
struct CSiteShape {
    std::uint32_t m_nSeed = 1;
    // Ordinary pages besides the index page of every folder and the special pages.
    int m_nPages = 110;
    // Objects of random bytes (NUL and bytes of 0x80 and up included).
    int m_nBinaries = 100;
    std::size_t m_nMaxBinaryBytes = 48 * 1024;
    // Extra links per page, chosen at random, on top of the ones that make everything reachable.
    int m_nExtraLinks = 5;
    // A page of binary junk, a page that ends inside a tag, and a page of m_nHugeBytes whose
    // last tag never closes.
    bool m_bBadPages = true;
    std::size_t m_nHugeBytes = 20 * 1024 * 1024;
    // Ordinary pages grown to 1-3 MB by text and further copies of their own links, as long
    // documents are (none unless asked).
    int m_nLargePages = 0;
    // The site after an edit: this share of the files of saved objects (robots.txt excepted)
    // changes, chosen by m_nChangeSeed; every other file stays byte for byte as without it.
    int m_nChangedPercent = 0;
    std::uint32_t m_nChangeSeed = 1;
};

// What a crawl from the root does with one address of the site.
enum class ESiteFate {
    Saved,       // fetched and saved under its local name
    Redirected,  // answered with a redirection (see m_strRedirect)
    Missing,     // answered 404
    Closed,      // refused by the site's robots.txt
};

// One address that the site's pages name (or a redirection leads to).
struct CSiteObject {
    // Path and query as a crawler asks for them, percent-decoded ("/my folder/a b.html",
    // "/list.html?a=1&b=2"); never a fragment.
    std::string m_strTarget;
    // The served file below the site folder; empty for an address that answers 404 or
    // redirects.
    std::string m_strFile;
    // Where the crawl saves it, below the save folder ("127.0.0.1/docs/default.html").
    std::string m_strLocalName;
    ESiteFate m_fate = ESiteFate::Saved;
    // For a redirection: the target it sends the crawler to (an address on another host
    // starts with "http").
    std::string m_strRedirect;
    // An HTML page: saved with its references rewritten, not byte for byte.
    bool m_bPage = false;
    // Broken on purpose (junk, unclosed, huge): must not stop the crawl; its content is not
    // checked.
    bool m_bBad = false;
    // Its file is one that the edit of CSiteShape::m_nChangedPercent changed.
    bool m_bChanged = false;
};

// Generates a fixture site of nested folders, pages, style sheets, scripts and random-byte
// objects, with relative, root-relative and absolute links, query strings, fragments, base and
// refresh tags, links to another host, a robots.txt that closes one folder, redirections and
// links to missing objects, and tells what a crawl from its root must save.
//
// "Reachable" follows what the site's pages name (every attribute the page scanner reads, the
// base tag's address too), through redirections, never into the closed folder or through a 404.
// A base tag names the page's own folder or another one; the page's relative addresses are
// written against it, as a browser reads them.
//
// Thread rules: none shared; one test owns it.
class CSiteGenerator {
public:
    explicit CSiteGenerator(const CSiteShape& shape);
    ~CSiteGenerator();
    CSiteGenerator(const CSiteGenerator&) = delete;
    CSiteGenerator& operator=(const CSiteGenerator&) = delete;

    // Server directives for the redirections (CNginxOptions::m_strServer).
    std::string NginxDirectives() const;
    // Writes every file below folder; absolute links on the pages name origin
    // ("http://127.0.0.1:port"), links to another host use that port on 127.0.0.2.
    // The expectations below hold after this call.
    void Write(const std::string& folder, const std::string& origin);

    // Every address a crawl from "/" meets, in the order of a breadth-first walk.
    const std::vector<CSiteObject>& Objects() const { return m_objects; }
    const CSiteObject* Find(const std::string& target) const;
    // The target a chain of redirections ends at (the target itself when it redirects not).
    std::string FinalTarget(const std::string& target) const;
    // Bytes of a served file, as written.
    const std::string& FileBytes(const std::string& file) const;
    // Served files the edit changed (see CSiteShape::m_nChangedPercent).
    const std::set<std::string>& ChangedFiles() const { return m_changed; }
    // Addresses on another host written on the pages (never fetched: the default filters
    // keep a crawl on the root's server).
    const std::vector<std::string>& ForeignAddresses() const { return m_foreign; }
    // Local name below the save folder for a target ("?" and the other characters file names
    // avoid become "_"; a folder gets "default.html"; a target with a query ends with its
    // path's extension). Valid after Write.
    std::string LocalName(const std::string& target) const;
    // The folder the local names start with: the host and the port of the origin.
    const std::string& HostFolder() const { return m_strHostFolder; }
    // Decoded target of an address on this site ("/x?y"), or empty for any other address.
    std::string TargetOf(const std::string& address) const;

    struct CModel;

private:
    void Walk();
    void ApplyEdit();

    std::unique_ptr<CModel> m_pModel;
    std::string m_strOrigin;
    std::string m_strHostFolder;
    std::string m_strForeignOrigin;
    std::map<std::string, std::string> m_files;
    std::vector<CSiteObject> m_objects;
    std::map<std::string, std::size_t> m_index;
    std::vector<std::string> m_foreign;
    std::set<std::string> m_changed;
};
